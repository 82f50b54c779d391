// The arc-length trace: snap-through of a shallow truss against its exact law, the
// bifurcation of a perfect column, the step, cut, adaptation and root rules, and the set-up
// refusals with their texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "ksn/analysis/arc_length.hpp"
#include "ksn/text/format.hpp"
#include "path_following_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

/// The L2 norm of the difference of two points' displacements.
double distance(const ArcPoint& a, const ArcPoint& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.u_full.size(); ++i) s += std::pow(b.u_full[i] - a.u_full[i], 2);
  return std::sqrt(s);
}

/// sqrt(sum z_i^2) / L over the column's nodes: the displacement norm of the straight
/// column per unit tip shortening.
double column_norm_per_tip() {
  double s = 0.0;
  for (const model::Node& n : column(-1.0).nodes) s += n.pos.z * n.pos.z;
  return std::sqrt(s) / kColumnL;
}

ArcLengthOptions arc(double length, std::uint64_t steps) {
  ArcLengthOptions o;
  o.arc_length = length;
  o.max_steps = steps;
  return o;
}

TEST(ArcLength, ShallowTrussSnapsThroughItsLimitPoint) {
  ArcLengthOptions o = arc(0.002, 200);
  o.stop_disp_inf = 0.25;
  // Where the bars lie flat the load factor and the net nodal forces all pass through zero;
  // the residual's scale keeps the bars' own forces, so the default tolerance holds there.
  TangentFactor held;
  const auto trace = arc_length_trace(snap_truss(), o, held);
  ASSERT_TRUE(trace.has_value()) << trace.error().message();
  EXPECT_EQ(held.symbolic_analyses, 1u);
  const double p_lim = truss_limit_load();
  double largest = 0.0;
  for (const ArcPoint& p : trace->points) {
    // Every point lies on the exact law (w downward at the apex, DOF uz of node 3).
    const double w = -p.u_full[6 * 2 + 2];
    EXPECT_NEAR(p.lambda, truss_load(w), 1e-6 * p_lim);
    // Before the snap (beyond it the inverted truss stiffens without bound).
    if (w <= kTrussH) largest = std::max(largest, p.lambda);
  }
  EXPECT_NEAR(largest, p_lim, 1e-3 * p_lim);
  EXPECT_LE(largest, p_lim * (1.0 + 1e-12));
  ASSERT_EQ(trace->crossings.size(), 2u);
  const auto& pts = trace->points;
  const std::uint64_t up = trace->crossings[0];
  const std::uint64_t down = trace->crossings[1];
  EXPECT_EQ(pts[up - 1].n_neg, 0u);
  EXPECT_EQ(pts[up].n_neg, 1u);
  EXPECT_EQ(pts[down - 1].n_neg, 1u);
  EXPECT_EQ(pts[down].n_neg, 0u);
  // Lambda rises to the limit, falls through the snap and rises again.
  EXPECT_GT(pts[up - 1].lambda, pts[1].lambda);
  EXPECT_LT(pts[down].lambda, pts[up].lambda);
  EXPECT_LT(pts[down].lambda, 0.0);
  EXPECT_GT(pts.back().lambda, pts[down].lambda);
  EXPECT_EQ(trace->node_ids, (std::vector<model::Id>{1, 2, 3}));
}

TEST(ArcLength, PerfectColumnCrossesAtItsCriticalLoad) {
  const double p_cr = column_fe_critical_load();
  EXPECT_NEAR(p_cr, column_euler_load(), 5e-3 * column_euler_load());
  // About 20 steps to 1.5 P_cr: the tip shortens by P L / E A.
  const double ea = kCantileverE * 1e-2;
  const double arc_length = 1.5 * p_cr * kColumnL / ea * column_norm_per_tip() / 20.0;
  const auto trace = arc_length_trace(column(-1.0), arc(arc_length, 25));
  ASSERT_TRUE(trace.has_value()) << trace.error().message();
  ASSERT_EQ(trace->crossings.size(), 1u);
  const std::uint64_t i = trace->crossings[0];
  EXPECT_LE(trace->points[i - 1].lambda, p_cr);
  EXPECT_GE(trace->points[i].lambda, p_cr);
  EXPECT_EQ(trace->points[i].n_neg, 1u);
  for (const ArcPoint& p : trace->points) {
    for (std::size_t j = 0; j < p.u_full.size(); ++j) {
      if (j % 6 != 2) EXPECT_EQ(p.u_full[j], 0.0) << j;
    }
  }
}

TEST(ArcLength, StepsStopsAndFirstPoint) {
  const auto one = arc_length_trace(column(-1.0), arc(1e-4, 1));
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ(one->points.size(), 2u);
  EXPECT_EQ(one->points[0].lambda, 0.0);
  EXPECT_EQ(one->points[0].n_neg, 0u);
  for (double v : one->points[0].u_full) EXPECT_EQ(v, 0.0);

  EXPECT_EQ(arc_length_trace(column(-1.0), arc(1e-4, 6))->points.size(), 7u);
  ArcLengthOptions stop = arc(1e-4, 6);
  stop.stop_lambda = one->points[1].lambda;
  const auto stopped = arc_length_trace(column(-1.0), stop);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->points.size(), 2u);
  ArcLengthOptions by_disp = arc(1e-4, 6);
  // Three steps shorten the tip by more than 2.5 steps' worth.
  by_disp.stop_disp_inf = 2.5e-4 / column_norm_per_tip();
  EXPECT_EQ(arc_length_trace(column(-1.0), by_disp)->points.size(), 4u);
}

TEST(ArcLength, CutsHalveTheArcAndEasyStepsRestoreIt) {
  // Twisting a bar by steps of 1 rad, each end turning by half the twist: the second step
  // would reach 2 rad, and its half 1.5 rad, past the element's local-rotation guard, so it is
  // cut to 0.25; that easy step doubles the arc back to 0.5, and the third needs two cuts
  // (1.375 rad is the first twist under the guard).
  const auto trace = arc_length_trace(twisted_bar(1.0), arc(1.0, 3));
  ASSERT_TRUE(trace.has_value()) << trace.error().message();
  ASSERT_EQ(trace->points.size(), 4u);
  EXPECT_NEAR(distance(trace->points[0], trace->points[1]), 1.0, 1e-12);
  EXPECT_NEAR(distance(trace->points[1], trace->points[2]), 0.25, 1e-12);
  EXPECT_NEAR(distance(trace->points[2], trace->points[3]), 0.125, 1e-12);
  EXPECT_EQ(trace->total_cuts, 4u);
  EXPECT_EQ(trace->end, ArcEnd::MaxSteps);
  // On the twisted bar the torque is exactly the twist.
  EXPECT_NEAR(trace->points[2].lambda, 1.25, 1e-9);
}

TEST(ArcLength, ATraceThatNoLongerAdvancesEndsForLackOfProgress) {
  // The twisted bar creeps towards the local-rotation guard with ever shorter steps: the fifth
  // point is reached with an arc below 1 / 2^6, which ends the trace with its reason instead of
  // the rest of the 60 steps.
  ArcLengthOptions o = arc(1.0, 60);
  o.max_cuts = 6;
  const auto trace = arc_length_trace(twisted_bar(1.0), o);
  ASSERT_TRUE(trace.has_value()) << trace.error().message();
  EXPECT_EQ(trace->end, ArcEnd::NoProgress);
  ASSERT_EQ(trace->points.size(), 6u);
  EXPECT_LT(distance(trace->points[4], trace->points[5]), 1.0 / 64.0);
  EXPECT_EQ(trace->total_cuts, 10u);
}

TEST(ArcLength, AdaptationGrowsTheArcUpToFourTimes) {
  // The straight column converges without a correction: f = min(2, sqrt(desired)).
  ArcLengthOptions o = arc(1e-5, 6);
  o.desired_iterations = 2;
  const auto trace = arc_length_trace(column(-1.0), o);
  ASSERT_TRUE(trace.has_value());
  const double expected[] = {1e-5, std::sqrt(2.0) * 1e-5, 2e-5, std::sqrt(8.0) * 1e-5, 4e-5, 4e-5};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(distance(trace->points[i], trace->points[i + 1]), expected[i], 1e-12) << i;
  }
}

TEST(ArcLength, AdaptationKeepsTheArcAboveASixteenth) {
  // The twisted bar's path is straight, so every predictor lands on it without a correction
  // (f = 1): the fourth step ends cut to 1/64 (1.5, 1.4375 and 1.40625 rad are over the
  // guard), which adaptation lifts to 1/16; the fifth then needs three cuts (1.453125,
  // 1.421875 and 1.40625 rad) to reach 1/128, where without the lift it would need one.
  ArcLengthOptions o = arc(1.0, 5);
  o.desired_iterations = 1;
  const auto trace = arc_length_trace(twisted_bar(1.0), o);
  ASSERT_TRUE(trace.has_value()) << trace.error().message();
  ASSERT_EQ(trace->points.size(), 6u);
  EXPECT_NEAR(distance(trace->points[2], trace->points[3]), 0.125, 1e-12);
  EXPECT_NEAR(distance(trace->points[3], trace->points[4]), 0.015625, 1e-12);
  EXPECT_NEAR(distance(trace->points[4], trace->points[5]), 0.0078125, 1e-12);
  EXPECT_EQ(trace->total_cuts, 9u);
  EXPECT_EQ(trace->total_iterations, 0u);
}

TEST(ArcLength, NoCutsTurnTheFirstFailureIntoStepFailed) {
  ArcLengthOptions o = arc(2.0, 5);
  o.max_cuts = 0;
  const auto r = arc_length_trace(twisted_bar(1.0), o);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "arc-length trace: step 1 failed after 0 cuts (last attempt: Delta l = 2.000e0, 0 "
            "iterations, residual inf > tol 0.000e0); 1 converged points retained");
  const auto& failed = std::get<ArcLengthError::StepFailed>(r.error().value);
  EXPECT_EQ(failed.trace.points.size(), 1u);

  const ArcLengthError shown(ArcLengthError::StepFailed{ArcTrace{}, 4, 8, 0.125, 20, 3.5e-3, 1e-10});
  EXPECT_EQ(shown.message(),
            "arc-length trace: step 4 failed after 8 cuts (last attempt: Delta l = 1.250e-1, 20 "
            "iterations, residual 3.500e-3 > tol 1.000e-10); 0 converged points retained");
}

TEST(ArcLength, FailedAttemptsCountTheirCorrections) {
  // One correction is allowed; a large first step of a bending cantilever needs more, so the
  // attempt fails after it and that correction is counted.
  ArcLengthOptions o = arc(3.0, 5);
  o.max_iterations = 1;
  o.max_cuts = 0;
  model::Nodal tip_force{};
  tip_force.fz = -1.0;
  const auto r = arc_length_trace(cantilever(10, 10.0, tip_force), o);
  ASSERT_FALSE(r.has_value());
  const auto& failed = std::get<ArcLengthError::StepFailed>(r.error().value);
  EXPECT_EQ(failed.iterations, 1u);
  EXPECT_EQ(failed.trace.total_iterations, 1u);
  EXPECT_GT(failed.residual, failed.tol);
}

TEST(ArcLength, RootChoice) {
  struct Row {
    double d1, d2, g1, g2, b, c, expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Row rows[] = {
      {1.0, 2.0, 5.0, 3.0, 1.0, 1.0, 1.0},   // larger projection
      {1.0, 2.0, 3.0, 5.0, 1.0, 1.0, 2.0},
      {1.0, 3.0, 4.0, 4.0, -1.0, 2.5, 3.0},  // tie: -c/b = 2.5 is nearer 3
      {1.0, 3.0, 4.0, 4.0, -1.0, 2.0, 1.0},  // tie on the distance too: the first
      {-1.0, 2.0, nan, 1.0, 0.0, 7.0, -1.0},  // NaN: b = 0 gives 0, nearer -1
  };
  for (const Row& r : rows) {
    EXPECT_EQ(choose_constraint_root(r.d1, r.d2, r.g1, r.g2, r.b, r.c), r.expected);
  }
}

TEST(ArcLength, SetUpRefusalsInOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    std::function<void(ArcLengthOptions&)> change;
    const char* reason;
  };
  const Row rows[] = {
      {[&](ArcLengthOptions& o) { o.arc_length = inf; o.max_steps = 0; }, "arc_length must be finite and > 0"},
      {[](ArcLengthOptions& o) { o.max_steps = 0; o.max_iterations = 0; }, "max_steps must be >= 1"},
      {[](ArcLengthOptions& o) { o.max_iterations = 0; }, "max_iterations must be >= 1"},
      {[](ArcLengthOptions& o) { o.tol_rel = -0.0; }, "tol_rel must be finite, > 0 and < 1"},
      {[&](ArcLengthOptions& o) { o.tol_abs = nan; }, "tol_abs must be finite and >= 0"},
      {[&](ArcLengthOptions& o) { o.stop_lambda = nan; }, "stop_lambda must be > 0 (or +inf)"},
      {[](ArcLengthOptions& o) { o.stop_disp_inf = 0.0; }, "stop_disp_inf must be > 0 (or +inf)"},
  };
  for (const Row& row : rows) {
    ArcLengthOptions o = arc(1.0, 3);
    row.change(o);
    EXPECT_EQ(arc_length_trace(snap_truss(), o).error().message(),
              std::string("bad arc-length options: ") + row.reason);
  }
  ArcLengthOptions accepted = arc(1e-3, 1);
  accepted.tol_abs = -0.0;
  accepted.max_cuts = 0;
  EXPECT_TRUE(arc_length_trace(snap_truss(), accepted).has_value());

  model::Model two_cases = snap_truss();
  two_cases.load_cases.push_back({2, std::nullopt, {}});
  EXPECT_EQ(arc_length_trace(two_cases, arc(1.0, 1)).error().message(),
            "arc-length trace (corot surface): co-rotational analysis is nonlinear: exactly one "
            "load case is required (got 2; no superposition)");
  EXPECT_EQ(arc_length_trace(snap_truss(0.0), arc(1.0, 1)).error().message(),
            "arc-length trace: the load case assembles to a zero free-DOF vector — there is no "
            "load direction to scale");
  // A NaN load is a direction: it passes the zero-load test (and fails later).
  const auto nan_trace = arc_length_trace(snap_truss(nan), arc(1.0, 1));
  EXPECT_TRUE(nan_trace.has_value() ||
              !std::holds_alternative<ArcLengthError::ZeroLoad>(nan_trace.error().value));
  // The apex free along Y meets only released bending: an exactly zero pivot.
  model::Model loose = snap_truss();
  loose.supports[2].blocked[1] = false;
  EXPECT_EQ(arc_length_trace(loose, arc(1.0, 1)).error().message(),
            "arc-length trace: the tangent at zero load is not positive-definite (0 negative "
            "pivots) — path-following needs a stable start");
  EXPECT_EQ(ArcLengthError(ArcLengthError::NotPositiveDefinite{2}).message(),
            "arc-length trace: the tangent at zero load is not positive-definite (2 negative "
            "pivots) — path-following needs a stable start");
}

}  // namespace
}  // namespace ksn::analysis
