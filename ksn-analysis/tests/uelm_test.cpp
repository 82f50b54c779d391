// UELM form finding: the stage-1 funicular against the beam analogy in closed form, the layout
// and input texts, and the outer fixed point on a five-hanger span.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/analysis/uelm.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

UelmStage1Input one_hanger(double p, double b, double f) {
  UelmStage1Input in;
  in.hanger_x = {b / 2.0};
  in.hanger_load = {p};
  in.x_right = b;
  in.sag = f;
  in.ea = 1e9;
  return in;
}

TEST(UelmStage1, FunicularClosedForms) {
  auto r = uelm_stage1_solve(one_hanger(2e4, 80.0, 6.0), {});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_NEAR(r->h, 2e4 * 80.0 / (4.0 * 6.0), 1e-9);
  EXPECT_NEAR(r->node_z[0], -6.0, 1e-12);
  ASSERT_EQ(r->segment_l0.size(), 2u);
  // A straight weightless segment: l0 (1 + T/EA) equals the chord.
  const double chord = std::hypot(40.0, 6.0);
  const double tension = r->h * chord / 40.0;
  EXPECT_NEAR(r->segment_l0[0] * (1.0 + tension / 1e9), chord, 1e-9);

  // Weight only, anchors at different heights: the hanger points lie on the parabola.
  UelmStage1Input in;
  in.hanger_x = {10.0, 35.0, 60.0, 90.0};
  in.hanger_load = {0.0, 0.0, 0.0, 0.0};
  in.x_left = 0.0;
  in.z_left = 5.0;
  in.x_right = 100.0;
  in.z_right = -3.0;
  in.sag_node = 1;
  in.sag = 7.0;
  in.ea = 1e9;
  in.w = 120.0;
  auto p = uelm_stage1_solve(in, {});
  ASSERT_TRUE(p) << p.error().message();
  for (std::size_t i = 0; i < in.hanger_x.size(); ++i) {
    const double a = in.hanger_x[i];
    const double expected = 5.0 + a * (-8.0) / 100.0 - (in.w * 100.0 * a / 2.0 - in.w * a * a / 2.0) / p->h;
    EXPECT_NEAR(p->node_z[i], expected, 1e-12);
  }
  EXPECT_NEAR(5.0 + 35.0 * (-8.0) / 100.0 - p->node_z[1], 7.0, 1e-12);
}

TEST(UelmStage1, InputTexts) {
  const auto text = [](UelmStage1Input in) { return uelm_stage1_solve(in, {}).error().message(); };
  UelmStage1Input twin = one_hanger(1e4, 80.0, 5.0);
  twin.hanger_x = {30.0, 30.0};
  twin.hanger_load = {1e4, 1e4};
  EXPECT_EQ(text(twin), "bad UELM layout: hanger abscissae must be strictly increasing");
  UelmStage1Input edge = one_hanger(1e4, 80.0, 5.0);
  edge.hanger_x = {0.0};
  EXPECT_EQ(text(edge), "bad UELM layout: hanger abscissa outside the open span (hanger_x[0] = 0)");
  UelmStage1Input unloaded = one_hanger(std::numeric_limits<double>::quiet_NaN(), 80.0, 5.0);
  EXPECT_EQ(text(unloaded), "bad UELM layout: non-finite hanger load (hanger_load[0] = NaN)");
  EXPECT_EQ(text(one_hanger(-1e4, 80.0, 5.0)),
            "bad UELM layout: simple-beam moment at the sag node must be > 0 (downward net load)");
}

constexpr int kHangers = 5;
constexpr double kSpan = 120.0;

UelmStage1Input five_hangers(double w) {
  UelmStage1Input in;
  for (int i = 1; i <= kHangers; ++i) {
    in.hanger_x.push_back(20.0 * i);
    in.hanger_load.push_back(1e4);
  }
  in.x_right = kSpan;
  in.sag_node = 2;
  in.sag = 12.0;
  in.ea = 1e9;
  in.w = w;
  return in;
}

/// Anchors 1 and 2, cable nodes 11..15 at the hanger abscissae and elevations `z`, segment
/// cables 1..6, the hanger loads as nodal loads.
model::Model span_model(double w, const std::vector<double>& z) {
  model::Model m = empty_frame();
  add_node(m, 1, 0.0, 0.0, 0.0);
  add_node(m, 2, kSpan, 0.0, 0.0);
  add_support(m, 1, kFixed);
  add_support(m, 2, kFixed);
  std::vector<model::Load> loads;
  for (int i = 0; i < kHangers; ++i) {
    add_node(m, 11 + i, 20.0 * (i + 1), 0.0, z[static_cast<std::size_t>(i)]);
    add_support(m, 11 + i, {false, false, false, true, true, true});
    loads.push_back(model::Nodal{11 + i, 0.0, 0.0, -1e4});
  }
  for (int j = 0; j <= kHangers; ++j) {
    const model::Id a = j == 0 ? 1 : 10 + j;
    const model::Id b = j == kHangers ? 2 : 11 + j;
    m.cables.push_back(model::CableElement{j + 1, a, b, 21.0, 1e9, w});
  }
  add_case(m, 1, std::move(loads));
  return m;
}

const UelmLayout kLayout{{1, 2, 3, 4, 5, 6}, {11, 12, 13, 14, 15}};

// Weighted cables, up to four times the hanger loads per segment: stage 1 spreads the weight per
// horizontal length, the catenary per unstrained length; stage 2 takes the lengths onto the
// profile in a few iterations with the default options, though the sag node must move along
// the span.
TEST(Uelm, StageTwoConvergesOnFiveWeightedHangers) {
  for (const double w : {5.0, 200.0, 2e3}) {
    SCOPED_TRACE(w);
    const UelmStage1Input in = five_hangers(w);
    const model::Model m = span_model(w, std::vector<double>(kHangers, 0.0));
    auto r = solve_uelm(m, in, kLayout, FormFindingOptions{});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_GT(r->passes, 0u);
    EXPECT_LE(r->passes, 5u);
    EXPECT_LE(r->max_deviation, 1e-9 * r->span_scale);
    EXPECT_EQ(r->deviation_trace.size(), r->passes + 1);
    EXPECT_EQ(r->deviations.size(), static_cast<std::size_t>(kHangers + 1));
    EXPECT_EQ(r->target_x, 60.0);
    // Vertical hangers: every segment carries the horizontal tension reported.
    for (const CableForceRow& row : r->state.cables) EXPECT_NEAR(row.h, r->h, 1e-9 * r->h);
  }
}

TEST(Uelm, FirstEquilibriumAlreadyOnTarget) {
  const UelmStage1Input in = five_hangers(0.0);
  const UelmStage1Result stage1 = uelm_stage1_solve(in, {}).value();
  const model::Model m = span_model(0.0, stage1.node_z);
  auto r = solve_uelm(m, in, kLayout, FormFindingOptions{});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->passes, 0u);
  EXPECT_EQ(r->deviation_trace.size(), 1u);
  EXPECT_EQ(r->segment_l0, stage1.segment_l0);
  EXPECT_EQ(r->target_z, stage1.node_z);
}

TEST(Uelm, LayoutTexts) {
  const UelmStage1Input in = five_hangers(80.0);
  model::Model m = span_model(80.0, std::vector<double>(kHangers, 0.0));
  FormFindingOptions zero;
  zero.max_iterations = 0;
  EXPECT_EQ(solve_uelm(m, in, kLayout, zero).error().message(),
            "bad form-finding options: max_iterations must be >= 1");
  UelmLayout twice = kLayout;
  twice.segment_cables[3] = 2;
  EXPECT_EQ(solve_uelm(m, in, twice, {}).error().message(), "bad UELM layout: duplicate cable id in segment_cables");
  UelmLayout short_layout = kLayout;
  short_layout.segment_cables.pop_back();
  EXPECT_EQ(solve_uelm(m, in, short_layout, {}).error().message(),
            "bad UELM layout: segment_cables must have hanger_x.len() + 1 entries");
  m.nodes[4].pos.y = 1e-12;
  EXPECT_EQ(solve_uelm(m, in, kLayout, {}).error().message(),
            "bad UELM layout: UELM span must lie in the global X-Z plane (y = 0); use "
            "solve_initial_state for spatial problems");
}

}  // namespace
}  // namespace ksn::analysis
