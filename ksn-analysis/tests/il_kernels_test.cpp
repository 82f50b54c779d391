// Influence-line kernels and moving loads: sign-split areas, steps, ends, the running
// integrals against the direct integral, the slide, and the midspan-moment closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "influence_fixture.hpp"
#include "ksn/analysis/il_kernels.hpp"
#include "ksn/analysis/moving_load.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// Checks the area, ordinate and integral kernels on lines small enough to work by hand, then
// slides axles and uniform stretches over such lines and compares the extremes. The hand-made
// lines come from line_of, while the closed-form and thread tests take the computed midspan line
// of the fixture beam. Scan lengths go through this helper, which unwraps the checked count at
// once, so it suits counts within the limit; the limit test calls ScanSteps::of itself to see the
// refusal.
ScanSteps steps(std::uint64_t n) { return ScanSteps::of(n).value(); }

TEST(IlKernels, SignSplitTrapezoidStepAndEnds) {
  // The line crosses zero at x = 1, so each sign gets a triangle of base 1 and height 1, area 0.5.
  // A plain trapezoid over the segment would cancel to 0.
  const InfluenceLine cross = line_of({0.0, 2.0}, {1.0, -1.0});
  EXPECT_EQ(il_signed_areas(cross), SignedAreas(0.5, -0.5));
  // Two points share x = 1: the ordinate there is the left one, 1, and the zero-width segment adds
  // no area, leaving 1 * 1 + 1 * 3 = 4.
  const InfluenceLine step = line_of({0.0, 1.0, 1.0, 2.0}, {1.0, 1.0, 3.0, 3.0});
  EXPECT_EQ(il_ordinate_at(step, 1.0), 1.0);
  EXPECT_EQ(il_signed_areas(step), SignedAreas(4.0, 0.0));
  const InfluenceLine ramp = line_of({1.0, 3.0}, {2.0, 4.0});
  EXPECT_EQ(il_ordinate_at(ramp, 1.0), 2.0);
  EXPECT_EQ(il_ordinate_at(ramp, 3.0), 4.0);
  // The ends belong to the line, but one representable number beyond them reads 0, so no tolerance
  // widens the range.
  EXPECT_EQ(il_ordinate_at(ramp, std::nextafter(1.0, 0.0)), 0.0);
  EXPECT_EQ(il_ordinate_at(ramp, std::nextafter(3.0, 4.0)), 0.0);
  EXPECT_EQ(il_ordinate_at(ramp, 2.0), 3.0);
  const InfluenceLine single = line_of({1.0}, {7.0});
  EXPECT_EQ(il_ordinate_at(single, 1.0), 7.0);
  EXPECT_EQ(il_ordinate_at(single, 1.5), 0.0);
  EXPECT_EQ(il_signed_areas(single), SignedAreas(0.0, 0.0));
  const InfluenceLine empty;
  EXPECT_EQ(il_ordinate_at(empty, 0.0), 0.0);
  EXPECT_EQ(il_integral_between(empty, 0.0, 1.0), 0.0);
  EXPECT_EQ(IlPrimitive(empty).at(1.0).signed_area, 0.0);
}

TEST(IlKernels, AreasOutsideCountTheOverlapTwiceButThePrimitiveOnce) {
  // Zeros at x = 1 and x = 3 leave two positive triangles of area 1 and a negative one of area 2.
  const InfluenceLine l = line_of({0.0, 2.0, 4.0}, {2.0, -2.0, 2.0});
  const SignedAreas whole = il_signed_areas(l);
  EXPECT_EQ(whole, SignedAreas(2.0, -2.0));
  EXPECT_EQ(il_signed_areas_outside(l, -1.0, 5.0), SignedAreas(0.0, 0.0));
  EXPECT_EQ(il_signed_areas_outside(l, 2.0, 2.0), whole);
  // [1, 3] is both left of lo = 3 and right of hi = 1.
  const SignedAreas twice = il_signed_areas_outside(l, 3.0, 1.0);
  // Left of 3 gives (1, -2) and right of 1 gives (1, -2); the negative triangle on [1, 3] is in
  // both, hence -4.
  EXPECT_DOUBLE_EQ(twice.first, 2.0);
  EXPECT_DOUBLE_EQ(twice.second, -2.0 - 2.0);
  const IlPrimitive p(l);
  EXPECT_EQ(p.areas_outside(3.0, 1.0), whole);
  const SignedAreas outside = p.areas_outside(1.0, 3.0);
  EXPECT_DOUBLE_EQ(outside.first, 2.0);
  EXPECT_DOUBLE_EQ(outside.second, 0.0);
}

TEST(IlKernels, PrimitiveDifferencesEqualTheDirectIntegral) {
  const InfluenceLine l = line_of({0.0, 1.0, 1.0, 2.5, 4.0, 7.0}, {0.0, 1.5, -0.5, 2.0, -3.0, 1.0});
  const IlPrimitive p(l);
  const double bounds[][2] = {{-1.0, 8.0}, {0.3, 0.9}, {0.5, 1.0}, {1.0, 3.3}, {2.0, 6.5}, {3.9, 4.1}, {5.0, 2.0}};
  for (const auto& [a, b] : bounds) {
    const double direct = il_integral_between(l, a, b);
    // Reversed bounds such as {5, 2} integrate to 0 directly, whereas a bare difference of the
    // primitive would give the negated area.
    const double via = a >= b ? 0.0 : p.at(b).signed_area - p.at(a).signed_area;
    EXPECT_NEAR(direct, via, 1e-12) << a << " " << b;
  }
  EXPECT_EQ(p.at(-1.0).signed_area, 0.0);
  EXPECT_EQ(p.at(9.0).positive, p.positive().back());
}

TEST(MovingLoad, SlideStepsAndReach) {
  const InfluenceLine hump = line_of({0.0, 1.0, 2.0}, {0.0, 5.0, 1.0});
  const PatternAxle one[] = {{0.0, 1.0}};
  // Even zero steps visit both ends of the slide, reading 0 and 1; two steps also land on the peak
  // at x = 1.
  EXPECT_EQ(il_axles_extreme(hump, one, steps(0)), Extreme(1.0, 0.0));
  EXPECT_EQ(il_axles_extreme(hump, one, steps(2)), Extreme(5.0, 0.0));
  // Front axle on x_0 at the start, rear axle on x_{n-1} at the end.
  const InfluenceLine ramp = line_of({0.0, 10.0}, {1.0, 2.0});
  // With one step there are two positions. At reference -1.2 the front axle reads 1 and the rear
  // is off the line; at 10 the rear reads 2 and the front is off.
  const PatternAxle tandem[] = {{0.0, 1.0}, {1.2, 1.0}};
  EXPECT_EQ(il_axles_extreme(ramp, tandem, steps(1)), Extreme(2.0, 1.0));
  // All offsets behind: the reference starts on x_0 (the load still off the line).
  const PatternAxle behind[] = {{-3.0, 1.0}};
  EXPECT_EQ(il_axles_extreme(ramp, behind, steps(1)), Extreme(2.0, 0.0));
  EXPECT_EQ(il_axles_extreme(InfluenceLine{}, tandem, steps(10)), Extreme(0.0, 0.0));
  EXPECT_EQ(il_pattern_extreme(ramp, ConvoyPattern{}, steps(10)), Extreme(0.0, 0.0));
}

TEST(MovingLoad, StepLimit) {
  EXPECT_TRUE(ScanSteps::of(kMaxScanSteps));
  EXPECT_EQ(ScanSteps::of(kMaxScanSteps).value().positions(), kMaxScanSteps + 1);
  // Positions are steps plus one, which would wrap to 0 for this count, so it has to be refused
  // beforehand.
  const auto refused = ScanSteps::of(std::numeric_limits<std::uint64_t>::max());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "steps = 18446744073709551615 exceeds the limit of 1000000000 increments per moving-load scan");
}

TEST(MovingLoad, MidspanMomentClosedForms) {
  const InfluenceLine l = midspan_moment_line();
  const SignedAreas areas = il_signed_areas(l);
  EXPECT_NEAR(std::fabs(areas.first) + std::fabs(areas.second), 12.5, 1e-9);
  // The sign of the moment is left open, so magnitudes are compared and one of the two areas must
  // vanish.
  EXPECT_TRUE(areas.first == 0.0 || areas.second == 0.0);
  // With the peak between the axles the ordinates sum to 2.5 + 1.9 = 4.4 wherever the pair stands,
  // so 300 * 4.4 = 1320 needs no sample exactly at midspan.
  const PatternAxle tandem[] = {{0.0, 300.0}, {1.2, 300.0}};
  const Extreme t = il_axles_extreme(l, tandem, steps(1000));
  EXPECT_NEAR(std::max(std::fabs(t.first), std::fabs(t.second)), 1320.0, 1e-9);
  const ConvoyPattern axles_only{{tandem[0], tandem[1]}, {}};
  EXPECT_EQ(il_pattern_extreme(l, axles_only, steps(1000)), t);
  // A uniform stretch long enough to cover the line integrates to the whole area at once.
  const ConvoyPattern udl{{}, {{0.0, 30.0, 30.0}}};
  const Extreme u = il_pattern_extreme(l, udl, steps(200));
  EXPECT_NEAR(std::max(std::fabs(u.first), std::fabs(u.second)), 12.5, 1e-9);
  EXPECT_NEAR(pattern_effect_at(l, udl, -10.0), areas.first + areas.second, 1e-12);
  // The line is not zero at x = 3, so the 0 comes from the stretch having no length to spread its
  // load over.
  const ConvoyPattern zero_length{{}, {{0.0, 0.0, 100.0}}};
  EXPECT_EQ(pattern_effect_at(l, zero_length, 3.0), 0.0);
}

TEST(MovingLoad, PointLoadExtremeFoldsSampledOrdinatesAndSwapsForNegativeFactors) {
  const InfluenceLine l = line_of({0.0, 1.0, 2.0}, {1.0, std::nan(""), 3.0});
  // The NaN ordinate is skipped and no zero is folded in: the minimum is 2 * 1 = 2.
  EXPECT_EQ(point_load_extreme(l, 2.0), Extreme(6.0, 2.0));
  EXPECT_EQ(point_load_extreme(l, -1.0), Extreme(-1.0, -3.0));
  EXPECT_EQ(point_load_extreme(InfluenceLine{}, 5.0), Extreme(0.0, 0.0));
}

TEST(MovingLoad, ExtremesBitIdenticalAcrossThreadCounts) {
  const InfluenceLine l = midspan_moment_line();
  const PatternAxle axles[] = {{0.0, 120.0}, {1.3, 80.0}, {-2.0, 40.0}};
  const auto one = pool::with_threads(1, [&] { return il_axles_extreme(l, axles, steps(200000)); });
  const auto all = il_axles_extreme(l, axles, steps(200000));
  // Comparing bytes also tells -0.0 from 0.0, which == would not.
  EXPECT_EQ(std::memcmp(&one, &all, sizeof one), 0);
  RunningExtremes a, b, whole;
  const double values[] = {-0.0, 0.0, 2.0, std::nan(""), 2.0, -5.0};
  // The split puts signed zeros in one half and a NaN in the other, with the maximum 2 in both;
  // merging must match one pass.
  for (int i = 0; i < 6; ++i) (i < 3 ? a : b).add(values[i]);
  for (double v : values) whole.add(v);
  a.merge(b);
  EXPECT_EQ(std::memcmp(&a, &whole, sizeof a), 0);
  RunningExtremes seen, nothing;
  seen.add(4.0);
  seen.add(-1.0);
  nothing.add(std::nan(""));
  seen.merge(nothing);
  EXPECT_EQ(seen.pair(), Extreme(4.0, -1.0));
  nothing.merge(RunningExtremes{});
  EXPECT_EQ(nothing.pair(), RunningExtremes{}.pair());
}

TEST(MovingLoad, ChunksOfNanPositionsLeaveTheOtherExtremes) {
  // A NaN ordinate spoils every position with the axle on [0, 2]: the first chunks of the
  // slide see no number at all, the rest climb from 0 to 3.
  const InfluenceLine l = line_of({0.0, 1.0, 2.0, 1000.0}, {0.0, std::nan(""), 0.0, 3.0});
  const PatternAxle one[] = {{0.0, 1.0}};
  const Extreme e = il_axles_extreme(l, one, steps(1000000));
  EXPECT_EQ(e.first, 3.0);
  // Steps are 0.001 m, so the first position past the NaN is x = 2.001, reading 3 * 0.001 / 998,
  // about 3e-6. A minimum of 0 would mean that an empty chunk had leaked its start value.
  EXPECT_GT(e.second, 0.0);
  EXPECT_LT(e.second, 1e-5);
}

}  // namespace
}  // namespace ksn::analysis
