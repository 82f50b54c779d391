// The fire Newton loop: closed forms of free and restrained heated bars, a loaded column with
// and without bending, a column above its hot buckling load, dead fibres, the refusals in their
// order and thread independence.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "ksn/fire/newton.hpp"
#include "ksn/scheduler/pool.hpp"

namespace {

using namespace ksn::fire;
using ksn::fiber::FiberMesh;
using ksn::fiber::FireMaterial;
using ksn::fiber::MeshPoint;
namespace model = ksn::model;

constexpr double kB = 0.3;
constexpr double kL = 3.0;
const FireMaterial kConcrete{1.5, 2400, 30e9, 30e6, ksn::fiber::Aggregate::Siliceous,
                             ksn::fiber::ConductivityLimit::Lower};

FiberMesh section_mesh() {
  const std::vector<MeshPoint> square{{-kB / 2, -kB / 2}, {kB / 2, -kB / 2}, {kB / 2, kB / 2}, {-kB / 2, kB / 2}};
  return *ksn::fiber::mesh_simple_polygon(square, 0.05, 0.0);
}

// The cold kB × kB section (id 1) and concrete (id 1), and bar `id` from n1 to n2 on them.
void add_square_section(model::Model& m) {
  model::Props p;
  p.sx = kB * kB;
  p.ix = 0.141 * kB * kB * kB * kB;
  p.iy = kB * kB * kB * kB / 12;
  p.iz = p.iy;
  m.sections.push_back({1, std::nullopt, model::Constant{p}});
  m.materials.push_back({1, std::nullopt, 30e9, 0.2, std::nullopt, 9.81, 1e-5});
}

void add_bar(model::Model& m, std::int64_t id, std::int64_t n1, std::int64_t n2) {
  model::Bar b;
  b.id = id;
  b.n1 = n1;
  b.n2 = n2;
  b.section = 1;
  b.material = 1;
  m.bars.push_back(b);
}

// Half the bar: a cantilever column short enough to carry half its hot squash load below its
// hot buckling load (at kL it buckles under less than that).
constexpr double kShortColumn = kL / 2;

// Plane model: bar 1 from node 1 at the origin to node 2 at (0, length) (vertical) or (length, 0).
model::Model bar_model(bool vertical, std::array<bool, 6> top_blocked = {}, double length = kL) {
  model::Model m;
  m.option = model::AnalysisOption::Plane;
  m.nodes.push_back({1, {0, 0, 0}});
  m.nodes.push_back({2, vertical ? model::Vec3{0, length, 0} : model::Vec3{length, 0, 0}});
  add_square_section(m);
  add_bar(m, 1, 1, 2);
  m.supports.push_back({1, {true, true, true, true, true, true}, model::Rigid{}, std::nullopt});
  if (top_blocked != std::array<bool, 6>{}) m.supports.push_back({2, top_blocked, model::Rigid{}, std::nullopt});
  m.load_cases.push_back({1, std::nullopt, {}});
  return m;
}

struct Heated {
  FiberMesh mesh = section_mesh();
  std::vector<double> temps;
  std::vector<RebarFiber> rebar;
  explicit Heated(double theta) : temps(mesh.germs.size(), theta) {}
  FireBar bar(std::int64_t id = 1) const { return FireBar{id, &mesh, &kConcrete, temps, rebar}; }
};

std::expected<FireResult, FireError> solve(const model::Model& m, const std::vector<FireBar>& bars,
                                           NewtonOptions o = {}) {
  return solve_fire(m, bars, o);
}

// σ of the hot concrete law on its ascending branch.
double ascending(double eps, double fc, double e1) {
  const double u = std::abs(eps) / e1;
  return 3 * eps * fc / (e1 * (2 + u * u * u));
}

TEST(FireNewton, FreeBarConvergesAtOnce) {
  const Heated h(500);
  const auto r = solve(bar_model(false), {h.bar()});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->iterations, 1u);
  const FireBarState& s = r->bar_states[0];
  const double eps_th = ksn::fiber::concrete_thermal_strain(kConcrete.aggregate, 500);
  EXPECT_NEAR(s.eps_xx, eps_th, 1e-15);
  const double e0 = 1.5 * 0.6 * 30e6 / 0.015;
  for (std::size_t j = 0; j < s.fiber_stress.size(); ++j) {
    EXPECT_NEAR(s.fiber_stress[j], 0.0, 1e-3);
    EXPECT_DOUBLE_EQ(s.fiber_modulus[j], e0);
  }
  EXPECT_TRUE(r->case_results.non_superposable);
}

TEST(FireNewton, AxiallyRestrainedBar) {
  const double theta = 300;
  Heated h(theta);
  // Held across its axis at both ends: free to sway, the restrained expansion would buckle it.
  const model::Model m = bar_model(false, {true, true, false, false, false, false});
  const double eps_th = ksn::fiber::concrete_thermal_strain(kConcrete.aggregate, theta);
  const double fc = 0.85 * 30e6, e1 = 0.007;
  const double n_expected = kB * kB * ascending(-eps_th, fc, e1);
  NewtonOptions secant;
  secant.periode = 1;
  for (const auto& [options, iterations] : {std::pair{secant, 2u}, std::pair{NewtonOptions{}, 5u}}) {
    const auto r = solve(m, {h.bar()}, options);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->iterations, iterations);
    const double n = r->case_results.bar_forces[0].forces_at(0.5)[0];
    EXPECT_NEAR(n, n_expected, 1e-9 * std::abs(n_expected) * 10);
    EXPECT_NEAR(r->bar_states[0].n, n_expected, 1e-9 * std::abs(n_expected) * 10);
  }
  // With four corner bars of steel at their own temperature the steel adds A_s·σ_s(−ε_th,s).
  const auto steel = ksn::fiber::SteelFireMaterial{200e9, 500e6, 0.15, 0.20,
                                                   ksn::fiber::SteelFireKind::Reinforcing, 0, false, false};
  for (const double y : {-0.1, 0.1}) {
    for (const double z : {-0.1, 0.1}) h.rebar.push_back({y, z, 3e-4, 250, steel});
  }
  const auto r = solve(m, {h.bar()}, secant);
  ASSERT_TRUE(r) << r.error().message();
  const double eps_s = ksn::fiber::steel_thermal_strain(steel, 250);
  const double with_steel = n_expected + 4 * 3e-4 * ksn::fiber::steel_fire_law_at(steel, 250).stress(-eps_s);
  EXPECT_NEAR(r->case_results.bar_forces[0].forces_at(0.5)[0], with_steel, 1e-8 * std::abs(with_steel));
  EXPECT_EQ(r->bar_states[0].steel_stress.size(), 4u);
}

// The column under half its hot squash load, and again with a lateral tip load: the default
// (residual-corrected) loop converges on a secant iteration and agrees with the pure secant one.
TEST(FireNewton, LoadedColumnConvergesWithDefaultOptions) {
  const Heated h(500);
  const double squash = kB * kB * 0.6 * 30e6;
  for (const double lateral : {0.0, 0.005 * squash}) {
    SCOPED_TRACE(lateral);
    model::Model m = bar_model(true, {}, kShortColumn);
    m.load_cases[0].loads.push_back(model::Nodal{2, lateral, -0.5 * squash, 0, 0, 0, 0});
    const auto def = solve(m, {h.bar()});
    ASSERT_TRUE(def) << def.error().message();
    EXPECT_TRUE(def->iterations == 5 || def->iterations == 10) << def->iterations;
    NewtonOptions secant;
    secant.periode = 1;
    const auto ref = solve(m, {h.bar()}, secant);
    ASSERT_TRUE(ref) << ref.error().message();
    const FireBarState& a = def->bar_states[0];
    const FireBarState& b = ref->bar_states[0];
    const auto f = def->case_results.bar_forces[0].forces_at(0.5);
    EXPECT_NEAR(f[0], -0.5 * squash, 1e-9 * squash);
    EXPECT_NEAR(a.n, f[0], 1e-8 * squash);
    EXPECT_NEAR(a.mz + a.n * a.section.yc, -f[5], 1e-8 * squash * kB);
    EXPECT_NEAR(a.eps_xx, b.eps_xx, 1e-7 * std::abs(b.eps_xx));
    EXPECT_NEAR(a.theta_z, b.theta_z, 1e-7 * std::abs(b.eps_xx) / kB + 1e-12);
    EXPECT_NEAR(a.n, b.n, 1e-8 * squash);
    // Fibres stretched past eps_dead are dead.
    for (std::size_t j = 0; j < a.fiber_strain.size(); ++j) {
      const double mech = a.fiber_strain[j] - ksn::fiber::concrete_thermal_strain(kConcrete.aggregate, 500);
      if (mech > 1e-14) {
        EXPECT_EQ(a.fiber_stress[j], 0.0);
        EXPECT_EQ(a.fiber_modulus[j], 0.0);
      }
    }
  }
}

// A horizontal RC beam of four bars of kL/2 along x, with `near` blocked at node 1 and `far`
// at its last node, under a downward line load; every bar heated from below (by `gradient`
// °C/m, 500 °C at the soffit by default, 20 °C on top) with four corner bars of steel at their
// own temperature.
constexpr std::array<bool, 6> kClamped{true, true, true, true, true, true};
constexpr std::array<bool, 6> kPinned{true, true, false, false, false, false};
constexpr std::array<bool, 6> kRoller{false, true, false, false, false, false};

struct HeatedBeam {
  model::Model m;
  Heated h{0.0};
  HeatedBeam(std::array<bool, 6> near, std::array<bool, 6> far, double w, double gradient = 1600) {
    constexpr int kBars = 4;
    m.option = model::AnalysisOption::Plane;
    for (int n = 0; n <= kBars; ++n) m.nodes.push_back({n + 1, {n * kL / 2, 0, 0}});
    add_square_section(m);
    m.load_cases.push_back({1, std::nullopt, {}});
    for (int b = 1; b <= kBars; ++b) {
      add_bar(m, b, b, b + 1);
      m.load_cases[0].loads.push_back(model::BarUniform{model::LoadFrame::Global, b, 0.0, -w, 0.0});
    }
    m.supports.push_back({1, near, model::Rigid{}, std::nullopt});
    m.supports.push_back({kBars + 1, far, model::Rigid{}, std::nullopt});
    const auto soffit = [&](double y) { return 20 + gradient * (kB / 2 - y); };
    for (std::size_t j = 0; j < h.temps.size(); ++j) h.temps[j] = soffit(h.mesh.germs[j].y);
    const auto steel = ksn::fiber::SteelFireMaterial{200e9, 500e6, 0.15, 0.20,
                                                     ksn::fiber::SteelFireKind::Reinforcing, 0, false, false};
    for (const double y : {-0.1, 0.1}) {
      for (const double z : {-0.1, 0.1}) h.rebar.push_back({y, z, 3e-4, soffit(y), steel});
    }
  }
  std::vector<FireBar> bars() const {
    std::vector<FireBar> out;
    for (std::int64_t b = 1; b <= 4; ++b) out.push_back(h.bar(b));
    return out;
  }
};

// Indeterminate beams in bending: the default loop reaches the state of the pure secant
// iteration, its tangent steps left for secant moduli when they do not help. The soffit is
// heated 120 °C above the top, mildly enough that the clamped ends carry the moments that
// restrain the beam's thermal bowing.
TEST(FireNewton, IndeterminateBeamsConvergeWithDefaultOptions) {
  struct Case {
    const char* name;
    std::array<bool, 6> far;
  };
  for (const Case& c : {Case{"propped cantilever", kRoller}, Case{"fixed-fixed", kClamped}}) {
    SCOPED_TRACE(c.name);
    const double w = 5e3;
    const HeatedBeam beam(kClamped, c.far, w, 400);
    const auto def = solve(beam.m, beam.bars());
    ASSERT_TRUE(def) << def.error().message();
    NewtonOptions secant;
    secant.periode = 1;
    const auto ref = solve(beam.m, beam.bars(), secant);
    ASSERT_TRUE(ref) << ref.error().message();
    const double m_scale = w * 4 * kL * kL / 8;
    for (std::size_t b = 0; b < 4; ++b) {
      for (const double xi : {0.0, 1.0}) {
        const auto fd = def->case_results.bar_forces[b].forces_at(xi);
        const auto fr = ref->case_results.bar_forces[b].forces_at(xi);
        EXPECT_NEAR(fd[0], fr[0], 1e-8 * std::abs(fr[0]) + 1e-3) << b;
        EXPECT_NEAR(fd[5], fr[5], 1e-7 * m_scale) << b;
      }
      const FireBarState& a = def->bar_states[b];
      const FireBarState& r = ref->bar_states[b];
      EXPECT_NEAR(a.eps_xx, r.eps_xx, 1e-9) << b;
      EXPECT_NEAR(a.theta_z, r.theta_z, 1e-9 / kB) << b;
    }
  }
}

// Where tangent cycles help, they run as the switch period says: determinate members converge
// on the same secant iteration as ever.
TEST(FireNewton, DeterminateMembersKeepTheirIterations) {
  const Heated h(500);
  const double squash = kB * kB * 0.6 * 30e6;
  Heated graded(300);
  for (std::size_t j = 0; j < graded.temps.size(); ++j) graded.temps[j] = 100 + 2000 * (graded.mesh.germs[j].y + kB / 2);
  const auto column = [&](double lateral, double axial) {
    model::Model m = bar_model(true, {}, kShortColumn);
    m.load_cases[0].loads.push_back(model::Nodal{2, lateral, axial, 0, 0, 0, 0});
    return m;
  };
  const HeatedBeam simply_supported(kPinned, kRoller, 5e3);
  struct Case {
    const char* name;
    model::Model m;
    std::vector<FireBar> bars;
    std::uint64_t iterations;
  };
  const Case cases[] = {
      {"axially loaded column", column(0, -0.5 * squash), {h.bar()}, 5},
      {"column with a lateral load", column(0.005 * squash, -0.5 * squash), {h.bar()}, 5},
      {"column heated on one side", column(5e3, -5e5), {graded.bar()}, 5},
      {"simply supported beam", simply_supported.m, simply_supported.bars(), 5},
  };
  for (const Case& c : cases) {
    const auto r = solve(c.m, c.bars);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_EQ(r->iterations, c.iterations) << c.name;
  }
}

// Σ σ·A and Σ σ·A·y about the bar axis (y = 0) of a state's own fibre stresses.
std::pair<double, double> axis_resultants(const Heated& h, const FireBarState& s) {
  double n = 0.0, m = 0.0;
  for (std::size_t j = 0; j < s.fiber_stress.size(); ++j) {
    const double f = s.fiber_stress[j] * h.mesh.areas[j];
    n += f;
    m += f * h.mesh.germs[j].y;
  }
  for (std::size_t r = 0; r < s.steel_stress.size(); ++r) {
    const double f = s.steel_stress[r] * h.rebar[r].area;
    n += f;
    m += f * h.rebar[r].y;
  }
  return {n, m};
}

// The frame's forces act on the bar axis through the nodes; the hot section's centre lies off it
// where one side is hotter or cracked. A compressed column heated on one side and a beam heated
// from below between clamps that hold its expansion carry the frame's moment about the axis with
// their own fibre stresses, though N·yc is a large share of it.
TEST(FireNewton, SectionsCarryTheFramesForcesAboutTheBarAxis) {
  Heated graded(300);
  for (std::size_t j = 0; j < graded.temps.size(); ++j) graded.temps[j] = 100 + 2000 * (graded.mesh.germs[j].y + kB / 2);
  model::Model column = bar_model(true, {}, kShortColumn);
  column.load_cases[0].loads.push_back(model::Nodal{2, 5e3, -5e5, 0, 0, 0, 0});
  const HeatedBeam clamped(kClamped, kClamped, 5e3, 400);
  struct Case {
    const char* name;
    const model::Model& m;
    const Heated& h;
    std::size_t bars;
  };
  for (const Case& c : {Case{"column heated on one side", column, graded, 1},
                        Case{"clamped beam heated from below", clamped.m, clamped.h, 4}}) {
    SCOPED_TRACE(c.name);
    std::vector<FireBar> bars;
    for (std::size_t b = 1; b <= c.bars; ++b) bars.push_back(c.h.bar(static_cast<std::int64_t>(b)));
    const auto r = solve(c.m, bars);
    ASSERT_TRUE(r) << r.error().message();
    for (std::size_t b = 0; b < c.bars; ++b) {
      const FireBarState& s = r->bar_states[b];
      const auto f = r->case_results.bar_forces[b].forces_at(0.5);
      const auto [n, m] = axis_resultants(c.h, s);
      const double scale = std::abs(f[0]) * kB + std::abs(f[5]);
      EXPECT_NEAR(n, f[0], 1e-7 * std::abs(f[0])) << b;
      EXPECT_NEAR(m, -f[5], 1e-7 * scale) << b;
      EXPECT_NEAR(s.mz, -f[5] - f[0] * s.section.yc, 1e-7 * scale) << b;
      EXPECT_GT(std::abs(f[0] * s.section.yc), 0.05 * std::abs(f[5])) << b;
    }
  }
}

// A cantilever column at half its hot squash load: at kL above its hot Euler load
// π²·E0·I/(2L)² (E0 = 1.5·fc/εc1, the loop's stiffest modulus), the first-order state the loop
// settles is refused as buckling; half as long, it is carried.
TEST(FireNewton, ColumnAboveItsHotBucklingLoadIsRefused) {
  const Heated h(500);
  const double squash = kB * kB * 0.6 * 30e6;
  const double e0 = 1.5 * 0.6 * 30e6 / ksn::fiber::concrete_peak_strain(500);
  const double euler = std::numbers::pi * std::numbers::pi * e0 * kB * kB * kB * kB / 12 / (4 * kL * kL);
  ASSERT_LT(euler, 0.5 * squash);
  for (const double length : {kL, kShortColumn}) {
    SCOPED_TRACE(length);
    model::Model m = bar_model(true, {}, length);
    m.load_cases[0].loads.push_back(model::Nodal{2, 0, -0.5 * squash, 0, 0, 0, 0});
    const auto r = solve(m, {h.bar()});
    if (length < kL) {
      ASSERT_TRUE(r) << r.error().message();
      continue;
    }
    ASSERT_FALSE(r);
    const auto* e = std::get_if<FireError::Buckling>(&r.error().value);
    ASSERT_NE(e, nullptr) << r.error().message();
    EXPECT_EQ(e->bar, 1);
    EXPECT_TRUE(e->heated);
    EXPECT_NEAR(e->n, -0.5 * squash, 1e-9 * squash);
    EXPECT_GT(e->factor, 0.0);
    EXPECT_LT(e->factor, 1.0);
    EXPECT_DOUBLE_EQ(e->carried, e->factor * e->n);
    // One cubic bar reads a cantilever's Euler load 0.75 % high.
    EXPECT_LT(-e->carried, 1.01 * euler);
  }
}

TEST(FireNewton, FibresStretchedPastEpsDeadAreDead) {
  Heated h(500);
  const auto steel = ksn::fiber::SteelFireMaterial{200e9, 500e6, 0.15, 0.20,
                                                   ksn::fiber::SteelFireKind::Reinforcing, 0, false, false};
  for (const double y : {-0.1, 0.1}) {
    for (const double z : {-0.1, 0.1}) h.rebar.push_back({y, z, 5e-4, 500, steel});
  }
  const double squash = kB * kB * 0.6 * 30e6;
  model::Model m = bar_model(true);
  m.load_cases[0].loads.push_back(model::Nodal{2, 0.02 * squash, -0.2 * squash, 0, 0, 0, 0});
  NewtonOptions secant;
  secant.periode = 1;
  const auto r = solve(m, {h.bar()}, secant);
  ASSERT_TRUE(r) << r.error().message();
  const FireBarState& s = r->bar_states[0];
  const double eps_th = ksn::fiber::concrete_thermal_strain(kConcrete.aggregate, 500);
  std::size_t dead = 0;
  for (std::size_t j = 0; j < s.fiber_strain.size(); ++j) {
    if (s.fiber_strain[j] - eps_th > secant.eps_dead) {
      ++dead;
      EXPECT_EQ(s.fiber_stress[j], 0.0);
      EXPECT_EQ(s.fiber_modulus[j], 0.0);
    }
  }
  EXPECT_GT(dead, 0u);
}

// A cantilever column read at its middle carries half its base moment there: the loop settles
// with a base moment past the hot section's plastic bound, which the check at the bar's ends
// refuses. The bound at 500 °C: concrete at 0.6·fck in a block balancing the axial load, the
// bars at 0.78·fyk pulling and pushing as a couple.
TEST(FireNewton, ColumnBaseHeldToItsHotSection) {
  Heated h(500);
  const auto steel = ksn::fiber::SteelFireMaterial{200e9, 500e6, 0.15, 0.20,
                                                   ksn::fiber::SteelFireKind::Reinforcing, 0, false, false};
  constexpr double kBarArea = 5e-4;
  for (const double y : {-0.1, 0.1}) {
    for (const double z : {-0.1, 0.1}) h.rebar.push_back({y, z, kBarArea, 500, steel});
  }
  const double squash = kB * kB * 0.6 * 30e6;
  const double axial = 0.2 * squash;
  const double block = axial / (kB * 0.6 * 30e6);
  const double plastic = 4 * kBarArea * 0.78 * 500e6 * 0.1 + axial * (kB - block) / 2;
  for (const double share : {0.8, 1.05}) {
    SCOPED_TRACE(share);
    const double lateral = share * plastic / kL;
    model::Model m = bar_model(true);
    m.load_cases[0].loads.push_back(model::Nodal{2, lateral, -axial, 0, 0, 0, 0});
    const auto r = solve(m, {h.bar()});
    if (share < 1.0) {
      ASSERT_TRUE(r) << r.error().message();
      continue;
    }
    ASSERT_FALSE(r);
    const auto* e = std::get_if<FireError::SectionCapacity>(&r.error().value);
    ASSERT_NE(e, nullptr) << r.error().message();
    EXPECT_EQ(e->bar, 1);
    EXPECT_EQ(e->xi, 0.0);
    // The base moment carries the lateral load: without the clamp the column would not stand.
    EXPECT_FALSE(e->restraint_node);
    EXPECT_NEAR(e->forces[0], -axial, 1e-6 * axial);
    EXPECT_NEAR(std::abs(e->forces[2]), lateral * kL, 1e-6 * lateral * kL);
    EXPECT_NEAR(e->carried[0], -axial, 1e-6 * axial);
    EXPECT_GT(std::abs(e->carried[2]), 0.8 * plastic);
    EXPECT_LE(std::abs(e->carried[2]), plastic);
  }
}

TEST(FireNewton, SmallTensionBelowEpsDeadKeepsTheInitialModulus) {
  const Heated h(500);
  model::Model m = bar_model(false);
  const double e0 = 1.5 * 0.6 * 30e6 / 0.015;
  m.load_cases[0].loads.push_back(model::Nodal{2, 5e-15 * e0 * kB * kB, 0, 0, 0, 0, 0});
  const auto r = solve(m, {h.bar()});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->iterations, 1u);
  for (std::size_t j = 0; j < r->bar_states[0].fiber_stress.size(); ++j) {
    EXPECT_EQ(r->bar_states[0].fiber_stress[j], 0.0);
    EXPECT_DOUBLE_EQ(r->bar_states[0].fiber_modulus[j], e0);
  }
}

TEST(FireNewton, FailuresInsideTheLoop) {
  const Heated burnt(1200);
  // A section burnt through has no stiffness at all: the member has failed at that instant.
  EXPECT_EQ(solve(bar_model(false), {burnt.bar()}).error().message(),
            "fire bar 1 has lost its stiffness at the fire instant of these temperatures: at xi = 0.5, 0 of its 36 "
            "concrete fibres and 0 of its 0 steel fibres keep a modulus, leaving 0.000e0 of its cold stiffness; no "
            "equilibrium exists, so the member has failed (fire bar 1: section integration failed: ES <= 0: every "
            "fiber is dead, the neutral fiber is undefined)");
  const Heated h(300);
  NewtonOptions once;
  once.max_iterations = 1;
  EXPECT_EQ(solve(bar_model(false, {true, false, false, false, false, false}), {h.bar()}, once).error().message(),
            "fire Newton loop: no convergence in 1 iterations");
  // No fire bar: the linear solution, flagged.
  model::Model m = bar_model(false);
  m.load_cases[0].loads.push_back(model::Nodal{2, 0, -1e3, 0, 0, 0, 0});
  const auto linear = solve(m, {});
  ASSERT_TRUE(linear);
  EXPECT_EQ(linear->iterations, 1u);
  EXPECT_TRUE(linear->case_results.non_superposable);
  EXPECT_TRUE(linear->bar_states.empty());
}

TEST(FireNewton, RefusalsInOrder) {
  const Heated h(300);
  const auto text = [](const model::Model& m, const std::vector<FireBar>& bars, NewtonOptions o = {}) {
    const auto r = solve_fire(m, bars, o);
    return r ? std::string("solved") : r.error().message();
  };
  const model::Model m = bar_model(false);
  const auto opt = [](auto set) {
    NewtonOptions o;
    set(o);
    return o;
  };
  EXPECT_EQ(text(m, {}, opt([](NewtonOptions& o) { o.periode = 0; })), "bad Newton options: periode must be >= 1");
  EXPECT_EQ(text(m, {}, opt([](NewtonOptions& o) { o.max_iterations = 0; })),
            "bad Newton options: max_iterations must be >= 1");
  EXPECT_EQ(text(m, {}, opt([](NewtonOptions& o) { o.recovery_xi = std::nextafter(1.0, 2.0); })),
            "bad Newton options: recovery_xi must lie in [0, 1]");
  EXPECT_EQ(text(m, {}, opt([](NewtonOptions& o) { o.tol_modulus = 0; })),
            "bad Newton options: tol_modulus must be finite and > 0");
  EXPECT_EQ(text(m, {}, opt([](NewtonOptions& o) { o.tol_force = HUGE_VAL; })),
            "bad Newton options: tol_force must be finite and > 0");
  EXPECT_EQ(text(m, {}, opt([](NewtonOptions& o) { o.eps_dead = -1e-20; })),
            "bad Newton options: eps_dead must be finite and >= 0");
  for (const double xi : {0.0, 1.0}) EXPECT_EQ(text(m, {}, opt([xi](NewtonOptions& o) { o.recovery_xi = xi; })), "solved");
  EXPECT_EQ(text(m, {}, opt([](NewtonOptions& o) { o.eps_dead = -0.0; })), "solved");

  model::Model two = m;
  two.load_cases.push_back({2, std::nullopt, {}});
  model::Model cables = two;
  cables.cables.push_back({1, 1, 2, 3.0, 1e8, 0.0});
  EXPECT_EQ(text(cables, {}),
            "model carries 1 cable element(s): fire with active cables is rejected until a steel-cable hot constitutive "
            "law exists");
  EXPECT_EQ(text(two, {}), "fire analysis is nonlinear: exactly one combined load case is required (got 2)");
  model::Model none = m;
  none.load_cases.clear();
  EXPECT_EQ(text(none, {}), "fire analysis is nonlinear: exactly one combined load case is required (got 0)");

  Heated short_field(300);
  short_field.temps.resize(10);
  EXPECT_EQ(text(m, {short_field.bar(7)}), "fire bar 7: temperature field has 10 entries for a mesh of 36 fibers");
  Heated frozen(300);
  frozen.temps[4] = -273.0;
  EXPECT_EQ(text(m, {frozen.bar(9)}), "fire bar 9: fiber 4 temperature is non-finite or below absolute zero");
  frozen.temps[4] = -272.9;
  EXPECT_EQ(text(m, {frozen.bar(9)}), "fire bar 9 does not exist in the model");
  EXPECT_EQ(text(m, {h.bar(), h.bar()}), "bar 1 appears twice in the fire set");
  model::Model no_section = m;
  no_section.bars[0].section = 5;
  EXPECT_EQ(text(no_section, {h.bar()}), "fire bar 1 does not exist in the model");
  model::Model varying = m;
  varying.sections[0].kind = model::VarLin{};
  EXPECT_EQ(text(varying, {h.bar()}), "fire bar 1 must have a constant cold section");
  model::Model no_material = m;
  no_material.bars[0].material = 5;
  EXPECT_EQ(text(no_material, {h.bar()}), "fire bar 1 does not exist in the model");
  Heated rebar(300);
  rebar.rebar.push_back({0, 0, 1e-4, 20, {}});
  rebar.rebar.push_back({0, 0, 1e-4, NAN, {}});
  EXPECT_EQ(text(m, {rebar.bar()}),
            "fire bar 1: reinforcement fibre 1 temperature is non-finite or below absolute zero");
  model::Model thermal = m;
  thermal.load_cases[0].loads.push_back(model::Thermal{1, 50, 0, 0});
  EXPECT_EQ(text(thermal, {h.bar()}).substr(0, 58), "fire bar 1: a Load::Thermal in the combined case targets t");
}

TEST(FireNewton, SameResultOnOneAndAllThreads) {
  Heated h(300);
  for (std::size_t j = 0; j < h.temps.size(); ++j) h.temps[j] = 100 + 2000 * (h.mesh.germs[j].y + kB / 2);
  model::Model m = bar_model(true, {}, kShortColumn);
  m.load_cases[0].loads.push_back(model::Nodal{2, 5e3, -5e5, 0, 0, 0, 0});
  const auto one = ksn::pool::with_threads(1, [&] { return solve(m, {h.bar()}); });
  const auto all = ksn::pool::with_threads(8, [&] { return solve(m, {h.bar()}); });
  ASSERT_TRUE(one) << one.error().message();
  EXPECT_EQ(one->iterations, all->iterations);
  EXPECT_EQ(one->case_results.u_full, all->case_results.u_full);
  EXPECT_EQ(one->bar_states[0].fiber_stress, all->bar_states[0].fiber_stress);
}

}  // namespace
