// Prestress laws: relaxation and its inverse, deviation forces, passage-point profiles,
// pretension bond transfer and anchorage draw-in, against hand-worked values.
#include "ksn/model/prestress.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace ksn::model;

// NaN compares false with everything, itself included, so the rows below use it to reach refusal
// branches, and results that should be NaN are checked with std::isnan rather than EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------------------
// Relaxation
// ---------------------------------------------------------------------------------------

TEST(PrestressRelaxation, LossPerClass) {
  // EN 1992-1-1 (3.28) to (3.30): loss = sigma_pi C e^(k mu) (t/1000)^(0.75 (1 - mu)) 1e-5.
  struct Case {
    const char* label;
    RelaxationClass cls;
    double sigma_pi, fpk, t, expected;
  };
  // mu is the ratio sigma_pi / fpk. The class 1 row uses 0.7 x 1770 over 1770, so this value feeds
  // both its exponential and its time exponent 0.75 x 0.3.
  const double mu70 = 0.7;
  // The first row has mu = 1395 / 1860 = 0.75 and t / 1000 = 1, so the power term is 1 and drops
  // out of the expected value. The next two rows exercise that term on either side of 1000 h, with
  // time ratios 500 and 0.01. Zero and negative durations must both give exactly no loss.
  const std::vector<Case> cases = {
      {"class 2 at 1000 h", RelaxationClass::Class2, 1395.0, 1860.0, 1000.0,
       1395.0 * 0.66 * 2.5 * std::exp(9.1 * 0.75) * 1e-5},
      {"class 1 at 500000 h", RelaxationClass::Class1, 0.7 * 1770.0, 1770.0, 500000.0,
       0.7 * 1770.0 * 5.39 * 8.0 * std::exp(6.7 * mu70) * std::pow(500.0, 0.75 * 0.3) * 1e-5},
      {"class 3 at 10 h", RelaxationClass::Class3, 0.6 * 1030.0, 1030.0, 10.0,
       0.6 * 1030.0 * 1.98 * 4.0 * std::exp(8.0 * 0.6) * std::pow(0.01, 0.75 * 0.4) * 1e-5},
      // mu is capped at 1: the time exponent vanishes.
      {"class 1 above fpk", RelaxationClass::Class1, 2000.0, 1860.0, 5.0,
       2000.0 * 43.12 * std::exp(6.7) * 1e-5},
      {"no time", RelaxationClass::Class2, 1395.0, 1860.0, 0.0, 0.0},
      {"negative time", RelaxationClass::Class2, 1395.0, 1860.0, -3.0, 0.0},
  };
  // The tolerance 1e-12 (1 + expected) is relative for large losses and stays at 1e-12 where the
  // expected loss is 0, so one check serves all rows.
  for (const auto& c : cases) {
    EXPECT_NEAR(relaxation_loss(c.cls, c.sigma_pi, c.fpk, c.t), c.expected,
                1e-12 * (1.0 + c.expected))
        << c.label;
  }
}

// The inverse is tested first as a round trip, feeding it losses that relaxation_loss produced at
// a known time, then on inputs where the curve cannot be inverted or a bound takes over.
TEST(PrestressRelaxation, EquivalentTime) {
  // About 21.2 in the unit of sigma_pi. It is used again in the table below, where a cap of 100 h
  // must cut the true answer of 1000 h.
  const double l1000 = relaxation_loss(RelaxationClass::Class2, 1395.0, 1860.0, 1000.0);
  EXPECT_NEAR(
      relaxation_equivalent_time(RelaxationClass::Class2, 1395.0, 1860.0, l1000, std::nullopt),
      1000.0, 1e-6);
  // The cap of 1e5 h lies far above the 37 h solution, so supplying one must leave the result
  // unchanged.
  const double l37 = relaxation_loss(RelaxationClass::Class1, 1200.0, 1770.0, 37.0);
  EXPECT_NEAR(relaxation_equivalent_time(RelaxationClass::Class1, 1200.0, 1770.0, l37, 1e5), 37.0,
              1e-8);

  struct Case {
    const char* label;
    double sigma_pi, fpk, loss;
    // An empty cap and a non-positive cap are different cases: with no cap an unreachable loss
    // returns 1e9 h, while a cap of 0 falls back to 500000 h. A positive cap is itself the upper
    // bound.
    std::optional<double> cap;
    double expected;
  };
  // A loss of zero or less gives 0 whether or not a cap is present. With no stress or no strength
  // the loss cannot be reached at all, so the answer is the upper bound: 1e9 without a cap, 50
  // with a cap of 50.
  const std::vector<Case> cases = {
      {"no loss yet", 1395.0, 1860.0, 0.0, std::nullopt, 0.0},
      {"negative loss", 1395.0, 1860.0, -1.0, 100.0, 0.0},
      {"beyond the curve, no cap", 1395.0, 1860.0, 1e6, std::nullopt, 1e9},
      {"beyond the cap", 1395.0, 1860.0, l1000, 100.0, 100.0},
      {"non-positive cap", 1395.0, 1860.0, 1e6, 0.0, 500000.0},
      {"no stress", 0.0, 1860.0, 5.0, std::nullopt, 1e9},
      {"no strength", 1395.0, -1.0, 5.0, 50.0, 50.0},
  };
  for (const auto& c : cases) {
    // Exact equality holds because each row ends on a bound or on zero, not on a value solved from
    // the curve.
    EXPECT_EQ(relaxation_equivalent_time(RelaxationClass::Class2, c.sigma_pi, c.fpk, c.loss, c.cap),
              c.expected)
        << c.label;
  }
}

// ---------------------------------------------------------------------------------------
// Deviation forces and bar loads
// ---------------------------------------------------------------------------------------

TEST(PrestressTrace, DeviationForces) {
  // Both segments have slope 0.1 but different lengths (2 and 3 along x), so the force vanishes
  // only if directions are normalised before they are subtracted.
  CableTrace straight{7, {{0, 0, 0}, {2, 0.2, 0}, {5, 0.5, 0}}, 1000.0};
  for (const auto& f : straight.deviation_forces()) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.force[k], 0.0, 1e-12);
  }

  // A V of slope 0.1 either side: the kink pushes up by 2 P sin(atan 0.1).
  CableTrace vee{7, {{0, 0, 0}, {5, -0.5, 0}, {10, 0, 0}}, 1000.0};
  const auto forces = vee.deviation_forces();
  // Only interior points carry a force, so three points give one entry. The assertion stops the
  // test before forces[0] is read from an empty list.
  ASSERT_EQ(forces.size(), 1u);
  // Length of each leg, about 5.025. The vertical part of the unit direction goes from -0.5 / len
  // to +0.5 / len, so the force is 1000 x 1 / 5.025, about 199.0, while the equal x parts cancel.
  const double len = std::sqrt(25.0 + 0.25);
  EXPECT_EQ(forces[0].point, (std::array<double, 3>{5, -0.5, 0}));
  EXPECT_NEAR(forces[0].force[0], 0.0, 1e-12);
  EXPECT_NEAR(forces[0].force[1], 1000.0 * 2.0 * 0.5 / len, 1e-9);
  EXPECT_NEAR(forces[0].force[2], 0.0, 1e-12);

  // Over a curved trace the forces add up to P (t_last - t_first).
  CableTrace curve{
      7, {{0, 0, 0}, {1, -0.3, 0.1}, {3, -0.5, 0.2}, {6, -0.2, 0.2}, {8, 0.1, 0.0}}, 500.0};
  const auto fs = curve.deviation_forces();
  ASSERT_EQ(fs.size(), 3u);
  // Unit direction from a to b, computed independently of the class under test. The points must
  // differ, otherwise n is 0.
  const auto unit = [](std::array<double, 3> a, std::array<double, 3> b) {
    const double n = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                               (b[2] - a[2]) * (b[2] - a[2]));
    return std::array<double, 3>{(b[0] - a[0]) / n, (b[1] - a[1]) / n, (b[2] - a[2]) / n};
  };
  const auto t_first = unit(curve.points[0], curve.points[1]);
  const auto t_last = unit(curve.points[3], curve.points[4]);
  // Each force is P times the outgoing minus the incoming direction, so the inner directions
  // cancel in the sum and only the last minus the first remains. This catches a sign or indexing
  // error at any of the three kinks.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(fs[0].force[k] + fs[1].force[k] + fs[2].force[k], 500.0 * (t_last[k] - t_first[k]),
                1e-9);
  }

  // A zero-length segment counts as a zero direction.
  CableTrace doubled{7, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, 10.0};
  const auto fd = doubled.deviation_forces();
  ASSERT_EQ(fd.size(), 1u);
  // The force is 10 x ((1, 0, 0) - (0, 0, 0)), so the full cable force appears at the doubled
  // point. Normalising the empty segment would have given NaN instead.
  EXPECT_EQ(fd[0].force, (std::array<double, 3>{10.0, 0.0, 0.0}));

  // Two points have no interior point between them. The extra parentheses are needed because the
  // preprocessor would otherwise split the macro argument at the commas inside the braces.
  EXPECT_TRUE((CableTrace{7, {{0, 0, 0}, {1, 1, 0}}, 10.0}.deviation_forces().empty()));
}

TEST(PrestressTrace, EquivalentBarLoads) {
  // The trace starts at x = 1 rather than 0, so a position taken from raw coordinates would differ
  // from one measured from the first point.
  CableTrace trace{42, {{1, 0, 0}, {3, -0.2, 0}, {7, -0.1, 0}, {13, 0.3, 0}}, 800.0};
  const auto forces = trace.deviation_forces();
  const auto loads = trace.equivalent_bar_loads(10.0);
  ASSERT_EQ(loads.size(), 2u);
  // Positions are fractions of the bar length, taken along x and not along the sloping cable: (3 -
  // 1) / 10 = 0.2 and (7 - 1) / 10 = 0.6.
  const double at[] = {0.2, 0.6};
  for (std::size_t i = 0; i < 2; ++i) {
    // The loads are variants, and std::get throws on the wrong alternative, so the type is
    // asserted before it is read.
    ASSERT_TRUE(std::holds_alternative<BarConcentrated>(loads[i]));
    const auto& l = std::get<BarConcentrated>(loads[i]);
    EXPECT_EQ(l.frame, LoadFrame::Local);
    EXPECT_EQ(l.bar, 42);
    EXPECT_NEAR(l.at, at[i], 1e-15);  // measured from the first trace point
    // The components are compared exactly because the load must carry the deviation force
    // unchanged, with no rotation or scaling.
    EXPECT_EQ(l.fx, forces[i].force[0]);
    EXPECT_EQ(l.fy, forces[i].force[1]);
    EXPECT_EQ(l.fz, forces[i].force[2]);
  }
  // A kink beyond the bar end is loaded at the end.
  const auto short_bar = trace.equivalent_bar_loads(4.0);
  ASSERT_EQ(short_bar.size(), 2u);
  // The second kink sits 6 from the start of a bar of length 4. The ratio 1.5 is limited to 1, and
  // the load is kept rather than dropped.
  EXPECT_EQ(std::get<BarConcentrated>(short_bar[1]).at, 1.0);
  // A bar with no positive length cannot define a fractional position, so the result is an empty
  // list, not an error. An empty trace is treated the same way.
  EXPECT_TRUE(trace.equivalent_bar_loads(0.0).empty());
  EXPECT_TRUE(trace.equivalent_bar_loads(-2.0).empty());
  EXPECT_TRUE((CableTrace{42, {}, 800.0}.equivalent_bar_loads(10.0).empty()));
}

// ---------------------------------------------------------------------------------------
// Passage-point profiles
// ---------------------------------------------------------------------------------------

TEST(PrestressProfile, ParabolasWithContinuousSlope) {
  const auto three = PassageProfile::from_points({{0, 0}, {5, -0.5}, {10, 0}});
  ASSERT_TRUE(three);
  // The first parabola consumes three points and each further point adds one piece, so n points
  // give n - 2 segments.
  ASSERT_EQ(three->segments.size(), 1u);
  const auto& s = three->segments[0];
  EXPECT_EQ(s.x_start, 0.0);
  EXPECT_EQ(s.x_end, 10.0);
  // A parabola with zeros at 0 and 10 is a x (x - 10). At x = 5 this is -25 a = -0.5, hence a =
  // 0.02 and b = -0.2. Its slope at x = 10 is 0.4 - 0.2 = 0.2, which the next piece must continue.
  EXPECT_NEAR(s.a, 0.02, 1e-15);
  EXPECT_NEAR(s.b, -0.2, 1e-15);
  EXPECT_NEAR(s.c, 0.0, 1e-15);

  // Fourth point: the next piece leaves x = 10 with slope 0.2 and reaches (15, 0.2):
  // a = ((0.2 - 0) - 5 x 0.2) / 25 = -0.032, b = 0.2 + 0.64 = 0.84, c = -3.2 - 2 = -5.2.
  const auto four = PassageProfile::from_points({{0, 0}, {5, -0.5}, {10, 0}, {15, 0.2}});
  ASSERT_TRUE(four);
  ASSERT_EQ(four->segments.size(), 2u);
  const auto& t = four->segments[1];
  EXPECT_EQ(t.x_start, 10.0);
  EXPECT_EQ(t.x_end, 15.0);
  // The coefficients refer to x along the bar, not to the start of the segment. The tolerance
  // widens from a to c because b and c are built from a multiplied by x and x squared.
  EXPECT_NEAR(t.a, -0.032, 1e-14);
  EXPECT_NEAR(t.b, 0.84, 1e-13);
  EXPECT_NEAR(t.c, -5.2, 1e-12);
  // A profile offset along x keeps the same shape.
  const auto shifted = PassageProfile::from_points({{2, 0}, {7, -0.5}, {12, 0}, {17, 0.2}});
  ASSERT_TRUE(shifted);
  const auto& u = shifted->segments[1];
  // Curves are compared by value, since moving the origin by 2 changes b and c even though the
  // shape is the same. The start, an inner point and the end are enough to fix a parabola.
  for (const double x : {12.0, 14.0, 17.0}) {
    EXPECT_NEAR(u.a * x * x + u.b * x + u.c, t.a * (x - 2) * (x - 2) + t.b * (x - 2) + t.c, 1e-12);
  }
}

TEST(PrestressProfile, Refusals) {
  struct Case {
    const char* label;
    std::vector<std::pair<double, double>> points;
    std::string text;
  };
  // The abscissa rule must reject NaN as well, so it has to require that each x is greater than
  // the one before instead of looking for one that is smaller. In the first steep row a = -1 and b
  // = 2, so the slope is 2 at x = 0 and -2 at x = 2. The slope of a parabola is linear, so its
  // largest size on a piece occurs at an end.
  const std::vector<Case> cases = {
      {"two points",
       {{0, 0}, {1, 0}},
       "a passage-point profile needs at least 3 points (a parabola)"},
      {"repeated x",
       {{0, 0}, {0, 1}, {2, 0}},
       "passage-point abscissae must be strictly increasing along the bar"},
      {"decreasing x",
       {{0, 0}, {3, 0.1}, {2, 0}},
       "passage-point abscissae must be strictly increasing along the bar"},
      {"NaN x",
       {{0, 0}, {kNaN, 0.1}, {2, 0}},
       "passage-point abscissae must be strictly increasing along the bar"},
      {"steep",
       {{0, 0}, {1, 1}, {2, 0}},
       "passage-point profile slope |e'| = 2 exceeds the small-slope limit (0.4); use a full "
       "curvilinear CableTrace for a steep duct"},
      // The first piece (a = 1/32, b = -1/4) is flat enough; the second leaves x = 8 with
      // slope 0.25 and must reach (9, 0.5): a = 0.25, b = -3.75, slope at 9 = 0.75.
      {"steep second piece",
       {{0, 0}, {4, -0.5}, {8, 0}, {9, 0.5}},
       "passage-point profile slope |e'| = 0.75 exceeds the small-slope limit (0.4); use a full "
       "curvilinear CableTrace for a steep duct"},
  };
  for (const auto& c : cases) {
    const auto p = PassageProfile::from_points(c.points);
    ASSERT_FALSE(p) << c.label;
    EXPECT_EQ(p.error().message(), c.text) << c.label;
  }
  // Here a = -0.2 and b = 0.4, giving slopes of 0.4 and -0.4 at the ends: the limit itself is
  // accepted and only larger slopes are refused.
  EXPECT_TRUE(PassageProfile::from_points({{0, 0}, {1, 0.2}, {2, 0}}));  // slope exactly 0.4
}

// ---------------------------------------------------------------------------------------
// Pretension bond
// ---------------------------------------------------------------------------------------

PretensionBond bond(BondLaw law, double l_bt, bool origin, double off_or, bool extremity,
                    double off_ex) {
  PretensionBond b;
  b.law = law;
  b.l_bt = l_bt;
  b.origin_transfer = origin;
  // The offset is added to the distance from the origin. With offset 0.5, x = 0.1 and l_bt = 0.8
  // the fraction is 0.6 / 0.8 = 0.75.
  b.origin_offset = off_or;
  b.extremity_transfer = extremity;
  // The extremity distance is length - x plus this offset: 2.0 - 1.5 + 0.2 = 0.7, and 0.7 / 0.8 =
  // 0.875.
  b.extremity_offset = off_ex;
  return b;
}

TEST(PrestressBond, TransferAndShearDensity) {
  const BondLaw lin{BondShape::Lineaire, 0.0, 0.0};
  const BondLaw par{BondShape::Parabol, 0.0, 0.0};
  // The breakpoint is at 0.2 with fraction 0.6 there. With l_bt = 0.8, a distance of 0.1 gives 0.6
  // x 0.1 / 0.2 = 0.3, and 0.5 gives 0.6 + 0.4 x 0.3 / 0.6 = 0.8.
  const BondLaw bil{BondShape::Bilineaire, 0.2, 0.6};
  struct Case {
    const char* label;
    PretensionBond b;
    // The density is the derivative of the fraction with respect to x. It is therefore negative
    // where the extremity governs, because the fraction falls towards that end: -1 / 0.8 = -1.25.
    double x, length, fraction, density;
  };
  // The density is 0 exactly at both limits of the ramp, x = 0 and x = l_bt, and nonzero only
  // between them. With two active ends the smaller fraction governs. Without any transfer end the
  // tendon is fully bonded and the fraction is 1, but a transfer end with zero transmission length
  // gives fraction 0.
  const std::vector<Case> cases = {
      {"linear ramp", bond(lin, 0.8, true, 0, false, 0), 0.4, 5.0, 0.5, 1.25},
      {"linear end of ramp", bond(lin, 0.8, true, 0, false, 0), 0.8, 5.0, 1.0, 0.0},
      {"linear beyond", bond(lin, 0.8, true, 0, false, 0), 2.0, 5.0, 1.0, 0.0},
      {"at the free end", bond(lin, 0.8, true, 0, false, 0), 0.0, 5.0, 0.0, 0.0},
      // r = 0.25: 2r - r^2 = 0.4375; slope (1 - 0.25) 2 / 0.8.
      {"parabolic", bond(par, 0.8, true, 0, false, 0), 0.2, 5.0, 0.4375, 1.875},
      {"bilinear first leg", bond(bil, 0.8, true, 0, false, 0), 0.1, 5.0, 0.3, 3.0},
      {"bilinear second leg", bond(bil, 0.8, true, 0, false, 0), 0.5, 5.0, 0.8, 0.4 / 0.6},
      {"interior bar offset", bond(lin, 0.8, true, 0.5, false, 0), 0.1, 5.0, 0.75, 1.25},
      {"extremity governs", bond(lin, 0.8, true, 0, true, 0), 1.9, 2.0, 0.125, -1.25},
      {"extremity only", bond(lin, 0.8, false, 0, true, 0.2), 1.5, 2.0, 0.875, -1.25},
      {"extremity only, bonded part", bond(lin, 0.8, false, 0, true, 0), 0.5, 2.0, 1.0, 0.0},
      {"tie goes to the origin", bond(lin, 0.8, true, 0, true, 0), 0.5, 1.0, 0.625, 1.25},
      {"undefined extremity leaves the origin governing", bond(lin, 0.8, true, 0, true, kNaN),
       0.4, 5.0, 0.5, 1.25},
      {"fully bonded", bond(lin, 0.8, false, 0, false, 0), 0.1, 2.0, 1.0, 0.0},
      {"no transmission length", bond(lin, 0.0, true, 0, false, 0), 0.1, 2.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(c.b.transfer_fraction(c.x, c.length), c.fraction, 1e-12) << c.label;
    EXPECT_NEAR(c.b.shear_density(c.x, c.length), c.density, 1e-12) << c.label;
  }
}

TEST(PrestressBond, UndefinedOriginFractionIsKept) {
  // The extremity replaces the origin only when strictly smaller: a NaN origin stays NaN.
  const PretensionBond b = bond(BondLaw{BondShape::Lineaire, 0.0, 0.0}, 0.8, true, kNaN, true, 0);
  // The extremity alone would give 0.1 / 0.8 = 0.125 here, so a finite result would mean that it
  // had replaced the undefined origin.
  EXPECT_TRUE(std::isnan(b.transfer_fraction(1.9, 2.0)));
}

TEST(PrestressBond, ValidationRulesInOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  // A valid bilinear law: the breakpoint lies strictly inside (0, 1) and the ratio within [0, 1].
  // The rows below break one or more of these limits.
  const BondLaw bil{BondShape::Bilineaire, 0.4, 0.5};
  const struct {
    BondLaw law;
    double l_bt;
    const char* text;  // nullptr: valid
  } cases[] = {
      {BondLaw{}, 1.0, nullptr},
      {BondLaw{BondShape::Parabol, -5.0, 9.0}, 1.0, nullptr},  // lg1, alpha unread
      {bil, 1.0, nullptr},
      {BondLaw{}, 0.0, "pretension transmission length l_bt = 0 is not strictly positive"},
      {BondLaw{}, -0.0, "pretension transmission length l_bt = -0 is not strictly positive"},
      {BondLaw{}, kNaN, "pretension transmission length l_bt = NaN is not strictly positive"},
      {BondLaw{BondShape::Bilineaire, kNaN, 9.0}, inf, "pretension transmission length l_bt = inf is not strictly positive"},
      {BondLaw{BondShape::Bilineaire, 1.0, 9.0}, 1.0, "bilinear bond breakpoint lg1 = 1 must lie in (0, l_bt = 1)"},
      {BondLaw{BondShape::Bilineaire, 0.0, 0.5}, 1.0, "bilinear bond breakpoint lg1 = 0 must lie in (0, l_bt = 1)"},
      {BondLaw{BondShape::Bilineaire, kNaN, 0.5}, 1.0, "bilinear bond breakpoint lg1 = NaN must lie in (0, l_bt = 1)"},
      {BondLaw{BondShape::Bilineaire, 0.4, 1.5}, 1.0, "bilinear bond ratio alpha = 1.5 must lie in [0, 1]"},
      {BondLaw{BondShape::Bilineaire, 0.4, kNaN}, 1.0, "bilinear bond ratio alpha = NaN must lie in [0, 1]"},
      {BondLaw{BondShape::Bilineaire, 1.2, 0.5}, 1.0, "bilinear bond breakpoint lg1 = 1.2 must lie in (0, l_bt = 1)"},
      {BondLaw{BondShape::Bilineaire, 0.2, -0.1}, 1.0, "bilinear bond ratio alpha = -0.1 must lie in [0, 1]"},
      {BondLaw{BondShape::Bilineaire, 0.2, 1.0}, 1.0, nullptr},
  };
  // Rows with several bad values fix the order of the checks: l_bt is reported before lg1, and lg1
  // before alpha. The breakpoint interval is open, since either leg would have zero length at its
  // ends, whereas alpha = 1 is allowed.
  for (const auto& c : cases) {
    const auto r = c.law.validate(c.l_bt);
    PretensionBond b;
    b.law = c.law;
    b.l_bt = c.l_bt;
    // The bond must reach the same verdict as its law. Only the outcome is compared here; the
    // message is checked on the law.
    EXPECT_EQ(b.validate().has_value(), r.has_value());
    if (c.text == nullptr) {
      // The streamed message is evaluated only when the expectation fails, so error() is not
      // called on a valid result.
      EXPECT_TRUE(r.has_value()) << r.error().message();
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().message(), c.text);
    }
  }
}

TEST(PrestressBond, DensityIntegratesToFraction) {
  // Integrating the shear density along a short bar free at both ends rebuilds the fraction.
  const PretensionBond b =
      bond(BondLaw{BondShape::Bilineaire, 0.3, 0.4}, 1.0, true, 0.1, true, 0.2);
  // Distances to the two ends are x + 0.1 and 1.7 - x, equal at x = 0.8 with value 0.9. That is
  // below l_bt = 1, so the ramps meet before full bond and the governing end changes inside the
  // bar.
  const double length = 1.5;
  const int n = 30000;
  // The integral starts from the fraction already present at x = 0, which the offset of 0.1 makes
  // 0.4 x 0.1 / 0.3, about 0.133.
  double f = b.transfer_fraction(0.0, length);
  for (int i = 0; i < n; ++i) {
    // Midpoint rule with steps of 5e-5. The density is constant between its jumps, so error arises
    // only in the few steps that contain one, well within the 1e-3 allowed.
    const double x = (i + 0.5) * length / n;
    f += b.shear_density(x, length) * length / n;
    // Comparing at ten stations, 0.15 apart, also catches errors that would cancel over the whole
    // bar.
    if (i % 3000 == 2999) {
      EXPECT_NEAR(f, b.transfer_fraction((i + 1) * length / n, length), 1e-3) << x;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Anchorage draw-in
// ---------------------------------------------------------------------------------------

TEST(PrestressLosses, JackingForceAndAnchorStressSlope) {
  ksn::model::TendonLosses t;
  EXPECT_EQ(t.jacking_force(1.5e6), 1.5e6);
  // Until p0 is set the argument is returned as the jacking force; once set, p0 replaces it.
  t.p0 = 2e6;
  EXPECT_EQ(t.jacking_force(1.5e6), 2e6);
  EXPECT_EQ(t.anchor_stress_slope(1000.0), 0.0);
  t.mu = 0.25;
  t.alpha = -0.5;
  t.k = 0.125;
  // At the anchor the deviation has not begun: the wobble alone, 1000 x 0.125.
  EXPECT_EQ(t.anchor_stress_slope(1000.0), 125.0);
  t.s = 4.0;
  // With s given, the deviation is spread over that length: 1000 x (0.25 x 0.5 / 4 + 0.125) =
  // 156.25. The negative alpha enters by its magnitude, otherwise the result would be 93.75. The
  // inputs are exact in binary, so equality is used.
  EXPECT_EQ(t.anchor_stress_slope(1000.0), 156.25);
}

TEST(PrestressAnchorage, SingleAnchorRegimes) {
  const double ep = 195000.0, delta = 0.006, p = 2.0;
  // The lost stress forms a triangle of height 2 p omega and base omega. Its area p omega^2 must
  // equal ep delta = 1170, hence omega = sqrt(585).
  const double omega = std::sqrt(ep * delta / p);  // ~24.19 m
  // Wedge: the slipped zone stops at omega, loss 2 p omega at the anchor.
  auto r = anchorage_setback_bounded(ep, delta, p, 100.0, AnchorageEnds::Or);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->dsigma_origin, 2.0 * p * omega, 1e-9);
  EXPECT_NEAR(r->omega_origin, omega, 1e-12);
  EXPECT_EQ(r->dsigma_extremity, 0.0);
  EXPECT_EQ(r->omega_extremity, 0.0);
  EXPECT_FALSE(r->overlap);
  r = anchorage_setback_bounded(ep, delta, p, 100.0, AnchorageEnds::Ex);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->dsigma_extremity, 2.0 * p * omega, 1e-9);
  EXPECT_EQ(r->dsigma_origin, 0.0);
  // Full length: the slip area ep delta = (loss - p l) l spreads over the whole tendon.
  r = anchorage_setback_bounded(ep, delta, p, 20.0, AnchorageEnds::Or);
  ASSERT_TRUE(r);
  // The length 20 is shorter than omega, so the loss is still positive at the far end: it runs
  // from 1170 / 20 + 40 = 98.5 down to 18.5, and the mean of 58.5 over 20 gives back 1170.
  EXPECT_NEAR(r->dsigma_origin, ep * delta / 20.0 + p * 20.0, 1e-9);
  EXPECT_EQ(r->omega_origin, 20.0);
  // No friction (or a negative gradient): uniform ep delta / l.
  for (const double slope : {0.0, -3.0}) {
    r = anchorage_setback_bounded(ep, delta, slope, 50.0, AnchorageEnds::Ex);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->dsigma_extremity, ep * delta / 50.0, 1e-12);
    EXPECT_EQ(r->omega_extremity, 50.0);
  }
}

TEST(PrestressAnchorage, BothEnds) {
  const double ep = 195000.0, delta = 0.006, p = 2.0;
  const double omega = std::sqrt(ep * delta / p);
  // Zones apart: both ends carry the single-anchor pair, whatever the order.
  for (const AnchorageEnds ends : {AnchorageEnds::OrEx, AnchorageEnds::ExOr}) {
    const auto r = anchorage_setback_bounded(ep, delta, p, 100.0, ends);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->overlap);
    EXPECT_NEAR(r->dsigma_origin, 2.0 * p * omega, 1e-9);
    EXPECT_NEAR(r->dsigma_extremity, 2.0 * p * omega, 1e-9);
    EXPECT_NEAR(r->omega_extremity, omega, 1e-12);
  }
  // Zones overlap on 40 m: the first end keeps its wedge; the second slips into the rest,
  // u = 40 - omega, over the whole length with (ep delta + 2 p l u - p u^2) / l.
  const double l = 40.0;
  const double u = l - omega;
  // With omega about 24.19, u is about 15.81 and this loss about 80.0, against 96.7 at the end
  // anchored first.
  const double second = (ep * delta + 2.0 * p * l * u - p * u * u) / l;
  auto r = anchorage_setback_bounded(ep, delta, p, l, AnchorageEnds::OrEx);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->overlap);
  EXPECT_NEAR(r->dsigma_origin, 2.0 * p * omega, 1e-9);
  EXPECT_NEAR(r->omega_origin, omega, 1e-12);
  EXPECT_NEAR(r->dsigma_extremity, second, 1e-9);
  EXPECT_EQ(r->omega_extremity, l);
  // Swapping the order swaps the two results, so once the zones overlap the enumerator decides
  // which end keeps the wedge.
  r = anchorage_setback_bounded(ep, delta, p, l, AnchorageEnds::ExOr);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->overlap);
  EXPECT_NEAR(r->dsigma_extremity, 2.0 * p * omega, 1e-9);
  EXPECT_NEAR(r->dsigma_origin, second, 1e-9);
  EXPECT_EQ(r->omega_origin, l);
  // Full-length first anchor (u = 0): the second gets ep delta / l.
  r = anchorage_setback_bounded(ep, delta, p, 20.0, AnchorageEnds::OrEx);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->dsigma_origin, ep * delta / 20.0 + p * 20.0, 1e-9);
  // With u = 0 the formula for the second end reduces to 1170 / 20 = 58.5, while the first end has
  // 98.5.
  EXPECT_NEAR(r->dsigma_extremity, ep * delta / 20.0, 1e-9);
  // Without friction both ends see ep delta / l over the whole tendon.
  r = anchorage_setback_bounded(ep, delta, 0.0, 50.0, AnchorageEnds::ExOr);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->overlap);
  EXPECT_NEAR(r->dsigma_origin, ep * delta / 50.0, 1e-12);
  EXPECT_NEAR(r->dsigma_extremity, ep * delta / 50.0, 1e-12);
  EXPECT_EQ(r->omega_origin, 50.0);
  EXPECT_EQ(r->omega_extremity, 50.0);
}

TEST(PrestressAnchorage, UndefinedZoneCountsAsOverlapping) {
  // A NaN modulus passes the no-draw-in test; its undefined zone cannot be shown to fit
  // twice in the tendon, so both ends are treated as overlapping.
  for (const AnchorageEnds ends : {AnchorageEnds::OrEx, AnchorageEnds::ExOr}) {
    const auto r = anchorage_setback_bounded(kNaN, 0.006, 2.0, 40.0, ends);
    // An undefined modulus is not an error: the call succeeds and NaN carries through to both
    // losses.
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->overlap);
    EXPECT_TRUE(std::isnan(r->dsigma_origin));
    EXPECT_TRUE(std::isnan(r->dsigma_extremity));
  }
}

TEST(PrestressAnchorage, NoDrawInAndRefusal) {
  // Zero draw-in, zero modulus and negative draw-in all mean there is no slip to absorb. The last
  // two rows also have lengths 0 and -5 yet must succeed, so this test has to come before the
  // length check.
  for (const auto& [ep, delta, l] : {std::tuple{195000.0, 0.0, 30.0}, std::tuple{0.0, 0.006, 0.0},
                                     std::tuple{195000.0, -0.001, -5.0}}) {
    const auto r = anchorage_setback_bounded(ep, delta, 2.0, l, AnchorageEnds::OrEx);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dsigma_origin, 0.0);
    EXPECT_EQ(r->omega_origin, 0.0);
    EXPECT_EQ(r->dsigma_extremity, 0.0);
    EXPECT_EQ(r->omega_extremity, 0.0);
    EXPECT_FALSE(r->overlap);
  }
  struct Case {
    double l;
    std::string text;
  };
  for (const Case& c :
       {Case{0.0,
             "anchorage_setback_bounded: draw-in delta = 0.006 requested on a tendon of "
             "non-positive length l = 0 (no geometry to absorb the slip)"},
        Case{-2.5,
             "anchorage_setback_bounded: draw-in delta = 0.006 requested on a tendon of "
             "non-positive length l = -2.5 (no geometry to absorb the slip)"},
        Case{kNaN,
             "anchorage_setback_bounded: draw-in delta = 0.006 requested on a tendon of "
             "non-positive length l = NaN (no geometry to absorb the slip)"}}) {
    // With a real draw-in the length must be strictly positive. NaN is refused with the same
    // message, so the check must require l > 0 rather than reject l <= 0.
    const auto r = anchorage_setback_bounded(195000.0, 0.006, 2.0, c.l, AnchorageEnds::Or);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.text);
  }
}

}  // namespace
