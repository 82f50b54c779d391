// The limit load extrapolated from the compliance of stable states: exact on a fold whose 1/c^2
// falls linearly, blind to a state that a load step left unmoved, and told apart from the branch
// that heads beyond a bifurcation.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "ksn/analysis/limit_point.hpp"

namespace ksn::analysis {
namespace {

using States = std::vector<std::pair<double, double>>;

/// A state of the fold lambda = 1 - s^2 with u = s: its compliance du/dlambda is 1 / (2 s).
std::pair<double, double> on_fold(double lambda) { return {lambda, 1.0 / (2.0 * std::sqrt(1.0 - lambda))}; }

TEST(LimitPoint, TheFoldsLimitIsExtrapolatedExactly) {
  const States stable{on_fold(0.5), on_fold(0.9)};
  ASSERT_TRUE(extrapolated_limit(stable).has_value());
  EXPECT_NEAR(*extrapolated_limit(stable), 1.0, 1e-12);
}

TEST(LimitPoint, AnUnmovedStateCountsAtItsStartsLoad) {
  // The state of 0.9 met again within the residual test at 0.95 and 0.99: the growth is that
  // from 0.5 to 0.9, not a flat compliance from 0.9 on.
  const States stable{on_fold(0.5), on_fold(0.9), {0.95, on_fold(0.9).second}, {0.99, on_fold(0.9).second}};
  ASSERT_TRUE(extrapolated_limit(stable).has_value());
  EXPECT_NEAR(*extrapolated_limit(stable), 1.0, 1e-12);
  EXPECT_TRUE(limit_point_at(stable, 1.0 + 1e-9, 0.0));
}

TEST(LimitPoint, ABracketIsALimitOnlyWhereTheExtrapolationLands) {
  struct Case {
    const char* what;
    States stable;
    double upper;
    double resolution;
    bool limit;
  };
  const std::vector<Case> cases{
      {"bracket at the fold", {on_fold(0.5), on_fold(0.999999)}, 1.0000001, 0.0, true},
      {"bracket far below the fold", {on_fold(0.5), on_fold(0.8)}, 0.81, 0.0, false},
      // A branch whose compliance heads for a limit 0.0074 beyond the bracket, as past a
      // bifurcation, from a state far below it and a state at it.
      {"bifurcation below a limit", {{0.8, 3472.0}, {1.0, 18412.0}}, 1.0000002, 1e-6, false},
      // A divergence 4e-8 short of the limit, with the last state 1e-8 below it: within the
      // caller's resolution only.
      {"divergence short of the limit, fine resolution", {on_fold(0.9999), on_fold(1.0 - 5e-8)}, 1.0 - 4e-8, 0.0,
       false},
      {"divergence short of the limit, coarse resolution", {on_fold(0.9999), on_fold(1.0 - 5e-8)}, 1.0 - 4e-8, 1e-6,
       true},
      {"compliance not growing", {{0.5, 4.0}, {0.9, 4.0}}, 0.91, 1.0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(limit_point_at(c.stable, c.upper, c.resolution), c.limit) << c.what;
}

}  // namespace
}  // namespace ksn::analysis
