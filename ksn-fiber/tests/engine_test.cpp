// The fibre-section engine against closed forms of elastic and plastic rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "fiber_sections.hpp"
#include "ksn/fiber/engine.hpp"
#include "ksn/fiber/linalg.hpp"
#include "ksn/fiber/material.hpp"

namespace {

using namespace ksn::fiber;
using namespace ksn::fiber::testing;

// Together these give a yield strain of 4e8 / 2e11 = 0.002, which the strains and curvatures below
// are chosen around.
constexpr double kE = 2e11;
constexpr double kFy = 4e8;

TEST(FiberEngine, TangentOfAnElasticRectangle) {
  const double b = 0.3, h = 0.5;
  const std::size_t n = 6, m = 10;
  const std::vector<Fiber> fibers = rectangle(b, h, n, m);
  const std::vector<AmbientLaw> laws{Ec3Bilinear{kE, kFy, std::nullopt}};
  const auto [r, k] = section_tangent(fibers, laws, {});
  EXPECT_EQ(r, (Resultants{}));
  // The matrix is row-major in the order N, Mz, My, so indices 0, 4 and 8 are its diagonal: EA,
  // the y² term and the z² term.
  EXPECT_NEAR(k[0], kE * b * h, 1e-3);
  // Fibres count only as points at their centres, so each direction loses the strips' own inertia:
  // the factor is 1 - 1/36 for 6 strips and 1 - 1/100 for 10.
  EXPECT_NEAR(k[4], kE * h * b * b * b / 12 * (1 - 1.0 / (n * n)), 1e-3);
  EXPECT_NEAR(k[8], kE * b * h * h * h / 12 * (1 - 1.0 / (m * m)), 1e-3);
  // These terms cancel over the symmetric section only up to rounding, hence a tolerance; the
  // mirrored pairs below must agree exactly.
  for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_NEAR(k[i], 0.0, 1e-3);
  EXPECT_EQ(k[1], k[3]);
  EXPECT_EQ(k[2], k[6]);
  EXPECT_EQ(k[5], k[7]);
  // At zero strain each fibre of this law has its steepest slope, so the tangent there equals the
  // upper-bound matrix the section solver works with.
  EXPECT_EQ(sup_tangent_matrix(fibers, laws), k);
}

TEST(FiberEngine, AxialSolveInTheElasticRange) {
  const std::vector<Fiber> fibers = rectangle(0.3, 0.5, 6, 10);
  const std::vector<AmbientLaw> laws{Ec3Bilinear{kE, kFy, std::nullopt}};
  // Half of the squash load 4e8 · 0.15 = 6e7, so the strain is -3e7 / 3e10 = -0.001, half the
  // yield strain.
  const double n = -3e7;
  const AxialSolution s = *solve_axial_strain(fibers, laws, 0, 0, n, {});
  EXPECT_NEAR(s.eps0, n / (kE * 0.15), 1e-12 * std::abs(n / (kE * 0.15)));
  EXPECT_NEAR(s.n, n, 1e-9 * std::abs(n));
  const AxialSolution zero = *solve_axial_strain(fibers, laws, 0, 0, 0.0, {});
  EXPECT_EQ(zero.eps0, 0.0);
  EXPECT_EQ(zero.iterations, 0u);
  // Beyond the tensile capacity the bracket doubles from 1e-6 past 1.0: 20 times.
  EXPECT_EQ(solve_axial_strain(fibers, laws, 0, 0, 1e9 * 0.15, {}).error().message(),
            "strain plane unreachable: axial bracket failed after 20 iterations");
}

TEST(FiberEngine, MomentCurvatureReachesTheDiscretePlasticMoment) {
  const double b = 0.2, h = 0.4;
  const std::size_t m = 8;
  const std::vector<Fiber> fibers = rectangle(b, h, 2, m);
  const std::vector<AmbientLaw> laws{Ec3Bilinear{kE, kFy, std::nullopt}};
  double plastic = 0.0;
  // The sum runs over fibre centres, so it is the moment this discrete section can reach: 4e8 ·
  // 0.008 = 3.2e6.
  for (const Fiber& f : fibers) plastic += kFy * f.area * std::abs(f.z);
  const double z_inner = h / (2 * m);
  // The innermost fibres, at z = 0.025, yield last, at a curvature of 0.002 / 0.025 = 0.08; beyond
  // it the whole section is plastic.
  const double kappa_inner = kFy / kE / z_inner;
  std::vector<std::pair<double, double>> curvatures;
  // At factor 0.5 only the innermost layer is still elastic, at half its yield stress, giving
  // 0.969 of the plastic moment. The factor 1.0001 clears the yield point by more than rounding,
  // so the last three points all sit on the plateau.
  for (double factor : {0.5, 1.0001, 2.0, 10.0}) curvatures.push_back({factor * kappa_inner, 0.0});
  const auto trace = *m_kappa_trace(fibers, laws, 0.0, curvatures, {});
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_LT(trace[0].my, plastic * 0.999);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_NEAR(trace[i].my, plastic, 1e-9 * plastic);
    EXPECT_NEAR(trace[i].n, 0.0, 1e-6);
  }
  // With no curvature to trace the result is empty, even without fibres, which
  // strain_plane_resultants refuses.
  EXPECT_TRUE(m_kappa_trace({}, {}, 0.0, {}, {})->empty());
}

TEST(FiberEngine, SectionStateMeetsTheTargets) {
  // Law 0 is the concrete rectangle and law 1 the four bars. The bars are added on top of the
  // concrete, whose area is not reduced.
  std::vector<Fiber> fibers = rectangle(0.3, 0.5, 6, 10, 0);
  for (double y : {-0.1, 0.1}) {
    for (double z : {-0.2, 0.2}) fibers.push_back(Fiber{y, z, 5e-4, 1});
  }
  const std::vector<AmbientLaw> laws{*ec2_parabola_rectangle_law(3e7, 2e7), Ec3Bilinear{kE, 5e8, 0.01}};
  const Resultants targets{-1.2e6, 3e4, -9e4};
  const SectionState s = *solve_section_state(fibers, laws, targets, std::nullopt, {});
  // The tolerance is ten times a relative 1e-12. Both moments are measured against the larger one,
  // 9e4, so the smaller is not held to its own size.
  EXPECT_NEAR(s.resultants.n, targets.n, 1e-12 * 1.2e6 * 10);
  EXPECT_NEAR(s.resultants.mz, targets.mz, 1e-12 * 9e4 * 10);
  EXPECT_NEAR(s.resultants.my, targets.my, 1e-12 * 9e4 * 10);
  EXPECT_GT(s.iterations, 0u);
  const Resultants check = *strain_plane_resultants(fibers, laws, s.plane);
  // Exact equality ties the reported resultants to the returned plane itself, not to an earlier
  // iterate.
  EXPECT_EQ(check, s.resultants);
  // Warm-started from the answer, nothing is left to do.
  EXPECT_EQ(solve_section_state(fibers, laws, targets, s.plane, {})->iterations, 0u);
  // Zero targets are already met by the default zero plane, so the solver returns it untouched.
  const SectionState zero = *solve_section_state(fibers, laws, {}, std::nullopt, {});
  EXPECT_EQ(zero.iterations, 0u);
  EXPECT_EQ(zero.plane, (StrainPlane{}));
}

TEST(FiberEngine, TwoFibres) {
  const std::vector<Fiber> fibers{{0, 0.1, 0.01, 0}, {0, -0.1, 0.01, 0}};
  const std::vector<AmbientLaw> laws{Ec3Bilinear{kE, kFy, std::nullopt}};
  // A strain of 1e-3 gives a stress of 2e8 on a total area of 0.02, hence 4e6; the opposite z
  // values cancel My exactly.
  EXPECT_EQ(*strain_plane_resultants(fibers, laws, {1e-3, 0, 0}), (Resultants{4e6, 0, 0}));
  // The plane's second component is the curvature along z and answers as My, whereas the tangent
  // matrix keeps that term last, at index 8. Here the strain is ±1e-4, the force ±2e5 and the
  // moment 2 · 2e5 · 0.1 = 4e4.
  const Resultants bent = *strain_plane_resultants(fibers, laws, {0, 1e-3, 0});
  EXPECT_EQ(bent.n, 0.0);
  EXPECT_EQ(bent.mz, 0.0);
  EXPECT_DOUBLE_EQ(bent.my, 4e4);
  const auto [r, k] = section_tangent(fibers, laws, {});
  EXPECT_EQ(k, (SectionMatrix{2 * kE * 0.01, 0, 0, 0, 0, 0, 0, 0, 2 * kE * 0.01 * 0.01}));
  // Both fibres have y = 0, so the Mz row is zero. The solver needs the full matrix and refuses
  // even this purely axial target, which the fibres could carry.
  EXPECT_EQ(solve_section_state(fibers, laws, {1, 0, 0}, std::nullopt, {}).error().message(),
            "sup-tangent section matrix is singular: the fiber layout cannot resist one of (N, Mz, My) \u2014 spread "
            "the fibers in both y and z");
}

TEST(FiberEngine, InteractionOfASymmetricSection) {
  const double h = 0.4;
  const std::size_t m = 8;
  const std::vector<Fiber> fibers = rectangle(0.2, h, 4, m);
  const std::vector<AmbientLaw> laws{Ec3Bilinear{kE, kFy, 0.01}};
  const double pi = std::numbers::pi;
  // The first two directions are opposite. The section is symmetric about its centre, so they must
  // give the same curvature and reversed moments.
  const std::vector<double> alphas{0.3, 0.3 + pi, pi / 2};
  const auto points = *interaction_curve(fibers, laws, 0.0, alphas, {});
  ASSERT_EQ(points.size(), 3u);
  EXPECT_NEAR(points[0].kappa, points[1].kappa, 1e-9 * points[0].kappa);
  EXPECT_NEAR(points[0].my, -points[1].my, 1e-6 * std::abs(points[0].my));
  EXPECT_NEAR(points[0].mz, -points[1].mz, 1e-6 * std::abs(points[0].mz));
  // The strain limit is reached at the outermost fibre centre, 0.2 - 0.025 = 0.175, not at the
  // edge. Without axial force the neutral axis stays at mid-depth, so kappa = 0.01 / 0.175 ≈
  // 0.057.
  const double z_max = h / 2 - h / (2 * m);
  EXPECT_NEAR(points[2].kappa, 0.01 / z_max, 1e-9 * 0.01 / z_max);
  EXPECT_EQ(points[2].alpha, pi / 2);
  // Only unbounded laws: no capacity to find.
  const std::vector<AmbientLaw> unbounded{Ec3Bilinear{kE, kFy, std::nullopt}};
  EXPECT_EQ(interaction_curve(fibers, unbounded, 0.0, alphas, {}).error().message(),
            "interaction capacity needs at least one fiber with a strain-limited law");
}

TEST(FiberEngine, RefusalsInOrder) {
  const std::vector<AmbientLaw> one{Ec3Bilinear{kE, kFy, std::nullopt}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(strain_plane_resultants({}, one, {}).error().message(), "fiber engine needs at least one fiber");
  // Law indices start at 0, so index 1 is the first one out of range with a single law. The NaN in
  // the plane shows that the fibres are checked before the plane.
  const std::vector<Fiber> bad_law{{0, 0, 1, 0}, {0, 0, 1, 1}};
  EXPECT_EQ(strain_plane_resultants(bad_law, one, {nan, 0, 0}).error().message(),
            "fiber 1 references law 1, but only 1 laws were supplied");
  const std::vector<Fiber> negative{{0, 0, -1e-9, 0}};
  EXPECT_EQ(strain_plane_resultants(negative, one, {}).error().message(), "fiber 0 has a negative area");
  const std::vector<Fiber> nonfinite{{0, 0, 1, 0}, {nan, 0, 1, 0}};
  EXPECT_EQ(strain_plane_resultants(nonfinite, one, {}).error().message(),
            "fiber 1 has a non-finite coordinate or area");
  const std::vector<Fiber> ok = rectangle(0.2, 0.4, 2, 2);
  EXPECT_EQ(strain_plane_resultants(ok, one, {0, nan, 0}).error().message(), "strain plane must be finite");
  // The options are {max_iterations, bracket_half_width0, bracket_half_width_max}, so the next
  // case fails because its largest bracket is smaller than its first.
  EXPECT_EQ(solve_axial_strain(ok, one, 0, 0, 0, {0, 1e-6, 1.0}).error().message(),
            "bad engine options: max_iterations must be >= 1");
  EXPECT_EQ(solve_axial_strain(ok, one, 0, 0, 0, {200, 1e-6, 1e-7}).error().message(),
            "bad engine options: bracket_half_width_max must be finite and >= bracket_half_width0");
  // Curvature and target are both NaN here: the curvature is reported first, and the target only
  // once the curvature is finite.
  EXPECT_EQ(solve_axial_strain(ok, one, nan, 0, nan, {}).error().message(), "curvature must be finite");
  EXPECT_EQ(solve_axial_strain(ok, one, 0, 0, nan, {}).error().message(), "n_target must be finite");
  SectionSolveOptions zero_iterations;
  zero_iterations.max_iterations = 0;
  EXPECT_EQ(solve_section_state(ok, one, {}, std::nullopt, zero_iterations).error().message(),
            "bad engine options: max_iterations must be >= 1");
  EXPECT_EQ(solve_section_state(ok, one, {nan, 0, 0}, std::nullopt, {}).error().message(), "targets must be finite");
  EXPECT_EQ(solve_section_state(ok, one, {}, StrainPlane{0, nan, 0}, {}).error().message(),
            "warm-start plane must be finite");
  // A strain-limited law is used so that the refusal for unbounded laws cannot be the one that
  // answers.
  const std::vector<AmbientLaw> bounded{Ec3Bilinear{kE, kFy, 0.01}};
  const std::vector<double> bad_alpha{0.0, nan};
  EXPECT_EQ(interaction_curve(ok, bounded, 0.0, bad_alpha, {}).error().message(), "alpha must be finite");
  // Beyond the capacity the section state cannot be reached.
  SectionSolveOptions few;
  // The section carries at most 0.08 · 4e8 = 3.2e7, far below the target of 1e12, so a small
  // iteration limit is enough to get the refusal.
  few.max_iterations = 5;
  EXPECT_EQ(solve_section_state(ok, bounded, {1e12, 0, 0}, std::nullopt, few).error().message(),
            "strain plane unreachable: the target resultants lie beyond the section's plastic capacity (every fiber at "
            "its law's stress limit cannot carry them)");
}

TEST(FiberLinalg, RelativeSingularity) {
  // With the other pivots equal to 1, this pair fixes the cutoff between 1e-15 and 1e-13.
  EXPECT_FALSE(lu3_factor({1, 0, 0, 0, 1, 0, 0, 0, 1e-15}).has_value());
  EXPECT_TRUE(lu3_factor({1, 0, 0, 0, 1, 0, 0, 0, 1e-13}).has_value());
  EXPECT_FALSE(lu3_factor({1, 2, 3, 0, 0, 0, 4, 5, 6}).has_value());
  // The leading entry is zero, so the factorisation must exchange rows and the solve must apply
  // the same exchange to the right-hand side: 2 and 3 change places.
  const auto swapped = lu3_factor({0, 1, 0, 1, 0, 0, 0, 0, 1});
  ASSERT_TRUE(swapped.has_value());
  EXPECT_EQ(lu3_solve(*swapped, {2, 3, 4}), (std::array<double, 3>{3, 2, 4}));
  // Diagonal 4 against neighbours of 1 makes the matrix well conditioned, which is why its product
  // with the inverse can be held to 1e-15.
  std::array<double, 36> a{};
  for (std::size_t i = 0; i < 6; ++i) {
    a[i * 6 + i] = 4.0;
    if (i + 1 < 6) a[i * 6 + i + 1] = a[(i + 1) * 6 + i] = 1.0;
  }
  const auto inv = *lu6_inverse(a);
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      double s = 0.0;
      for (std::size_t k = 0; k < 6; ++k) s += a[i * 6 + k] * inv[k * 6 + j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-15);
    }
  }
  EXPECT_FALSE(lu3_inverse({0, 0, 0, 0, 0, 0, 0, 0, 0}).has_value());
}

}  // namespace
