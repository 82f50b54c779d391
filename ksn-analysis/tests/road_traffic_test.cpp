// Road traffic: lane division, notional lanes, LM1 lane loads, lane modes on hand-made and
// computed extremes, the notional-lane placement, best assignment and degressivity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "influence_fixture.hpp"
#include "ksn/analysis/carriageway.hpp"
#include "ksn/analysis/degressivity.hpp"
#include "ksn/analysis/en_placement.hpp"
#include "ksn/analysis/lane_assignment.hpp"
#include "ksn/analysis/lm1_loads.hpp"
#include "ksn/analysis/placement.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::nan("");

ScanSteps steps(std::uint64_t n = 1000) { return ScanSteps::of(n).value(); }

Carriageway carriageway(double width, BridgeClass c = BridgeClass::Premiere) {
  return Carriageway::create({10, 11}, width, c).value();
}

TEST(Carriageway, LaneDivision) {
  struct Row {
    double width;
    std::size_t lanes;
    double lane_width;
    double first_centre;
  };
  const Row rows[] = {{4.9, 1, 4.9, 0.0},  {5.0, 2, 2.5, -1.25},        {5.99, 2, 2.995, -1.4975},
                      {6.0, 2, 3.0, -1.5}, {9.0, 3, 3.0, -3.0},          {9.5, 3, 9.5 / 3, -9.5 / 3},
                      {2.9, 0, 0.0, 0.0},  {5.5e-324, 0, 0.0, 0.0}};
  for (const Row& r : rows) {
    const Carriageway c = carriageway(r.width);
    ASSERT_EQ(c.lanes.size(), r.lanes) << r.width;
    EXPECT_EQ(c.carried_bars, (std::vector<std::int64_t>{10, 11}));
    for (const Lane& l : c.lanes) EXPECT_EQ(l.width, r.lane_width) << r.width;
    if (r.lanes > 0) {
      EXPECT_DOUBLE_EQ(c.lanes.front().centre, r.first_centre) << r.width;
      EXPECT_DOUBLE_EQ(c.lanes.back().centre, -r.first_centre) << r.width;
    }
  }
  const std::pair<double, const char*> refused[] = {{0.0, "0"}, {-1.0, "-1"}, {kInf, "inf"}, {kNan, "NaN"}};
  for (const auto& [w, shown] : refused) {
    EXPECT_EQ(Carriageway::create({}, w, BridgeClass::Premiere).error().message(),
              std::string("carriageway chargeable width = ") + shown +
                  " m must be finite and > 0 (Fascicule 61 Titre II Art. 2.1)");
  }
  EXPECT_TRUE(carriageway(9.0).check_lane_count(3));
  EXPECT_EQ(carriageway(9.0).check_lane_count(2).error().message(),
            "lane count 2 contradicts Fascicule 61 Titre II Art. 2.2: a chargeable width of 9 m yields 3 lane(s) "
            "(n = floor(width/3), with 5..6 m -> 2); the count is derived, not chosen");
  EXPECT_TRUE(Carriageway::create({}, 48.0, BridgeClass::Premiere));
  EXPECT_EQ(Carriageway::create({}, 1e300, BridgeClass::Premiere).error().message(),
            "18446744073709551615 lanes exceed the limit of 16 lanes per carriageway (the lane-assignment search "
            "holds lanes x 2^lanes entries)");
  EXPECT_FALSE(Carriageway::create({}, 51.0, BridgeClass::Premiere));
}

TEST(Carriageway, NotionalLanes) {
  struct Row {
    double width;
    std::size_t lanes;
    double lane_width;
    double residual;
  };
  const Row rows[] = {{3.0, 1, 3.0, 0.0}, {5.39, 1, 3.0, 2.39}, {5.4, 2, 2.7, 0.0},
                      {5.9, 2, 2.95, 0.0}, {6.0, 2, 3.0, 0.0},  {10.5, 3, 3.0, 1.5}, {5.2, 1, 3.0, 2.2}};
  for (const Row& r : rows) {
    const NotionalLanes n = NotionalLanes::create(r.width).value();
    EXPECT_EQ(n.roulable_width, r.width);
    EXPECT_EQ(n.n_lanes, r.lanes) << r.width;
    EXPECT_EQ(n.lane_width, r.lane_width) << r.width;
    EXPECT_NEAR(n.residual_width, r.residual, 1e-12) << r.width;
  }
  EXPECT_EQ(carriageway(5.2).lanes.size(), 2u);
  const char* text =
      "EN 1991-2 carriageway roulable width = 2.99 m is below the smallest notional lane (3 m): outside the EC1-2 "
      "Table 4.1 / Setra Tableau 1-1 domain (a road carriageway is >= 3 m)";
  EXPECT_EQ(NotionalLanes::create(2.99).error().message(), text);
  EXPECT_FALSE(NotionalLanes::create(kNan));
  EXPECT_FALSE(NotionalLanes::create(kInf));
}

std::vector<LaneLoad> class_loads(TrafficClass c, std::vector<double> widths, double w) {
  return lm1_lane_loads_for_class(c, widths, w).value();
}

TEST(Lm1Loads, ClassFactorsAndTandems) {
  const auto c1 = class_loads(TrafficClass::C1, {3.0, 3.0, 3.0, 3.0}, 12.0);
  const double tandems1[] = {300.0, 200.0, 100.0};
  const double udl1[] = {27.0, 9.0, 9.0, 9.0};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(c1[k].udl, udl1[k]) << k;
    if (k < 3) {
      ASSERT_EQ(c1[k].axles.size(), 2u);
      EXPECT_EQ(c1[k].axles[0].load, tandems1[k]);
      EXPECT_EQ(c1[k].axles[1].offset, 1.2);
    } else {
      EXPECT_TRUE(c1[k].axles.empty());
    }
    EXPECT_TRUE(c1[k].segments.empty());
  }
  const auto c2 = class_loads(TrafficClass::C2, {3.0, 3.0, 3.0}, 9.0);
  const double tandems2[] = {270.0, 160.0, 80.0};
  const double udl2[] = {18.9, 7.5, 7.5};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(c2[k].axles[0].load, tandems2[k]);
    EXPECT_DOUBLE_EQ(c2[k].udl, udl2[k]);
  }
  const auto c4 = class_loads(TrafficClass::C4, {3.0, 3.0, 3.0}, 10.5);
  const double wq = (3.0 / 10.5) * 3.0;
  EXPECT_EQ(c4[0].udl, 3.0 * ((0.58 * 9.0) * wq));
  EXPECT_EQ(c4[1].udl, 3.0 * (wq * (2.09 * 2.5)));
  EXPECT_EQ(class_loads(TrafficClass::C4, {3.0}, 0.0)[0].udl, 3.0 * ((0.58 * 9.0) * 1.0));
  EXPECT_TRUE(class_loads(TrafficClass::C1, {}, 9.0).empty());

  const char* not_held =
      "traffic load system 'EN 1991-2 LM1 class 3' has no bundled primary data; supply it explicitly per the legacy "
      "reference lists class-3 alpha factors only as 'per the legacy .par file' (not in the held primary source); "
      "supply alpha_Q/alpha_q/beta explicitly via EurocodeAlpha, or from Python via lm1_lane_loads_from_alphas (no "
      "numbers from memory)";
  EXPECT_EQ(EurocodeAlpha::of_class(TrafficClass::C3).error().message(), not_held);
  EXPECT_EQ(lm1_lane_loads_for_class(TrafficClass::C3, std::vector<double>{3.0}, 3.0).error().message(), not_held);
  EXPECT_EQ(en_notional_lane_loads(NotionalLanes::create(9.0).value(), TrafficClass::C3).error().message(), not_held);
  EXPECT_EQ(degressivity_weight_vector({DegressivityScheme::EnClass{TrafficClass::C3}}, 2).error().message(), not_held);
  EXPECT_EQ(parse_traffic_class(7).error().message(),
            "EN 1991-2 traffic class must be 1, 2, 3 (EN/Setra) or 4, 5, 6 (tonnage class 19t/12t/3.5t) (got 7); the "
            "class is required - no default");
  EXPECT_FALSE(parse_traffic_class(0));
  EXPECT_EQ(parse_traffic_class(3).value(), TrafficClass::C3);

  const EnLm1Loads en = en_notional_lane_loads(NotionalLanes::create(10.5).value(), TrafficClass::C1).value();
  EXPECT_EQ(en.lanes.size(), 3u);
  EXPECT_EQ(en.residual.udl, (1.2 * 2.5) * 1.5);
  EXPECT_EQ(en_notional_lane_loads(NotionalLanes::create(9.0).value(), TrafficClass::C1).value().residual.udl, 0.0);
}

double magnitude(const Extreme& e) { return std::max(std::fabs(e.first), std::fabs(e.second)); }

TEST(Placement, Lm1OnTheMidspanMomentLine) {
  const InfluenceLine l = midspan_moment_line();
  const Carriageway c = carriageway(9.0);
  std::vector<double> widths;
  for (const Lane& lane : c.lanes) widths.push_back(lane.width);
  const auto loads = class_loads(TrafficClass::C1, widths, c.chargeable_width);
  const double expected[] = {1657.5, 992.5, 552.5};
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(magnitude(lane_load_extreme(loads[k], l, steps())), expected[k], 1e-9);
  const GoverningPlacement g = placement_per_lane(l, c, loads, std::nullopt, steps()).value();
  EXPECT_NEAR(magnitude({g.max, g.min}), 3202.5, 1e-9);
  EXPECT_EQ(g.lane_weights, std::vector<double>(3, 1.0));

  const EnLm1Placement en =
      lm1_en_placement(l, NotionalLanes::create(10.5).value(), TrafficClass::C1, std::nullopt, steps()).value();
  EXPECT_NEAR(magnitude({en.max, en.min}), 3258.75, 1e-9);
  const bool sagging = en.max > -en.min;
  EXPECT_EQ(sagging ? en.max_numbering : en.min_numbering, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_NEAR(magnitude(en.residual), 4.5 * 12.5, 1e-9);
  const std::vector<double> two{1.0, 1.0};
  EXPECT_EQ(lm1_en_placement(l, NotionalLanes::create(10.5).value(), TrafficClass::C3, two, steps()).error().message(),
            "transverse weight vector has 2 entries but the carriageway has 3 lane(s)");
}

TEST(Placement, LaneModesOnHandMadeExtremes) {
  const std::vector<Extreme> pair{{10.0, 0.0}, {20.0, 0.0}};
  const std::vector<double> w{1.0, 0.5};
  EXPECT_EQ(place_extremes(pair, LaneMode::ConvoyFileCumul, w).value().max, 20.0);
  EXPECT_EQ(place_extremes(pair, LaneMode::ConvoyFileNumbering, w).value().max, 25.0);
  const GoverningPlacement lon = place_extremes(pair, LaneMode::ConvoyLongitudinal, w).value();
  EXPECT_EQ(lon.max, 20.0);
  EXPECT_EQ(lon.lane_weights, std::vector<double>(2, 1.0));
  const GoverningPlacement flip = place_extremes({{5.0, -3.0}}, LaneMode::ConvoyFileCumul, {-1.0}).value();
  EXPECT_EQ(flip.max, 3.0);
  EXPECT_EQ(flip.min, -5.0);
  const GoverningPlacement relieving = place_extremes({{-2.0, -4.0}}, LaneMode::ConvoyFileNumbering, {1.0}).value();
  EXPECT_EQ(relieving.max, 0.0);
  EXPECT_EQ(place_extremes({{-2.0, -4.0}}, LaneMode::ConvoyLongitudinal, {1.0}).value().max, 0.0);
}

TEST(Placement, RefusalOrderAndFrontAbreast) {
  const InfluenceLine l = line_of({0.0, 10.0}, {1.0, 1.0});
  const Carriageway three = carriageway(9.0);
  const std::vector<LaneLoad> two_loads(2);
  const std::vector<LaneLoad> three_loads(3);
  const std::vector<double> two_weights{1.0, 1.0};
  const char* count = "transverse weight vector has 2 entries but the carriageway has 3 lane(s)";
  for (LaneMode m : {LaneMode::ConvoyDamier, LaneMode::ConvoyLongitudinal, LaneMode::ConvoyFileCumul}) {
    EXPECT_EQ(worst_placement_by_lane_mode(l, three, two_loads, m, std::nullopt, steps()).error().message(), count);
  }
  EXPECT_EQ(worst_placement_by_lane_mode(l, three, three_loads, LaneMode::ConvoyDamier, two_weights, steps())
                .error()
                .message(),
            count);
  EXPECT_EQ(
      worst_placement_by_lane_mode(l, three, three_loads, LaneMode::ConvoyDamier, std::nullopt, steps()).error().message(),
      "lane mode 'ConvoyDamier' needs a genuine 2-D transverse load path (chargement en damier, GRILL/SPATIALE torsion "
      "study (legacy reference)) that the v1 longitudinal-IL + supplied-transverse-weight substrate cannot place; "
      "drive a 2-D InfluenceSurface directly (diagnostics, not silence)");
  EXPECT_TRUE(worst_placement_by_lane_mode(l, three, three_loads, LaneMode::DistributedLongitudinal, two_weights,
                                           steps()));
  for (LaneMode m : {LaneMode::ConvoyFileCumul, LaneMode::ConvoyFileNumbering, LaneMode::ConvoyFrontAbreast}) {
    EXPECT_EQ(worst_placement_by_lane_mode(l, three, three_loads, m, two_weights, steps()).error().message(), count);
  }
  // Two coincident axles of 100 x 1.0 and 100 x 0.5 move together like one of 150.
  const Carriageway pair = carriageway(6.0);
  const std::vector<LaneLoad> axle_lanes{{{{0.0, 100.0}}, {}, 2.0}, {{{0.0, 100.0}}, {}, 2.0}};
  const std::vector<double> w{1.0, 0.5};
  const GoverningPlacement abreast =
      worst_placement_by_lane_mode(l, pair, axle_lanes, LaneMode::ConvoyFrontAbreast, w, steps(10)).value();
  EXPECT_DOUBLE_EQ(abreast.max, 150.0 + 10.0 * 3.0);
  EXPECT_EQ(abreast.per_lane[1], Extreme(120.0, 100.0));
  // A carriageway without a lane is refused in every mode, before the lane-load count.
  const Carriageway none = carriageway(2.9);
  for (LaneMode m : {LaneMode::ConvoyFileNumbering, LaneMode::ConvoyLongitudinal, LaneMode::ConvoyDamier}) {
    EXPECT_EQ(worst_placement_by_lane_mode(l, none, two_loads, m, std::nullopt, steps()).error().message(),
              "carriageway chargeable width = 2.9 m holds no traffic lane (lanes are 3 m wide: n = floor(width/3), "
              "with 5..6 m -> 2), so no traffic can be placed on it");
  }
}

TEST(LaneAssignment, TiesNanAndZeros) {
  const std::vector<std::vector<double>> zeros(3, std::vector<double>(3, 0.0));
  const LaneAssignment z = best_lane_assignment(zeros, 3, 3, true).value();
  EXPECT_EQ(z.value, 0.0);
  EXPECT_EQ(z.positions, std::vector<std::optional<std::size_t>>(3));
  const std::vector<std::vector<double>> tie{{1.0, 1.0}};
  EXPECT_EQ(best_lane_assignment(tie, 1, 2, true).value().positions[0], std::optional<std::size_t>(0));
  const std::vector<std::vector<double>> nan{{kNan, 2.0}, {-1.0, -1.0}, {3.0, kNan}};
  const LaneAssignment a = best_lane_assignment(nan, 3, 2, true).value();
  EXPECT_EQ(a.value, 5.0);
  EXPECT_EQ(a.positions, (std::vector<std::optional<std::size_t>>{1, std::nullopt, 0}));
  const std::vector<std::vector<double>> wide(1, std::vector<double>(17, 1.0));
  EXPECT_EQ(best_lane_assignment(wide, 1, 17, true).error().message(),
            "17 lanes exceed the limit of 16 lanes per carriageway (the lane-assignment search holds lanes x 2^lanes "
            "entries)");
}

TEST(LaneAssignment, MemoisedMatchesExhaustiveBitForBit) {
  std::mt19937_64 rng(20261212);
  const double palette[] = {0.0, 1.0, 1.0, -2.5, 3.25, kNan, 0.1, 0.2, 0.30000000000000004, -0.0};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(palette) - 1);
  for (std::size_t n = 1; n <= 8; ++n) {
    for (int trial = 0; trial < 6; ++trial) {
      const std::size_t files = trial % 2 == 0 ? n : std::min<std::size_t>(n, 3);
      std::vector<std::vector<double>> v(files, std::vector<double>(n));
      for (auto& row : v) {
        for (double& x : row) x = palette[pick(rng)];
      }
      for (bool maximize : {true, false}) {
        const LaneAssignment fast = best_lane_assignment(v, files, n, maximize).value();
        const LaneAssignment slow = best_lane_assignment_exhaustive(v, files, n, maximize);
        EXPECT_EQ(std::memcmp(&fast.value, &slow.value, sizeof(double)), 0) << n << " " << trial;
        EXPECT_EQ(fast.positions, slow.positions) << n << " " << trial;
      }
    }
  }
}

TEST(Degressivity, KeywordsTablesAndRefusals) {
  const auto parse = [](const char* t) { return parse_degressivity_scheme(t, BridgeClass::Premiere, std::nullopt); };
  EXPECT_TRUE(std::holds_alternative<DegressivityScheme::Fasc61B>(parse("Fasc-61 B").value().value));
  for (const char* a : {"Fasc61_A", "fasc 61-a", "FASC61A", "Fascicule 61 A", "a1", "System_A"}) {
    EXPECT_TRUE(std::holds_alternative<DegressivityScheme::Fasc61A>(parse(a).value().value)) << a;
  }
  EXPECT_EQ(parse("fasc61_c").error().message(),
            "unknown degressivity scheme 'fasc61c'; expected one of none / equal / fasc61_a / fasc61_b / en_class");
  EXPECT_EQ(parse("EN_class").error().message(),
            "degressivity 'en_class' needs an EN traffic class; use lm1_worst_placement(...) (its `class` argument "
            "supplies it) or the module function kestrane.degressivity_weights(scheme, lanes, eurocode_class=...)");
  EXPECT_TRUE(std::holds_alternative<DegressivityScheme::EnClass>(
      parse_degressivity_scheme("EN_class", BridgeClass::Premiere, TrafficClass::C1).value().value));

  using S = DegressivityScheme;
  struct Row {
    DegressivityScheme scheme;
    std::size_t files;
    std::vector<double> weights;
  };
  const Row rows[] = {
      {{S::Fasc61A{BridgeClass::Premiere}}, 3, {0.9, 0.9, 0.9}},
      {{S::Fasc61A{BridgeClass::Premiere}}, 7, std::vector<double>(7, 0.7)},
      {{S::Fasc61B{BridgeClass::Premiere}}, 3, {0.95, 0.95, 0.95}},
      {{S::Fasc61A{BridgeClass::Troisieme}}, 2, {0.8, 0.8}},
      {{S::Fasc61B{BridgeClass::Troisieme}}, 2, {0.8, 0.8}},
      {{S::EnClass{TrafficClass::C1}}, 3, {1.0, 1.2, 1.2}},
      {{S::EnClass{TrafficClass::C2}}, 1, {0.7}},
      {{S::EnClass{TrafficClass::C4}}, 2, {0.58, 2.09}},
      {{S::EnClass{TrafficClass::C1}}, 0, {}},
      {{S::None{}}, 2, {1.0, 1.0}},
      {{S::Equal{}}, 0, {}},
  };
  for (const Row& r : rows) EXPECT_EQ(degressivity_weight_vector(r.scheme, r.files).value(), r.weights) << r.files;
  EXPECT_EQ(degressivity_weight_vector({S::Fasc61A{BridgeClass::Deuxieme}}, 3).error().message(),
            "transverse-degressivity scheme 'Fascicule61 System A (a1)' has no held coefficient for 3 loaded file(s) "
            "(Fascicule 61 Titre II art. 4.21 a1 table): the table cell is empty (excluded by the class definition) - "
            "no number from memory");
  EXPECT_FALSE(degressivity_weight_vector({S::Fasc61A{BridgeClass::Premiere}}, 0));
  EXPECT_FALSE(degressivity_weight_vector({S::Fasc61B{BridgeClass::Premiere}}, 0));
  EXPECT_FALSE(degressivity_weight_vector({S::None{}}, 17));
}

}  // namespace
}  // namespace ksn::analysis
