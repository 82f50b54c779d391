// Consistent global mass and geometric stiffness under given axial forces.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cstring>
#include <numbers>
#include <thread>

#include "assembly_test_models.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/assembly/mass.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::assembly {
namespace {

using testmodels::prepare;
using testmodels::rigid;
using testmodels::single_bar;

constexpr double kL = 6.0;
constexpr double kRho = 2500.0;
constexpr double kM = kRho * testmodels::kArea;  // mass per metre

Eigen::MatrixXd dense(const solver::CscMatrix& k) {
  Eigen::MatrixXd d = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(k.nrows()),
                                            static_cast<Eigen::Index>(k.ncols()));
  for (std::size_t c = 0; c < k.ncols(); ++c) {
    for (std::size_t p = k.col_ptrs()[c]; p < k.col_ptrs()[c + 1]; ++p) {
      d(static_cast<Eigen::Index>(k.row_indices()[p]), static_cast<Eigen::Index>(c)) =
          k.values()[p];
    }
  }
  return d;
}

bool same_bits(std::span<const double> a, std::span<const double> b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

/// Cantilever along X clamped at node 1: equations 0..5 are node 2's ux .. rz.
testmodels::Prepared cantilever(const std::function<void(model::Model&)>& edit = {}) {
  model::Model m = single_bar();
  m.supports = {rigid(1)};
  if (edit) edit(m);
  return prepare(m);
}

TEST(Mass, CantileverTipEntriesAreTheConsistentValues) {
  struct Case {
    const char* name;
    std::optional<double> ipol;
    double torsion_inertia;
  };
  const Case cases[] = {
      {"no ipol: iy + iz", std::nullopt, testmodels::kIy + testmodels::kIz},
      {"ipol 0: iy + iz", 0.0, testmodels::kIy + testmodels::kIz},
      {"ipol given", 7e-3, 7e-3},
  };
  for (const Case& c : cases) {
    const testmodels::Prepared p = cantilever([&](model::Model& m) {
      std::get<model::Constant>(m.sections[0].kind).props.ipol = c.ipol;
    });
    const Eigen::MatrixXd mass = assemble_mass(p.elements, p.dofs, p.frames);
    ASSERT_EQ(mass.rows(), 6);
    const double tol = 1e-12 * kM * kL;
    EXPECT_NEAR(mass(0, 0), kM * kL / 3, tol) << c.name;
    EXPECT_NEAR(mass(1, 1), 156 * kM * kL / 420, tol) << c.name;
    EXPECT_NEAR(mass(2, 2), 156 * kM * kL / 420, tol) << c.name;
    EXPECT_NEAR(mass(3, 3), kRho * c.torsion_inertia * kL / 3, tol) << c.name;
    EXPECT_NEAR(mass(5, 5), 4 * kM * kL * kL * kL / 420 + kRho * testmodels::kIz * kL / 3, tol)
        << c.name;
    EXPECT_NEAR(mass(4, 4), 4 * kM * kL * kL * kL / 420 + kRho * testmodels::kIy * kL / 3, tol)
        << c.name;
    EXPECT_NEAR(mass(1, 5), -22 * kM * kL * kL / 420, tol) << c.name;
    EXPECT_NEAR(mass(2, 4), 22 * kM * kL * kL / 420, tol) << c.name;
    EXPECT_TRUE(mass.isApprox(mass.transpose(), 0.0)) << c.name;
  }
}

TEST(Mass, NoDensityMeansNoMassAtAll) {
  const testmodels::Prepared p = cantilever([](model::Model& m) { m.materials[0].rho.reset(); });
  EXPECT_EQ(assemble_mass(p.elements, p.dofs, p.frames), Eigen::MatrixXd::Zero(6, 6));
}

TEST(Mass, AReleasedEndCarriesTheMassOfThePinnedShapes) {
  // Bending both ways, released at either end: the released rotations carry nothing, the
  // other end's rotation carries the propped shape v = L (xi - 3/2 xi^2 + 1/2 xi^3) (rho A L^3
  // 8/420) and the rotary inertia of end rotations 1 and -1/2 (rho I L/4), and a rigid turn
  // about node 1 keeps the whole bar's inertia rho A L^3/3 + rho I L.
  struct Case {
    const char* name;
    bool at_origin;
    std::size_t held;
    std::array<std::size_t, 2> released;
  };
  const Case cases[] = {{"released at the extremity", false, 4, {10, 11}},
                        {"released at the origin", true, 10, {4, 5}}};
  for (const Case& c : cases) {
    const testmodels::Prepared p = cantilever([&](model::Model& m) {
      model::EndReleases& r = m.bars[0].releases;
      (c.at_origin ? r.ry_or : r.ry_ex) = true;
      (c.at_origin ? r.rz_or : r.rz_ex) = true;
    });
    const elements::Mat12 me = element_mass(p.elements[0], p.frames);
    for (const std::size_t b : c.released) {
      for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(me(b, i), 0.0) << c.name;
        EXPECT_EQ(me(i, b), 0.0) << c.name;
      }
    }
    const double tol = 1e-12 * kM * kL * kL * kL;
    for (const auto& [dof, inertia] : {std::pair{c.held, testmodels::kIy}, std::pair{c.held + 1, testmodels::kIz}}) {
      EXPECT_NEAR(me(dof, dof), 8 * kM * kL * kL * kL / 420 + kRho * inertia * kL / 4, tol) << c.name;
    }
    const double w = 0.01;
    const std::array<std::array<double, 12>, 2> turns = {{{0, 0, 0, 0, w, 0, 0, 0, -w * kL, 0, w, 0},
                                                          {0, 0, 0, 0, 0, w, 0, w * kL, 0, 0, 0, w}}};
    for (std::size_t t = 0; t < 2; ++t) {
      double energy = 0.0;
      for (std::size_t i = 0; i < 12; ++i) {
        for (std::size_t j = 0; j < 12; ++j) energy += turns[t][i] * me(i, j) * turns[t][j];
      }
      const double exact = w * w * (kM * kL * kL * kL / 3 + kRho * (t == 0 ? testmodels::kIy : testmodels::kIz) * kL);
      EXPECT_NEAR(energy, exact, 1e-12 * exact) << c.name << " turn " << t;
    }
  }
}

TEST(Mass, HangsOnTheEndOffsetsAndTurnsIntoSupportFrames) {
  // A rigid rotation w about global Y through node 1 of the bar offset by (0, ey, ez) at both
  // ends: its kinetic energy is that of the bar where it is, rho A (L³/3 + ez² L) + rho Iy L
  // (ey lies along the axis of rotation), w² times.
  for (const auto& [ey, ez] : {std::pair{0.0, 0.0}, std::pair{0.3, 0.5}, std::pair{-0.2, -1.5}}) {
    const testmodels::Prepared offset = cantilever([&](model::Model& m) {
      m.bars[0].ecc_or = model::Vec3{0.0, ey, ez};
      m.bars[0].ecc_ex = model::Vec3{0.0, ey, ez};
    });
    const elements::Mat12 me = element_mass(offset.elements[0], offset.frames);
    const double w = 0.01;
    const std::array<double, 12> u = {0, 0, 0, 0, w, 0, 0, 0, -w * kL, 0, w, 0};
    double energy = 0.0;
    for (std::size_t i = 0; i < 12; ++i) {
      for (std::size_t j = 0; j < 12; ++j) energy += u[i] * me(i, j) * u[j];
    }
    const double exact = w * w * (kM * (kL * kL * kL / 3 + ez * ez * kL) + kRho * testmodels::kIy * kL);
    EXPECT_NEAR(energy, exact, 1e-12 * exact) << ey << " " << ez;
  }

  // Node 2 in a frame turned a quarter turn: its x' axis is global Y, so the ux' mass is
  // the transverse Hermite mass and the uy' mass the axial one.
  const testmodels::Prepared framed = cantilever([](model::Model& m) {
    model::Support s = rigid(2, {});
    s.rot_alpha = std::numbers::pi / 2;
    m.supports.push_back(s);
  });
  const Eigen::MatrixXd mass = assemble_mass(framed.elements, framed.dofs, framed.frames);
  EXPECT_NEAR(mass(0, 0), 156 * kM * kL / 420, 1e-9);
  EXPECT_NEAR(mass(1, 1), kM * kL / 3, 1e-9);
}

TEST(Mass, RigidTranslationCarriesTheWholeMassAndThreadsDoNotMatter) {
  // Without supports every DOF is free: a unit rigid translation in any direction has
  // kinetic-energy mass sum(rho A L) over the bars (mid-span areas).
  model::Model m = testmodels::generated_frame(3, 2, 2);
  m.supports.clear();
  const testmodels::Prepared p = prepare(m);
  double total = 0.0;
  for (const BarElement& el : p.elements) total += el.rho_or_zero * el.sx * el.frame.length;
  const std::size_t many = std::max<std::size_t>(8, std::thread::hardware_concurrency());
  const Eigen::MatrixXd one =
      pool::with_threads(1, [&] { return assemble_mass(p.elements, p.dofs, p.frames); });
  const Eigen::MatrixXd all =
      pool::with_threads(many, [&] { return assemble_mass(p.elements, p.dofs, p.frames); });
  ASSERT_EQ(one.rows(), static_cast<Eigen::Index>(p.dofs.n_free));
  EXPECT_TRUE(same_bits({one.data(), static_cast<std::size_t>(one.size())},
                        {all.data(), static_cast<std::size_t>(all.size())}));
  for (const Eigen::Vector3d& dir :
       {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(0.6, 0, 0.8)}) {
    Eigen::VectorXd u = Eigen::VectorXd::Zero(one.rows());
    for (std::size_t n = 0; n < p.dofs.n_nodes; ++n) {
      for (std::size_t k = 0; k < 3; ++k)
        u(static_cast<Eigen::Index>(*p.dofs.eq[6 * n + k])) = dir(static_cast<Eigen::Index>(k));
    }
    EXPECT_NEAR(u.dot(one * u), total, 1e-9 * total);
  }
}

TEST(GeometricStiffness, TensionSoftensCompressionStiffensAndZeroForceStoresNothing) {
  const testmodels::Prepared p = cantilever();
  const std::vector<double> none = {0.0};
  const auto empty = assemble_geometric_stiffness(p.elements, p.dofs, none, p.frames);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->n(), 6u);
  EXPECT_EQ(empty->nnz(), 0u);

  for (const double n : {250.0, -250.0}) {
    const std::vector<double> forces = {n};
    const auto kg = assemble_geometric_stiffness(p.elements, p.dofs, forces, p.frames);
    ASSERT_TRUE(kg.has_value());
    const Eigen::MatrixXd d = dense(*kg);
    EXPECT_NEAR(d(1, 1), -6 * n / (5 * kL), 1e-12);
    EXPECT_NEAR(d(2, 2), -6 * n / (5 * kL), 1e-12);
    EXPECT_NEAR(d(5, 5), -2 * n * kL / 15, 1e-12);
    EXPECT_NEAR(d(1, 5), n / 10, 1e-12);  // -(-N)/10 at (uy2, rz2) in plane y
    EXPECT_EQ(d(0, 0), 0.0);              // no axial term
    EXPECT_EQ(d(3, 3), 0.0);              // no torsional term
  }
}

TEST(GeometricStiffness, PinnedColumnBucklesAtTheEulerLoad) {
  // Six bars along X in the X-Y plane, pinned at both ends, unit compression: the least
  // lambda of K - lambda KG is close to pi^2 EI / L^2.
  model::Model m;
  m.option = model::AnalysisOption::Plane;
  const int segments = 6;
  const double length = 9.0;
  for (int i = 0; i <= segments; ++i) m.nodes.push_back({i + 1, {length * i / segments, 0.0, 0.0}});
  m.sections = single_bar().sections;
  m.materials = single_bar().materials;
  for (int i = 0; i < segments; ++i) {
    model::Bar b;
    b.id = i + 1;
    b.n1 = i + 1;
    b.n2 = i + 2;
    b.section = 1;
    b.material = 1;
    m.bars.push_back(b);
  }
  m.supports = {rigid(1, {true, true, false, false, false, false}),
                rigid(segments + 1, {false, true, false, false, false, false})};
  const testmodels::Prepared p = prepare(m);
  const auto k = assemble_stiffness(p.elements, p.dofs, {});
  const std::vector<double> forces(segments, -1.0);
  const auto kg = assemble_geometric_stiffness(p.elements, p.dofs, forces, p.frames);
  ASSERT_TRUE(k && kg);
  const Eigen::MatrixXd a = dense(*k).ldlt().solve(dense(*kg));
  const Eigen::VectorXcd mu = a.eigenvalues();
  double largest = 0.0;
  for (const auto& v : mu) largest = std::max(largest, v.real());
  const double euler =
      std::numbers::pi * std::numbers::pi * testmodels::kE * testmodels::kIz / (length * length);
  EXPECT_NEAR(1.0 / largest, euler, 1e-3 * euler);
}

TEST(GeometricStiffness, OffsetsAndReleasesShapeTheElementMatrix) {
  const double n = -300.0, e = 0.4;
  // Offsets e along Z at both ends keep the bar's axis; the extremity's moves the bar end by
  // -theta_x e along Y: the tip torsion row picks up e^2 times the transverse term.
  const testmodels::Prepared off = cantilever([&](model::Model& m) {
    m.bars[0].ecc_or = model::Vec3{0, 0, e};
    m.bars[0].ecc_ex = model::Vec3{0, 0, e};
  });
  const auto kg =
      assemble_geometric_stiffness(off.elements, off.dofs, std::vector<double>{n}, off.frames);
  ASSERT_TRUE(kg.has_value());
  const Eigen::MatrixXd d = dense(*kg);
  EXPECT_NEAR(d(3, 3), e * e * 6 * -n / (5 * kL), 1e-12);
  EXPECT_NEAR(d(1, 1), 6 * -n / (5 * kL), 1e-12);

  // Released rz at the extremity: condensed like the stiffness, so the tip rotation rz
  // has no geometric stiffness and the origin rotation takes -N L / 5.
  const testmodels::Prepared rel = cantilever([](model::Model& m) {
    m.supports = {rigid(1, {true, true, true, true, false, false})};
    m.bars[0].releases.rz_ex = true;
  });
  ASSERT_EQ(rel.dofs.n_free, 8u);  // ry1, rz1, then node 2's six
  const auto kgr =
      assemble_geometric_stiffness(rel.elements, rel.dofs, std::vector<double>{n}, rel.frames);
  ASSERT_TRUE(kgr.has_value());
  const Eigen::MatrixXd dr = dense(*kgr);
  EXPECT_NEAR(dr(1, 1), -n * kL / 5, 1e-9);
  EXPECT_NEAR(dr(0, 0), 2 * -n * kL / 15, 1e-9);
  EXPECT_EQ(dr.row(7).norm(), 0.0);
  EXPECT_EQ(dr.col(7).norm(), 0.0);
}

TEST(GeometricStiffness, MergedSortedListMatchesTheElementOrderBuildForAnyThreadCount) {
  const testmodels::Prepared p = prepare(testmodels::generated_frame(4, 4, 3));
  std::vector<double> forces(p.elements.size());
  for (std::size_t b = 0; b < forces.size(); ++b)
    forces[b] = 1000.0 * std::sin(0.37 * static_cast<double>(b) + 0.1);
  const std::size_t many = std::max<std::size_t>(8, std::thread::hardware_concurrency());
  const auto build = [&] {
    return assemble_geometric_stiffness(p.elements, p.dofs, forces, p.frames);
  };
  const auto one = pool::with_threads(1, build);
  const auto all = pool::with_threads(many, build);
  ASSERT_TRUE(one && all);
  EXPECT_TRUE(std::ranges::equal(one->col_ptrs(), all->col_ptrs()));
  EXPECT_TRUE(std::ranges::equal(one->row_indices(), all->row_indices()));
  EXPECT_TRUE(same_bits(one->values(), all->values()));

  // Merging a stably sorted list sums each position in element order, as a sequential
  // build of the unsorted list does.
  const std::vector<solver::Triplet> list =
      geometric_triplets(p.elements, p.dofs, forces, p.frames);
  const auto reference = solver::CscMatrix::from_triplets(p.dofs.n_free, p.dofs.n_free, list);
  ASSERT_TRUE(reference.has_value());
  EXPECT_TRUE(std::ranges::equal(one->row_indices(), reference->row_indices()));
  EXPECT_TRUE(same_bits(one->values(), reference->values()));
  EXPECT_LT(one->nnz(), list.size());  // shared nodes were merged
}

}  // namespace
}  // namespace ksn::assembly
