// LM3 and composed convoys: the accompanying-load closed forms on the midspan-moment line, the
// two sweeps against each other, thread independence, refusal order, and convoy lowering.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "influence_fixture.hpp"
#include "ksn/analysis/convoy.hpp"
#include "ksn/analysis/lm3.hpp"
#include "ksn/analysis/special_vehicles.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

ScanSteps steps(std::uint64_t n = 1000) { return ScanSteps::of(n).value(); }
double magnitude(const Extreme& e) { return std::max(std::fabs(e.first), std::fabs(e.second)); }

TEST(Lm3, AccompanyingLoadClosedForms) {
  const InfluenceLine l = midspan_moment_line();
  const PatternAxle axle[] = {{0.0, 100.0}};
  // Both values fit a simple span of 10 with midspan ordinate 2.5 and area 12.5: 100 x 2.5 + 10 x
  // 12.5 = 375. A gap of 2.0 takes the lane load off 1.0 either side of the axle, an area of 4.5,
  // which leaves 250 + 10 x 8 = 330.
  EXPECT_NEAR(magnitude(il_lm3_with_lm1_extreme(l, axle, 0.0, 10.0, steps())), 375.0, 1e-9);
  EXPECT_NEAR(magnitude(il_lm3_with_lm1_extreme(l, axle, 2.0, 10.0, steps())), 330.0, 1e-9);
  // The offsets are unsorted and one is negative, so the two sweeps must also agree for a vehicle
  // whose first listed axle is neither its front nor its rear.
  const PatternAxle tandem[] = {{0.0, 120.0}, {1.3, 80.0}, {-0.7, 50.0}};
  const ConvoyPattern vehicle{{tandem[0], tandem[1], tandem[2]}, {}};
  const Extreme fast = il_lm3_with_lm1_extreme(l, tandem, 1.5, 7.0, steps(777));
  const Extreme slow = vehicle_lane_extreme(l, vehicle, 1.5, 7.0, steps(777));
  EXPECT_NEAR(fast.first, slow.first, 1e-9);
  EXPECT_NEAR(fast.second, slow.second, 1e-9);
  // Without axles the result is exactly zero although the lane load is 10: the accompanying load
  // does not count on its own.
  EXPECT_EQ(vehicle_lane_extreme(l, ConvoyPattern{}, 1.0, 10.0, steps()), Extreme(0.0, 0.0));
  EXPECT_EQ(il_lm3_with_lm1_extreme(l, {}, 1.0, 10.0, steps()), Extreme(0.0, 0.0));
}

TEST(Lm3, SweepBitIdenticalAcrossThreadCounts) {
  const InfluenceLine l = midspan_moment_line();
  const PatternAxle axles[] = {{0.0, 235.44}, {1.65, 235.44}, {3.68, 235.44}, {5.33, 235.44}};
  const auto one = pool::with_threads(1, [&] { return il_lm3_with_lm1_extreme(l, axles, 2.0, 10.8, steps(100000)); });
  const auto all = il_lm3_with_lm1_extreme(l, axles, 2.0, 10.8, steps(100000));
  // Comparing bytes also tells 0.0 from -0.0, which == would not.
  EXPECT_EQ(std::memcmp(&one, &all, sizeof one), 0);
}

TEST(Lm3, RefusalOrderAndFrequentLanes) {
  const InfluenceLine l = midspan_moment_line();
  const Carriageway c = Carriageway::create({}, 10.5, BridgeClass::Premiere).value();
  const ConvoyPattern vs = special_vehicle_load_pattern(SpecialVehicle::VS_48_GRUE);
  EXPECT_EQ(vs.axles[0].load, 24.0 * 9.81);
  const auto refusal = [&](std::vector<std::size_t> lanes) {
    return lm3_placement(l, c, vs, lanes, TrafficClass::C1, 0.0, std::nullopt, steps()).error().message();
  };
  EXPECT_TRUE(refusal({}).starts_with("traffic load system 'EN 1991-2 LM3' has no bundled primary data"));
  // The lane count is the highest index plus one, so index 3 asks for 4 lanes where floor(10.5 /
  // 3) = 3 exist.
  EXPECT_EQ(refusal({3}),
            "lane count 4 contradicts Fascicule 61 Titre II Art. 2.2: a chargeable width of 10.5 m yields 3 lane(s) "
            "(n = floor(width/3), with 5..6 m -> 2); the count is derived, not chosen");
  EXPECT_TRUE(refusal({0, 5}).starts_with("lane count 6 contradicts"));
  EXPECT_TRUE(refusal({0, 1}).starts_with("EN 1991-2 LM3 was given 2 designated VS lanes"));
  // The lanes' checks come before the vehicle's own.
  EXPECT_TRUE(lm3_placement(l, c, ConvoyPattern{}, std::vector<std::size_t>{3}, TrafficClass::C1, 0.0, std::nullopt,
                            steps())
                  .error()
                  .message()
                  .starts_with("lane count 4 contradicts"));
  EXPECT_TRUE(lm3_placement(l, c, ConvoyPattern{}, std::vector<std::size_t>{0}, TrafficClass::C1, 0.0, std::nullopt,
                            steps())
                  .error()
                  .message()
                  .starts_with("LM3 special vehicle has no loaded axle"));

  const Lm3Placement p = lm3_placement(l, c, vs, std::vector<std::size_t>{0}, TrafficClass::C1, 0.0, std::nullopt,
                                       steps())
                             .value();
  EXPECT_EQ(p.per_lane[0], p.vehicle_term);
  // The expected lane load is 0.4 x 3.5 x 9.0 = 12.6. The grouping of the factors matters, since
  // the next comparison is exact and another order of products may round differently.
  const Extreme vehicle = vehicle_lane_extreme(l, vs, 0.0, 0.4 * (3.5 * ((1.0 * 9.0) * 1.0)), steps());
  EXPECT_EQ(p.vehicle_term, vehicle);
  // With zero factors on the other two lanes the total has to be the vehicle term alone, while the
  // per-lane terms stay as they were: the factors enter only when the lanes are combined.
  const std::vector<double> only_first{1.0, 0.0, 0.0};
  const Lm3Placement alone = lm3_placement(l, c, vs, std::vector<std::size_t>{0}, TrafficClass::C1, 0.0, only_first,
                                           steps())
                                 .value();
  EXPECT_EQ(magnitude({alone.max, alone.min}), magnitude(alone.vehicle_term));
  EXPECT_EQ(alone.per_lane, p.per_lane);
}

TEST(Convoy, LoweringRepeatsAndEmptyConvoys) {
  // The third axle has no wheels, so lowering leaves two of the three. The second lands at 10.0 +
  // 4.5 = 14.5 and carries 6 + 6 = 12.
  Vehicle v{"truck", {{{{-1.0, 3.0}, {1.0, 3.0}}, 0.0}, {{{-1.0, 6.0}, {1.0, 6.0}}, 4.5}, {{}, 9.0}}};
  const ConvoyPattern p = convoy_to_pattern({{10.0, v}}).value();
  ASSERT_EQ(p.axles.size(), 2u);
  EXPECT_EQ(p.axles[1].offset, 14.5);
  EXPECT_EQ(p.axles[1].load, 12.0);
  // An axle without wheels weighs -0.0, which == cannot tell from 0.0, hence the sign bit.
  EXPECT_TRUE(std::signbit(v.axles[2].load()));
  const ConvoyEntries three = convoy_repeated(v, 15.0, 3);
  EXPECT_EQ(convoy_to_pattern(three).value().axles[5].offset, 30.0 + 4.5);
  const char* empty =
      "convoy lowered to a pattern with no load (no vehicles, or vehicles with no wheels): an empty convoy would "
      "silently return a zero effect (diagnostics, not silence)";
  EXPECT_EQ(convoy_to_pattern({}).error().message(), empty);
  // The wheels sum to 5 - 5 = 0, so this convoy counts as empty too.
  const Vehicle cancelling{"", {{{{0.0, 5.0}, {0.0, -5.0}}, 0.0}}};
  EXPECT_EQ(convoy_to_pattern({{0.0, cancelling}}).error().message(), empty);
  // NaN is not equal to zero, so lowering keeps this axle instead of reporting an empty convoy.
  const Vehicle nan{"", {{{{0.0, std::nan("")}}, 0.0}}};
  EXPECT_TRUE(convoy_to_pattern({{0.0, nan}}));
}

TEST(SpecialVehicles, TotalsAndBcFile) {
  const double totals[] = {94, 120, 245, 250, 250, 350, 400, 376, 96};
  for (std::size_t i = 0; i < kSpecialVehicleCount; ++i) {
    EXPECT_EQ(special_vehicle_total_weight(static_cast<SpecialVehicle>(i)), totals[i]) << i;
  }
  // A spacing below 10.5, or NaN, becomes 10.5. Index 3 is the first axle of the second truck; at
  // a spacing of 12.0 that truck's third axle stands at 12.0 + 6.0 = 18.0.
  for (double d : {8.0, std::nan(""), 10.5}) EXPECT_EQ(bc_two_truck_file(d).axles[3].offset, 10.5) << d;
  EXPECT_EQ(bc_two_truck_file(12.0).axles[5].offset, 18.0);
}

}  // namespace
}  // namespace ksn::analysis
