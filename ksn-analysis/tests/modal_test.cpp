// Modal analysis: the participation record on hand-sized systems, a simply supported beam
// against its closed form, and the refusals in the order they are checked.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "frame_fixture.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// Builds a DofMap by hand, without a model or supports. A position is 6 · node index + component,
// so position 7 is uy of the second node. Equation numbers follow the order of the list, and
// positions not listed stay blocked. The positions must be distinct and below 6 · nodes, since
// n_free is taken from the length of the list.
assembly::DofMap dofs_with_free(std::size_t nodes, std::vector<std::size_t> free_positions) {
  assembly::DofMap d;
  d.n_nodes = nodes;
  d.eq.assign(6 * nodes, std::nullopt);
  for (std::size_t e = 0; e < free_positions.size(); ++e) d.eq[free_positions[e]] = e;
  d.n_free = free_positions.size();
  return d;
}

// Every figure follows from k = 16 and m = 4: ω² = 16/4 gives ω = 2, the frequency is 2/(2π) and
// the period π. Scaled to unit modal mass the shape is 1/√4 = 0.5, so the participation is 0.5 · 4
// = 2 and the effective mass 2² = 4, all of the mass along X.
TEST(ModalResult, OneDegreeOfFreedom) {
  const std::vector<model::Node> nodes = {{1, {2.0, 0.0, 0.0}}};
  const assembly::DofMap dofs = dofs_with_free(1, {0});
  Eigen::MatrixXd m(1, 1);
  m(0, 0) = 4.0;
  Eigen::MatrixXd k(1, 1);
  k(0, 0) = 16.0;
  const ModalResult r = assemble_modal_result(nodes, dofs, {}, m, *generalized_eigenpairs(k, m));
  ASSERT_EQ(r.modes.size(), 1u);
  const ModalMode& mode = r.modes[0];
  EXPECT_EQ(mode.omega, 2.0);
  EXPECT_EQ(mode.frequency, 2.0 / 6.283185307179586);
  EXPECT_DOUBLE_EQ(mode.period, std::numbers::pi);
  // An eigenvector is fixed only up to its sign, so shape and participation are compared by
  // magnitude; the effective mass is a square and needs no such care.
  EXPECT_EQ(std::abs(mode.shape[0]), 0.5);
  EXPECT_EQ(r.total_mass, (DirectionValues{4, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::abs(mode.participation[0]), 2.0);
  EXPECT_EQ(mode.effective_mass[0], 4.0);
  // The five directions without mass must report a ratio of 0, not the NaN of 0/0.
  EXPECT_EQ(mode.mass_ratio, (DirectionValues{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r.cumulative_ratio[0][0], 1.0);
  // The shape covers all six DOFs of the node, blocked ones included, although the system has a
  // single equation.
  EXPECT_EQ(mode.shape.size(), 6u);
}

// A unit rotation about an axis through the origin moves a node by axis × position. About X that
// is (0, -z, y): uz = 3 at node 1 and uy = -3 at node 2. About Z it is (-y, x, 0): ux = -2 and uy
// = 1 at node 3. Direction 1 is the plain translation along Y, with a 1 at each uy equation.
TEST(ModalResult, RotationalInfluenceVectors) {
  const std::vector<model::Node> nodes = {{1, {0.0, 3.0, 0.0}}, {2, {0.0, 0.0, 3.0}}, {3, {1.0, 2.0, 0.0}}};
  // Free: uz of node 1, uy of node 2, ux and uy of node 3.
  const assembly::DofMap dofs = dofs_with_free(3, {2, 7, 12, 13});
  EXPECT_EQ(direction_influence_vector(nodes, dofs, {}, 3), (std::vector<double>{3, -3, 0, 0}));
  EXPECT_EQ(direction_influence_vector(nodes, dofs, {}, 5), (std::vector<double>{0, 0, -2, 1}));
  EXPECT_EQ(direction_influence_vector(nodes, dofs, {}, 1), (std::vector<double>{0, 1, 0, 1}));
}

// The eigenvalues are handed in directly to reach the edge cases. A negative one gives ω = 0
// instead of the NaN of its square root. ω = 1e-12 still counts as rigid and has an infinite
// period, while ω = 2e-12, from 4e-24, already has a finite one.
TEST(ModalResult, PeriodOfRigidModes) {
  const std::vector<model::Node> nodes = {{1, {0.0, 0.0, 0.0}}};
  const assembly::DofMap dofs = dofs_with_free(1, {0, 1, 2});
  const Eigen::MatrixXd m = Eigen::MatrixXd::Identity(3, 3);
  EigenPairs pairs{{-1.0, 1e-24, 4e-24}, Eigen::MatrixXd::Identity(3, 3)};
  const ModalResult r = assemble_modal_result(nodes, dofs, {}, m, pairs);
  EXPECT_EQ(r.modes[0].omega, 0.0);
  EXPECT_EQ(r.modes[0].period, std::numeric_limits<double>::infinity());
  EXPECT_EQ(r.modes[1].omega, 1e-12);
  EXPECT_EQ(r.modes[1].period, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isfinite(r.modes[2].period));
  // NaN is mapped to 0 just as a negative eigenvalue is; only 9 yields a real root, 3.
  EXPECT_EQ(angular_frequencies(std::vector<double>{std::nan(""), -4.0, 9.0}), (std::vector<double>{0, 0, 3}));
}

/// Simply supported plane beam, L = 10 m, 10 bars, steel (E = 210 GPa, I = 1e-4, A = 0.01).
model::Model simple_beam() {
  model::Model m = straight_beam(10.0, 10);
  m.option = model::AnalysisOption::Plane;
  m.materials[0].e = 210e9;
  auto& p = std::get<model::Constant>(m.sections[0].kind).props;
  p.iz = 1e-4;
  p.iy = 1e-4;
  // Node 1 is held in ux and uy and node 11 in uy only. Both end rotations stay free, which the
  // closed form assumes, and the far end can slide, so the beam also has axial modes.
  add_support(m, 1, {true, true, false, false, false, false});
  add_support(m, 11, {false, true, false, false, false, false});
  return m;
}

TEST(ModalAnalysis, SimplySupportedBeamClosedForm) {
  const model::Model m = simple_beam();
  const auto r = modal_analysis(m, {});
  ASSERT_TRUE(r) << r.error().message();
  // First bending frequency (π/L)² · √(EI/(ρA)), with ρ = 7850 kg/m³: 0.0987 · √(2.1e7/78.5) is
  // about 51 rad/s.
  const double exact = std::pow(std::numbers::pi / 10.0, 2) * std::sqrt(210e9 * 1e-4 / (7850.0 * 0.01));
  ASSERT_GT(r->modes.size(), 2u);
  EXPECT_NEAR(r->modes[0].omega / exact, 1.0, 2e-3);
  // Bending frequencies of this beam grow with the square of the mode number, so the second is 4
  // times the first. The tolerance leaves room for the error of a ten-bar mesh.
  EXPECT_NEAR(r->modes[1].omega / r->modes[0].omega, 4.0, 0.05);
  // With all modes kept, the shapes span the whole free space, so the effective masses of each
  // direction must add up to its total mass. The 1 in the tolerance keeps an absolute floor for
  // directions whose total is zero.
  for (std::size_t d = 0; d < 6; ++d) {
    double sum = 0.0;
    for (const ModalMode& mode : r->modes) sum += mode.effective_mass[d];
    EXPECT_NEAR(sum, r->total_mass[d], 1e-9 * (1.0 + r->total_mass[d]));
    if (r->total_mass[d] > 0.0) {
      EXPECT_NEAR(r->cumulative_ratio.back()[d], 1.0, 1e-9);
    }
    EXPECT_LT(missing_mass(*r, d), 1e-6 * (1.0 + r->total_mass[d]));
  }
  // The plane option leaves no free uz, so no mass can take part along Z.
  EXPECT_EQ(r->total_mass[2], 0.0);
  const auto omegas = modal_frequencies(m);
  ASSERT_TRUE(omegas);
  ASSERT_EQ(omegas->size(), r->modes.size());
  // Exact equality: the frequency-only entry point must give the same bits as the full analysis.
  for (std::size_t i = 0; i < omegas->size(); ++i) EXPECT_EQ((*omegas)[i], r->modes[i].omega);
}

TEST(ModalAnalysis, NodalMassesAndBlocks) {
  const model::Model m = simple_beam();
  const auto bare = modal_analysis(m, {});
  // With no extra masses the nodal and the block variant must agree bit for bit, in frequencies
  // and in shapes.
  const auto full_empty = modal_analysis_full(m, {});
  ASSERT_TRUE(bare && full_empty);
  for (std::size_t i = 0; i < bare->modes.size(); ++i) {
    EXPECT_EQ(bare->modes[i].omega, full_empty->modes[i].omega);
    EXPECT_EQ(bare->modes[i].shape, full_empty->modes[i].shape);
  }
  // Two entries on one node add up; a diagonal block acts as the matching nodal mass.
  const std::vector<NodalMass> twice = {{6, {100, 100, 100, 0, 0, 5}}, {6, {200, 200, 200, 0, 0, 10}}};
  const std::vector<NodalMass> once = {{6, {300, 300, 300, 0, 0, 15}}};
  NodalMassBlock block{6, {}};
  // Only the diagonal is filled. The off-diagonal terms stay zero from the initializer, which
  // makes the block equal to the six nodal masses.
  for (std::size_t k = 0; k < 6; ++k) block.block[k][k] = once[0].masses[k];
  const auto a = modal_analysis(m, twice);
  const auto b = modal_analysis(m, once);
  const auto c = modal_analysis_full(m, std::vector<NodalMassBlock>{block});
  ASSERT_TRUE(a && b && c);
  // Node 6 is at midspan, where the first mode deflects most, so added mass there must lower its
  // frequency.
  EXPECT_LT(a->modes[0].omega, bare->modes[0].omega);
  // The two mass matrices differ by the rounding of the sums only. The decomposition gives
  // each eigenvalue to a few eps times the largest (its backward error), so the squares of
  // the frequencies are compared on that scale.
  const double largest = b->modes.back().omega * b->modes.back().omega;
  for (std::size_t i = 0; i < a->modes.size(); ++i) {
    EXPECT_NEAR(a->modes[i].omega * a->modes[i].omega, b->modes[i].omega * b->modes[i].omega, 1e-14 * largest);
    // Here no sums are rounded differently, so the block variant has to match the single nodal
    // entry exactly.
    EXPECT_EQ(c->modes[i].omega, b->modes[i].omega);
  }
  // A mass on a node whose DOFs are all blocked changes nothing.
  model::Model held = simple_beam();
  add_support(held, 4, kFixed);
  const auto h0 = modal_analysis(held, {});
  const auto h1 = modal_analysis(held, std::vector<NodalMass>{{4, {5, 5, 5, 5, 5, 5}}});
  ASSERT_TRUE(h0 && h1);
  EXPECT_EQ(h0->modes[0].omega, h1->modes[0].omega);
}

// One thread is compared with the default pool by equality, not within a tolerance. Matching
// shapes also means that the sign of each eigenvector does not depend on the thread count.
TEST(ModalAnalysis, BitIdenticalAcrossThreadCounts) {
  model::Model m = grid_frame(2, 1, 2);
  m.load_cases.clear();
  const auto one = pool::with_threads(1, [&] { return modal_analysis(m, {}); });
  const auto all = modal_analysis(m, {});
  ASSERT_TRUE(one && all);
  for (std::size_t i = 0; i < one->modes.size(); ++i) {
    EXPECT_EQ(one->modes[i].omega, all->modes[i].omega);
    EXPECT_EQ(one->modes[i].shape, all->modes[i].shape);
    EXPECT_EQ(one->modes[i].participation, all->modes[i].participation);
  }
}

TEST(ModalAnalysis, RefusalsInCheckOrder) {
  const std::string prefix = "assembly error: unsupported: ";
  {
    model::Model m = simple_beam();
    m.bars[0].section = 77;  // invalid as well: the cables are refused first
    m.cables.push_back(model::CableElement{1, 1, 2, 1.0, 1e6, 10.0});
    const auto r = modal_analysis(m, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "model carries cable elements, which modal analysis (consistent-mass eigenproblem) cannot represent "
              "(an exact catenary is a geometric nonlinearity; cables are consumed only by solve_cable_static). "
              "Lifted by: linear/modal consumption of the K_comb surrogate with a cable_regime stamp");
    EXPECT_NE(modal_analysis_full(m, {}).error().message().find("modal analysis (full-block consistent-mass"),
              std::string::npos);
  }
  {
    // Node 3 exists and node 99 does not, so the message must name the offending entry and not
    // simply the first one.
    const std::vector<NodalMass> masses = {{3, {1, 1, 1, 0, 0, 0}}, {99, {1, 1, 1, 0, 0, 0}}};
    EXPECT_EQ(modal_analysis(simple_beam(), masses).error().message(),
              prefix + "modal: nodal mass on missing node 99");
    EXPECT_EQ(modal_analysis_full(simple_beam(), std::vector<NodalMassBlock>{{-4, {}}}).error().message(),
              prefix + "modal: nodal mass on missing node -4");
  }
  {
    model::Model m = simple_beam();
    // Without a density, and with no nodal mass given, the mass matrix is zero. The two hints
    // differ because modal_frequencies is called without nodal masses and can only suggest a
    // density.
    m.materials[0].rho.reset();
    EXPECT_EQ(modal_analysis(m, {}).error().message(),
              prefix + "modal: mass matrix not positive-definite (define ρ or nodal mass)");
    EXPECT_EQ(modal_frequencies(m).error().message(),
              prefix + "modal: mass matrix not positive-definite (define ρ on materials)");
  }
  {
    // A single bar with both ends fixed leaves nothing to solve for; this error lacks the
    // "unsupported" prefix of the others.
    model::Model m = straight_beam(2.0, 1);
    add_support(m, 1, kFixed);
    add_support(m, 2, kFixed);
    EXPECT_EQ(modal_analysis(m, {}).error().message(), "assembly error: no free DOFs after supports");
  }
}

// A plane cantilever with a tip mass on its translations only: the tip rotation has no mass and
// follows the translations statically, so the two modes are the tip mass on the cantilever's
// tip stiffness 3EI/L^3 and on its axial stiffness EA/L, the rotation the tip slope 3/(2L) of
// the lateral one.
TEST(ModalAnalysis, CondensesTheDofsWithoutMass) {
  const double l = 3.0;
  const double mass = 500.0;
  model::Model m = straight_beam(l, 1);
  m.option = model::AnalysisOption::Plane;
  m.materials[0].rho.reset();
  add_support(m, 1, kFixed);
  const std::vector<NodalMass> masses = {{2, {mass, mass, 0.0, 0.0, 0.0, 0.0}}};
  const std::vector<NodalMassBlock> blocks = {
      {2, {{{mass, 0, 0, 0, 0, 0}, {0, mass, 0, 0, 0, 0}, {}, {}, {}, {}}}}};
  const double lateral = std::sqrt(3.0 * kE * kIz / (mass * l * l * l));
  const double axial = std::sqrt(kE * kA / (mass * l));
  for (const auto& r : {modal_analysis(m, masses), modal_analysis_full(m, blocks)}) {
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The tip has three free DOFs, ux, uy and rz, but only two carry mass, so two modes remain.
    ASSERT_EQ(r->modes.size(), 2u);
    EXPECT_NEAR(r->modes[0].omega, lateral, 1e-12 * lateral);
    EXPECT_NEAR(r->modes[1].omega, axial, 1e-12 * axial);
    const std::vector<double>& shape = r->modes[0].shape;
    // Index 7 is uy of node 2 and index 11 its rz. Unit modal mass makes mass · uy² equal 1; the
    // condensed rotation must still be recovered in the shape, here as 1.5/3 = 0.5 times uy.
    EXPECT_NEAR(mass * shape[7] * shape[7], 1.0, 1e-12);
    EXPECT_NEAR(shape[11], 1.5 / l * shape[7], 1e-12 * std::abs(shape[11]));
    EXPECT_NEAR(r->modes[0].mass_ratio[1], 1.0, 1e-12);
  }
}

TEST(ModalQueries, SelectionsDampingAndMissingMass) {
  ModalResult r;
  r.total_mass = {10, 10, 0, 0, 0, 0};
  const std::vector<DirectionValues> cum = {{0.5, 0.1, 0, 0, 0, 0}, {0.8, 0.95, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}};
  const std::vector<double> f = {1.0, 2.0, 5.0};
  for (std::size_t i = 0; i < 3; ++i) {
    ModalMode mode;
    mode.frequency = f[i];
    // The X masses are the steps of the cumulative ratio times 10, that is 5, 3 and 2. Y is left
    // at zero although its total is 10, which the damping check for direction 1 relies on.
    mode.effective_mass = {10 * (cum[i][0] - (i ? cum[i - 1][0] : 0)), 0, 0, 0, 0, 0};
    r.modes.push_back(mode);
  }
  r.cumulative_ratio = cum;
  const std::vector<std::uint64_t> xyz = {0, 1, 2};
  // After two modes Y stands at 0.95 while X is only at 0.8, and that is enough here. A target of
  // 0 still takes one mode; a direction outside the six, or a ratio that is never reached, takes
  // all three.
  EXPECT_EQ(select_modes_by_ratio(r, xyz, 0.9), 2u);
  EXPECT_EQ(select_modes_by_ratio(r, xyz, 0.0), 1u);
  EXPECT_EQ(select_modes_by_ratio(r, std::vector<std::uint64_t>{9}, 0.1), 3u);
  EXPECT_EQ(select_modes_by_ratio(r, xyz, 1.5), 3u);
  // Now X has to reach 0.9 as well, which happens only at the third mode; 0.8 is met exactly at
  // the second. Z has no mass and does not hold the selection back, and if no listed direction has
  // mass the count is 0.
  EXPECT_EQ(select_modes_each_direction(r, xyz, 0.9), 3u);
  EXPECT_EQ(select_modes_each_direction(r, xyz, 0.8), 2u);
  EXPECT_EQ(select_modes_each_direction(r, std::vector<std::uint64_t>{2, 7}, 0.5), 0u);
  EXPECT_EQ(select_modes_by_frequency(r, 0.5), 0u);
  // The limit is inclusive, so the mode at exactly 2.0 is kept. NaN selects nothing.
  EXPECT_EQ(select_modes_by_frequency(r, 2.0), 2u);
  EXPECT_EQ(select_modes_by_frequency(r, std::numeric_limits<double>::infinity()), 3u);
  EXPECT_EQ(select_modes_by_frequency(r, std::nan("")), 0u);
  // The average is weighted by effective mass over the modes that have a damping value: the third
  // mode has none, which leaves the weights 5 and 3. With all weights zero, as in direction 1, it
  // falls back to the plain mean, and an invalid direction gives 0.
  EXPECT_DOUBLE_EQ(average_modal_damping(r, std::vector<double>{0.02, 0.05}, 0), (0.02 * 5 + 0.05 * 3) / 8);
  EXPECT_DOUBLE_EQ(average_modal_damping(r, std::vector<double>{0.02, 0.04}, 1), 0.03);
  EXPECT_EQ(average_modal_damping(r, std::vector<double>{0.02}, 7), 0.0);
  // 5 + 3 + 2 uses up the total of 10. A NaN total also reports 0, while a result without modes is
  // missing its entire mass.
  EXPECT_EQ(missing_mass(r, 0), 0.0);
  r.total_mass[0] = std::nan("");
  EXPECT_EQ(missing_mass(r, 0), 0.0);
  EXPECT_EQ(missing_mass(ModalResult{{}, {}, {3, 0, 0, 0, 0, 0}}, 0), 3.0);
}

}  // namespace
}  // namespace ksn::analysis
