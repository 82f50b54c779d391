// Load-balancing load of a parabolic tendon and the load-case form of a polyline trace,
// against hand-worked values.
#include "ksn/model/tendon.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "ksn/model/prestress.hpp"
#include "ksn/model/prestress_checks.hpp"

namespace {

using namespace ksn::model;

// Checks the loads that prestress puts on a bar and the messages for input outside its domain. A
// parabolic tendon goes from eccentricities to sag, from sag to a uniform load, and from there to
// a local bar load; a polyline trace becomes one concentrated load per interior kink. The last
// test covers the separate checks on eccentricities and friction coefficients, which return an
// empty optional when the value is acceptable.
TEST(PrestressTendon, BalancingLoad) {
  struct Case {
    const char* label;
    Tendon tendon;
    double length;
    // Mid-span eccentricity less the mean of the two end ones: -0.3 - (0.2 + 0.4) / 2 = -0.6 in
    // the chord case.
    double sag;
    // Follows -8 P sag / L^2: for 1000, -0.5 and 10 this is 4000 / 100 = 40. A length that is not
    // positive gives 0 without using the formula; squaring -3 would otherwise hide the sign and
    // yield about 444.
    double wy;
  };
  const Case cases[] = {
      // A parabola sagging toward -y under a positive force pushes the bar toward +y.
      {"symmetric sag", {5, 0.0, -0.5, 0.0, 1000.0}, 10.0, -0.5, 40.0},
      {"sag measured from the chord", {5, 0.2, -0.3, 0.4, 1.0e6}, 10.0, -0.6, 48000.0},
      {"straight eccentric tendon", {5, 0.25, 0.25, 0.25, 1.0e6}, 10.0, 0.0, 0.0},
      {"hogging profile", {5, -0.1, 0.3, -0.1, 2000.0}, 4.0, 0.4, -400.0},
      {"zero length", {5, 0.0, -0.5, 0.0, 1000.0}, 0.0, -0.5, 0.0},
      {"negative length", {5, 0.0, -0.5, 0.0, 1000.0}, -3.0, -0.5, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_DOUBLE_EQ(c.tendon.sag(), c.sag);
    EXPECT_DOUBLE_EQ(c.tendon.balancing_udl(c.length), c.wy);
    const BarUniform load = c.tendon.equivalent_bar_load(c.length);
    EXPECT_EQ(load.frame, LoadFrame::Local);
    EXPECT_EQ(load.bar, 5);
    EXPECT_EQ(load.wx, 0.0);
    EXPECT_DOUBLE_EQ(load.wy, c.wy);
    EXPECT_EQ(load.wz, 0.0);
  }
}

TEST(PrestressTrace, LoadCaseExample) {
  // A V-shaped duct dipping 1 m at mid-span: one kink of 2 P sin(atan(1/5)) upward.
  const CableTrace vee{3, {{0, 0, 0}, {5, 0, -1}, {10, 0, 0}}, 100.0};
  // The load at a kink is the force times the outgoing unit direction less the incoming one. Here
  // these are (5, 0, 1) and (5, 0, -1) over sqrt(26): x cancels and z leaves 200 / sqrt(26). The
  // position is the distance in x from the first point over the length, 5 / 10.
  const auto loads = vee.equivalent_bar_loads(10.0);
  ASSERT_EQ(loads.size(), 1u);
  const auto& l = std::get<BarConcentrated>(loads[0]);
  EXPECT_EQ(l.frame, LoadFrame::Local);
  EXPECT_EQ(l.bar, 3);
  EXPECT_EQ(l.at, 0.5);
  EXPECT_NEAR(l.fx, 0.0, 1e-12);
  EXPECT_EQ(l.fy, 0.0);
  EXPECT_NEAR(l.fz, 200.0 / std::sqrt(26.0), 1e-12);

  // A kink behind the first point is loaded at the origin.
  const CableTrace back{3, {{2, 0, 0}, {1, 0, -1}, {6, 0, 0}}, 100.0};
  const auto back_loads = back.equivalent_bar_loads(10.0);
  ASSERT_EQ(back_loads.size(), 1u);
  // Measured from the first point, the kink lies at (1 - 2) / 10 = -0.1, which is clamped to 0.
  EXPECT_EQ(std::get<BarConcentrated>(back_loads[0]).at, 0.0);

  const CableTrace two{3, {{0, 0, 0}, {10, 0, 0}}, 100.0};
  // Two points have no interior vertex and so no kink; a zero length, tested next, also returns no
  // load instead of dividing by it.
  EXPECT_TRUE(two.equivalent_bar_loads(10.0).empty());
  EXPECT_TRUE(vee.equivalent_bar_loads(0.0).empty());
}

// Eccentricities are examined in the order start, mid, end, so the case with an infinite middle
// and a NaN end names only the middle. A NaN coefficient must be caught by the finiteness test,
// since comparing NaN with zero is false and would let it pass as not negative.
TEST(PrestressChecks, NameTheFirstFieldOutsideItsDomain) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* label;
    std::optional<std::string> why;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"finite tendon", tendon_eccentricity_error(Tendon{1, 0.1, -0.2, 0.0, 1e6}), std::nullopt},
      {"NaN start", tendon_eccentricity_error(Tendon{1, kNaN, -0.2, 0.0, 1e6}), "e_start = NaN is not finite"},
      {"infinite mid-span", tendon_eccentricity_error(Tendon{1, 0.0, -kInf, kNaN, 1e6}), "e_mid = -inf is not finite"},
      {"NaN end", tendon_eccentricity_error(Tendon{1, 0.0, 0.0, kNaN, 1e6}), "e_end = NaN is not finite"},
      {"no friction", friction_coefficient_error("mu", 0.0), std::nullopt},
      {"friction", friction_coefficient_error("k", 0.005), std::nullopt},
      {"negative mu", friction_coefficient_error("mu", -0.19),
       "mu = -0.19 is negative: friction only takes force from a tendon, P = P0·e^(−(mu·|alpha| + k·s)) with mu, k "
       ">= 0"},
      {"NaN k", friction_coefficient_error("k", kNaN), "k = NaN is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.why, c.text);
  }
}

}  // namespace
