// Release condensation: propped-beam stiffness, its record, and its replay on load
// vectors and secondary matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bar_test_support.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/elements/release_condensation.hpp"

namespace ksn::elements {
namespace {

using namespace testing;

constexpr double kL = 4.0;

Mat12 euler_bernoulli_bar() { return timoshenko_local_stiffness(steel_props(false), kE, kG, kL); }

TEST(BarRelease, OneReleasedEndLeavesThePinnedFixedBeam) {
  // Textbook pinned-fixed beam: 3EI/L^3 [1, L, -1; L, L^2, -L; -1, -L, 1] on the
  // translations and the rotation of the fixed end; plane z with the odd terms negated.
  struct Case {
    const char* name;
    std::size_t released;
    PlaneDofs plane;
    double s;
    double ei;
  };
  const Case cases[] = {
      {"rz at the origin", 5, kPlaneY, 1.0, kE * steel_props(false).iz},
      {"ry at the origin", 4, kPlaneZ, -1.0, kE * steel_props(false).iy},
  };
  for (const Case& c : cases) {
    const Mat12 k = euler_bernoulli_bar();
    const std::vector<std::size_t> dofs{c.released};
    const ReleaseCondensation cond = condense_releases(k, dofs);
    const double a = 3.0 * c.ei / (kL * kL * kL);
    const auto [u1, t1, u2, t2] = c.plane;
    EXPECT_NEAR(cond.matrix(u1, u1), a, 1e-9 * a) << c.name;
    EXPECT_NEAR(cond.matrix(u2, u2), a, 1e-9 * a) << c.name;
    EXPECT_NEAR(cond.matrix(u1, u2), -a, 1e-9 * a) << c.name;
    EXPECT_NEAR(cond.matrix(t2, t2), a * kL * kL, 1e-9 * a * kL * kL) << c.name;
    EXPECT_NEAR(cond.matrix(u1, t2), c.s * a * kL, 1e-9 * a * kL) << c.name;
    EXPECT_NEAR(cond.matrix(u2, t2), -c.s * a * kL, 1e-9 * a * kL) << c.name;
    for (std::size_t i = 0; i < 12; ++i) {
      EXPECT_EQ(cond.matrix(i, t1), 0.0) << c.name;
      EXPECT_EQ(cond.matrix(t1, i), 0.0) << c.name;
    }
    // Axial and torsion untouched.
    EXPECT_EQ(cond.matrix(0, 0), k(0, 0));
    EXPECT_EQ(cond.matrix(3, 9), k(3, 9));
    ASSERT_EQ(cond.released.size(), 1u);
    EXPECT_EQ(cond.released[0].dof, c.released);
    EXPECT_EQ(cond.released[0].pivot, k(t1, t1));
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(cond.released[0].column[i], k(i, t1));
  }
}

TEST(BarRelease, BothEndsReleasedLeavesNoTransverseStiffness) {
  const Mat12 k = euler_bernoulli_bar();
  const double ei = kE * steel_props(false).iz;
  const std::vector<std::size_t> dofs{5, 11};
  const ReleaseCondensation cond = condense_releases(k, dofs);
  ASSERT_EQ(cond.released.size(), 2u);
  EXPECT_EQ(cond.released[0].dof, 5u);
  EXPECT_EQ(cond.released[1].dof, 11u);
  // The second pivot is the pinned-fixed rotation stiffness 3EI/L.
  EXPECT_NEAR(cond.released[1].pivot, 3.0 * ei / kL, 1e-9 * ei / kL);
  for (const std::size_t i : {1u, 5u, 7u, 11u}) {
    for (const std::size_t j : {1u, 5u, 7u, 11u}) {
      EXPECT_NEAR(cond.matrix(i, j), 0.0, 1e-12 * max_abs(k)) << i << "," << j;
    }
  }
  // Plane z keeps its full stiffness.
  EXPECT_EQ(cond.matrix(2, 2), k(2, 2));
  EXPECT_EQ(cond.matrix(4, 10), k(4, 10));
}

TEST(BarRelease, DofWithoutStiffnessIsLeftAlone) {
  // Eliminating a DOF twice: its second pivot is exactly zero and nothing is recorded.
  const Mat12 k = euler_bernoulli_bar();
  const std::vector<std::size_t> twice{11, 11};
  const ReleaseCondensation cond = condense_releases(k, twice);
  EXPECT_EQ(cond.released.size(), 1u);

  const ReleaseCondensation none = condense_releases(Mat12{}, twice);
  EXPECT_TRUE(none.released.empty());
  EXPECT_EQ(none.matrix, Mat12{});
}

TEST(BarRelease, UniformLoadOnReleasedBarGivesProppedCantileverReactions) {
  // Fixed-end forces of a uniform load q (forces on the bar ends, cubic Hermite) become,
  // with a hinge at the origin, those of the propped cantilever: 3qL/8 at the hinge,
  // 5qL/8 and a moment of magnitude qL^2/8 at the fixed end.
  const double q = 1.5e3;
  struct Case {
    const char* name;
    std::size_t released;
    PlaneDofs plane;
    double s;
  };
  const Case cases[] = {{"plane y", 5, kPlaneY, 1.0}, {"plane z", 4, kPlaneZ, -1.0}};
  for (const Case& c : cases) {
    const auto [u1, t1, u2, t2] = c.plane;
    Vec12 fixed_end{};
    fixed_end[u1] = q * kL / 2.0;
    fixed_end[t1] = c.s * q * kL * kL / 12.0;
    fixed_end[u2] = q * kL / 2.0;
    fixed_end[t2] = -c.s * q * kL * kL / 12.0;
    const std::vector<std::size_t> dofs{c.released};
    const ReleaseCondensation cond = condense_releases(euler_bernoulli_bar(), dofs);
    const Vec12 v = condense_release_vector(cond.released, fixed_end);
    EXPECT_NEAR(v[u1], 3.0 * q * kL / 8.0, 1e-9 * q * kL) << c.name;
    EXPECT_EQ(v[t1], 0.0) << c.name;
    EXPECT_NEAR(v[u2], 5.0 * q * kL / 8.0, 1e-9 * q * kL) << c.name;
    EXPECT_NEAR(v[t2], -c.s * q * kL * kL / 8.0, 1e-9 * q * kL * kL) << c.name;

    EXPECT_EQ(condense_release_vector({}, fixed_end), fixed_end);
  }
}

TEST(BarRelease, RecoveredRotationsLeaveTheFullBarWithoutMomentAtTheHinges) {
  // With the eliminated rotations recovered, the unreleased bar under the same end loads
  // gives no moment at each release and the condensed bar's forces everywhere else; the
  // hinged pairs of one plane need the later record solved first.
  struct Case {
    const char* name;
    std::vector<std::size_t> released;
    bool shear;
  };
  const Case cases[] = {{"rz at the origin", {5}, false},
                        {"ry at both ends", {4, 10}, false},
                        {"all four, shear-flexible", {4, 5, 10, 11}, true},
                        {"ry at the extremity and rz at the origin", {10, 5}, true}};
  const Vec12 d = {1e-3, -2e-3, 3e-3, 1e-4, 2e-4, -3e-4, -1e-3, 4e-3, -2e-3, -2e-4, 5e-4, 1e-4};
  const Vec12 f = {1e3, -2e3, 5e3, 1e2, 3e3, -4e3, 2e3, 1e3, -3e3, -1e2, -2e3, 6e3};
  for (const Case& c : cases) {
    const Mat12 k = timoshenko_local_stiffness(steel_props(c.shear), kE, kG, kL);
    const ReleaseCondensation cond = condense_releases(k, c.released);
    ASSERT_EQ(cond.released.size(), c.released.size()) << c.name;
    const Vec12 own = recover_released_dofs(cond.released, f, d);
    const Vec12 full = mat12_mul_vec(k, own);
    const Vec12 condensed = mat12_mul_vec(cond.matrix, d);
    const Vec12 condensed_loads = condense_release_vector(cond.released, f);
    for (std::size_t i = 0; i < 12; ++i) {
      const bool released = std::find(c.released.begin(), c.released.end(), i) != c.released.end();
      const double scale = 1e-9 * (std::abs(f[i]) + 1e3);
      if (released) {
        EXPECT_NEAR(full[i] - f[i], 0.0, scale) << c.name << " dof " << i;
      } else {
        EXPECT_EQ(own[i], d[i]) << c.name << " dof " << i;
        EXPECT_NEAR(full[i] - f[i], condensed[i] - condensed_loads[i], scale) << c.name << " dof " << i;
      }
    }
  }
}

TEST(BarRelease, CondensedGeometricStiffnessIsThatOfThePinnedEndShape) {
  // With a hinge at the origin the condensed element deflects as the cubic with zero
  // curvature there: w = v1 + a xi + c xi^3, c = (theta2 L - (v2 - v1)) / 2,
  // a = v2 - v1 - c. Its geometric energy is N/L (a^2 + 2 a c + 9 c^2 / 5).
  const double n = 7.0e5;
  const std::vector<std::size_t> dofs{5};
  const ReleaseCondensation cond = condense_releases(euler_bernoulli_bar(), dofs);
  const Mat12 kg = condense_releases_secondary(cond.released, element_geometric_stiffness(n, kL));
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    const double v1 = d(rng), v2 = d(rng), theta2 = d(rng) / kL;
    Vec12 u{};
    u[1] = v1;
    u[5] = d(rng);  // the released rotation plays no part
    u[7] = v2;
    u[11] = theta2;
    const Vec12 f = mat12_mul_vec(kg, u);
    u[5] = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < 12; ++i) energy += u[i] * f[i];
    const double c = (theta2 * kL - (v2 - v1)) / 2.0;
    const double a = v2 - v1 - c;
    const double expected = n / kL * (a * a + 2.0 * a * c + 9.0 * c * c / 5.0);
    EXPECT_NEAR(energy, expected, 1e-9 * n / kL) << trial;
  }
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(kg(5, i), 0.0);
    EXPECT_EQ(kg(i, 5), 0.0);
  }
  const Mat12 plain = element_geometric_stiffness(n, kL);
  EXPECT_EQ(condense_releases_secondary({}, plain), plain);
}

}  // namespace
}  // namespace ksn::elements
