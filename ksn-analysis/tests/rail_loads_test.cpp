// Rail load models: LM71 closed form on the midspan-moment line, the dynamic-factor caps below
// the determinant length where the formula changes sign, and the nearest chart row.
#include <gtest/gtest.h>

#include <cmath>

#include "influence_fixture.hpp"
#include "ksn/analysis/rail_loads.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

TEST(RailLoads, Lm71ClosedFormAndAlphaList) {
  const InfluenceLine l = midspan_moment_line();
  const Extreme e = lm71_extreme(l, 1.0, ScanSteps::of(148).value()).value();
  EXPECT_NEAR(std::max(std::fabs(e.first), std::fabs(e.second)), 250 * 6.8 + 80 * 1.94, 1e-9);
  // The relieving side takes no axle and no area of a one-signed line.
  EXPECT_TRUE(e.first == 0.0 || e.second == 0.0);
  for (double alpha : {0.8, 1.05, std::nan("")}) EXPECT_FALSE(lm71_convoy_pattern(alpha, 10.0)) << alpha;
  EXPECT_EQ(lm71_convoy_pattern(1.0, 0.0).error().message(), "length must be > 0 (got 0)");
}

TEST(RailLoads, DynamicFactorsKeepTheirCapsForTinyLengths) {
  struct Row {
    double l_phi;
    double phi2;
    double phi3;
  };
  const Row rows[] = {{4.0, 1.44 / 1.8 + 0.82, 2.16 / 1.8 + 0.73}, {1.0, 1.67, 2.0}, {0.04, 1.67, 2.0},
                      {0.01, 1.67, 2.0},  {5e-324, 1.67, 2.0},   {100.0, 1.0, 1.0}};
  for (const Row& r : rows) {
    EXPECT_EQ(rail_dynamic_factor(r.l_phi, Maintenance::Careful).value(), r.phi2) << r.l_phi;
    EXPECT_EQ(rail_dynamic_factor(r.l_phi, Maintenance::Standard).value(), r.phi3) << r.l_phi;
  }
  EXPECT_FALSE(rail_dynamic_factor(-0.0, Maintenance::Careful));
}

TEST(RailLoads, HslmBNearestRowKeepsTheLowerSpanOnATie) {
  EXPECT_EQ(hslm_b_chart_row(4.575).value(), std::make_pair(std::size_t{15}, 3.5));
  EXPECT_EQ(hslm_b_chart_row(2.74).value(), std::make_pair(std::size_t{15}, 3.0));
  EXPECT_FALSE(hslm_b_chart_row(7.0));
  EXPECT_FALSE(hslm_b_chart_row(std::nan("")));
}

}  // namespace
}  // namespace ksn::analysis
