// Cable element in space: anchor forces in global axes, the tangent stiffness against central
// finite differences of the anchor forces, the Ernst surrogate and the failure texts.
#include "ksn/elements/cable_element.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ksn/elements/cable_ernst.hpp"

namespace ksn::elements {
namespace {

using model::Vec3;

// Default-constructed solver options, shared so that the planar and spatial solves being compared
// run under the same settings.
const CatenaryOptions kOptions{};

TEST(CableElementTest, AnchorForcesAreThePlanarStateTurnedIntoTheChordPlane) {
  // Horizontal run (40, 30): a = (0.8, 0.6); drop of 10 over a span of 50.
  const Vec3 p1{1.0, 2.0, 3.0};
  const Vec3 p2{41.0, 32.0, -7.0};
  const double l0 = 55.0, ea = 1e7, w = 30.0;
  const auto e = solve_cable_element_3d(p1, p2, l0, ea, w, kOptions);
  ASSERT_TRUE(e.has_value()) << e.error().message();
  // The planar solve takes the horizontal span hypot(40, 30) = 50 and the signed rise z2 - z1 = -7
  // - 3 = -10, negative because end 2 lies lower. Its h and v1 are the reference for the spatial
  // result.
  const auto planar = solve_catenary(50.0, -10.0, l0, ea, w, kOptions);
  ASSERT_TRUE(planar.has_value());

  const double h = planar->h;
  EXPECT_NEAR(e->dxh, 50.0, 1e-12);
  EXPECT_NEAR(e->end_forces.h, h, 1e-9 * h);
  EXPECT_NEAR(e->axis_h.x, 0.8, 1e-15);
  EXPECT_NEAR(e->axis_h.y, 0.6, 1e-15);
  // The normal axis is a turned a quarter turn counter-clockwise about z, so (0.8, 0.6) gives
  // (-0.6, 0.8); the opposite normal would fail here.
  EXPECT_NEAR(e->axis_n.x, -0.6, 1e-15);
  EXPECT_NEAR(e->axis_n.y, 0.8, 1e-15);
  EXPECT_NEAR(e->f1.x, 0.8 * h, 1e-9 * h);
  EXPECT_NEAR(e->f1.y, 0.6 * h, 1e-9 * h);
  EXPECT_NEAR(e->f1.z, planar->v1, 1e-9 * h);
  // Horizontal forces balance; the anchors share the cable's weight.
  EXPECT_NEAR(e->f1.x + e->f2.x, 0.0, 1e-9 * h);
  EXPECT_NEAR(e->f1.y + e->f2.y, 0.0, 1e-9 * h);
  // Both forces act on the anchors, so their vertical parts add up to the weight pulling down: -30
  // x 55 = -1650, taken over the unstretched length.
  EXPECT_NEAR(e->f1.z + e->f2.z, -w * l0, 1e-9 * w * l0);
}

// One cable geometry; `series` is the value expected of the solver's taut_series flag.
struct StiffnessCase {
  const char* name;
  Vec3 p1, p2;
  double l0, ea, w;
  bool series;
};

/// Forces the cable takes from its anchors (end 1 then end 2), the negatives of f1 and f2.
std::array<double, 6> taken_forces(const CableElementForces& e) {
  // The sign makes the derivative of these forces by the end positions the stiffness itself:
  // pulling an end outwards calls for a larger outward force there, hence a positive diagonal
  // term.
  return {-e.f1.x, -e.f1.y, -e.f1.z, -e.f2.x, -e.f2.y, -e.f2.z};
}

TEST(CableElementTest, TangentStiffnessMatchesCentralDifferencesOfTheAnchorForces) {
  // Only the series case has l0 below its chord: hypot(60, 15) = 61.85 against 61.8, so it must
  // stretch to reach. The others carry slack, for example a chord of 50.99 against l0 = 55.
  const std::vector<StiffnessCase> cases = {
      {"heavy, skew and descending", {1, 2, 3}, {41, 32, -7}, 55.0, 1e7, 30.0, false},
      {"taut light, along x (series)", {0, 0, 0}, {60, 0, 15}, 61.8, 2e7, 0.2, true},
      {"slack, steep, skew", {5, -3, 1}, {-20, 10, 40}, 50.0, 1e8, 8.0, false},
      {"level, shallow sag", {0, 0, 0}, {100, 0, 0}, 100.3, 1e8, 100.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto e = solve_cable_element_3d(c.p1, c.p2, c.l0, c.ea, c.w, kOptions);
    ASSERT_TRUE(e.has_value()) << e.error().message();
    // Pins the solver branch, so that a case cannot pass while testing the wrong one.
    EXPECT_EQ(e->end_forces.taut_series, c.series);
    const CableMatrix6 k = cable_element_stiffness(*e);
    const CableMatrix3 k3 = cable_node_stiffness(*e);
    // The largest entry scales the tolerance, because single entries may be zero or nearly so and
    // a relative check on them would fail on rounding.
    double k_max = 0.0;
    for (double v : k) k_max = std::max(k_max, std::fabs(v));

    const double chord = std::hypot(c.p2.x - c.p1.x, c.p2.y - c.p1.y, c.p2.z - c.p1.z);
    // The step follows the chord: a larger one adds truncation error, which grows with its square,
    // and a smaller one amplifies the rounding of the subtracted forces.
    const double step = 1e-6 * chord;
    for (int j = 0; j < 6; ++j) {
      // Shifts one coordinate and solves again from scratch with l0 unchanged. Columns 0 to 2 move
      // end 1 and 3 to 5 move end 2, so j = 4 moves y of end 2.
      const auto moved = [&](double by) {
        Vec3 a = c.p1, b = c.p2;
        Vec3& p = j < 3 ? a : b;
        (j % 3 == 0 ? p.x : j % 3 == 1 ? p.y : p.z) += by;
        const auto r = solve_cable_element_3d(a, b, c.l0, c.ea, c.w, kOptions);
        EXPECT_TRUE(r.has_value());
        return taken_forces(*r);
      };
      const auto plus = moved(step);
      const auto minus = moved(-step);
      for (int i = 0; i < 6; ++i) {
        const double fd = (plus[i] - minus[i]) / (2.0 * step);
        EXPECT_NEAR(k[6 * i + j], fd, 1e-6 * k_max) << "row " << i << " column " << j;
      }
    }
    // The 3 x 3 matrix is the end-2 block of the two-node matrix.
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_EQ(k3[3 * i + j], k[6 * (i + 3) + j + 3]);
    }
  }
}

// With the chord in the xz plane, a small sideways move of end 2 leaves the span unchanged to
// first order and only turns the plane. H then swings by dy / 80, which gives K_yy = H / 80 and no
// coupling of y with x or z.
TEST(CableElementTest, ChordAlongXHasOnlyThePendulumStiffnessAcross) {
  const auto e = solve_cable_element_3d({0, 0, 0}, {80, 0, -20}, 85.0, 5e7, 40.0, kOptions);
  ASSERT_TRUE(e.has_value()) << e.error().message();
  const CableMatrix3 k = cable_node_stiffness(*e);
  EXPECT_EQ(k[1], 0.0);
  EXPECT_EQ(k[5], 0.0);
  EXPECT_NEAR(k[4], e->end_forces.h / 80.0, 1e-12 * e->end_forces.h);
}

TEST(CableElementTest, ErnstStiffnessIsTheElasticAndSagFlexibilitiesInSeries) {
  // Weightless: the bar stiffness, no sag, no note.
  const auto bar = ernst_combined_stiffness(2e8, 50.0, 0.0, 1e5);
  ASSERT_TRUE(bar.has_value());
  EXPECT_EQ(bar->k_comb, 4e6);
  EXPECT_EQ(bar->sag_parameter, 0.0);
  EXPECT_FALSE(bar->note.has_value());

  // Ernst's equivalent modulus: E_eq / E = 1 / (1 + (w lc)^2 EA / (12 H^3)).
  const double ea = 3e8, lc = 120.0, w = 50.0, h = 1e6;
  // Here w lc = 6000, so the sag term is 3.6e7 x 3e8 / 1.2e19 = 9e-4 and the bar stiffness 2.5e6
  // drops by about 0.09 %. The sag parameter is 0.006.
  const auto r = ernst_combined_stiffness(ea, lc, w, h);
  ASSERT_TRUE(r.has_value());
  const double ratio = 1.0 / (1.0 + (w * lc) * (w * lc) * ea / (12.0 * h * h * h));
  EXPECT_NEAR(r->k_comb, ea / lc * ratio, 1e-12 * ea / lc);
  EXPECT_NEAR(r->sag_parameter, w * lc / h, 1e-15);
}

TEST(CableElementTest, ErnstSurrogateApproachesTheExactChordStiffnessOfAShallowCable) {
  // Level chord along x: the exact chord stiffness is K_xx; the surrogate error grows as lambda^2.
  for (const double l0 : {100.001, 100.05, 100.2}) {
    SCOPED_TRACE(l0);
    const auto e = solve_cable_element_3d({0, 0, 0}, {100, 0, 0}, l0, 1e8, 10.0, kOptions);
    ASSERT_TRUE(e.has_value()) << e.error().message();
    const double k_exact = cable_node_stiffness(*e)[0];
    // The surrogate gets H from the exact solution, so the comparison isolates the stiffness
    // formula from any error in the tension.
    const auto r = ernst_combined_stiffness(1e8, 100.0, 10.0, e->end_forces.h);
    ASSERT_TRUE(r.has_value());
    const double lambda = r->sag_parameter;
    // The bound tightens with the sag: 0.002 at lambda = 0.1. It is twice the chi^2/10 quoted in
    // the note text.
    EXPECT_LT(std::fabs(r->k_comb - k_exact) / k_exact, lambda * lambda / 5.0);
  }
}

// The threshold is strict: lambda = 0.1 itself gives no note. Just above it the printed value
// still rounds to 0.100000, and the exponent is written with one digit, as e-3.
TEST(CableElementTest, ErnstNoteAppearsOnlyAboveTheSagThreshold) {
  struct Case {
    const char* name;
    double w;
    std::string note;  // empty: no note
  };
  // lc = 10, H = 100: lambda = w / 10.
  const std::vector<Case> cases = {
      {"exactly 0.1", 1.0, ""},
      {"just above 0.1", 1.000001,
       "NOTE: cable sag parameter w*Lc/H = 0.100000 exceeds 0.1: the linear (Ernst) surrogate "
       "stiffness error bound chi^2/10 = 1.000e-3 exceeds 1e-3 relative; use the exact catenary "
       "regime"},
      {"0.2", 2.0,
       "NOTE: cable sag parameter w*Lc/H = 0.200000 exceeds 0.1: the linear (Ernst) surrogate "
       "stiffness error bound chi^2/10 = 4.000e-3 exceeds 1e-3 relative; use the exact catenary "
       "regime"},
  };
  for (const auto& c : cases) {
    const auto r = ernst_combined_stiffness(1e6, 10.0, c.w, 100.0);
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_EQ(r->note.value_or(""), c.note) << c.name;
  }
}

TEST(CableElementTest, FailuresReportTheirFixedTexts) {
  const double nan = std::nan("");
  const std::string vertical_tail =
      "): the (H,V) catenary parameterization degenerates; vertical hangers are not supported by "
      "this kernel";
  // The fixed EA and weight are valid, so a failure can come only from the points or l0. An
  // unexpected success yields a text that matches no expected message.
  const auto element = [](Vec3 p1, Vec3 p2, double l0) {
    const auto r = solve_cable_element_3d(p1, p2, l0, 1e6, 10.0, CatenaryOptions{});
    return r.has_value() ? std::string("(no error)") : r.error().message();
  };
  const auto ernst = [](double ea, double lc, double w, double h) {
    const auto r = ernst_combined_stiffness(ea, lc, w, h);
    return r.has_value() ? std::string("(no error)") : r.error().message();
  };
  struct Case {
    const char* name;
    std::string actual;
    std::string expected;
  };
  // The rows also fix the order of the checks. Coordinates go axis by axis over both ends, so x of
  // end 2 is reported before y of end 1. A vertical chord is reported before a negative l0, and
  // its scale is 10 from the height or 12 from the longer l0. An infinite l0 must be named itself,
  // since against an infinite scale a span of 5 would count as vertical. In the Ernst calls ea is
  // tested before lc, and lc and h fail with the L0 and tension-control texts.
  const std::vector<Case> cases = {
      {"x checked before y", element({0, nan, 0}, {nan, 1, 0}, 10), "non-finite cable input: p.x"},
      {"y of end 2", element({0, 0, 0}, {1, nan, 0}, 10), "non-finite cable input: p.y"},
      {"z of end 1", element({0, 0, INFINITY}, {1, 0, 0}, 10), "non-finite cable input: p.z"},
      {"vertical hanger before a bad l0", element({2, 3, 0}, {2, 3, 10}, -1),
       "vertical cable chord (horizontal projection 0 vs scale 10" + vertical_tail},
      {"vertical, scale from l0", element({2, 3, 0}, {2, 3, 10}, 12),
       "vertical cable chord (horizontal projection 0 vs scale 12" + vertical_tail},
      {"planar failure passes through", element({0, 0, 0}, {5, 0, 0}, 0),
       "cable L0 must be > 0 (got 0)"},
      {"an infinite l0 does not make the chord vertical", element({0, 0, 0}, {5, 0, 0}, INFINITY),
       "non-finite cable input: l0"},
      {"ernst ea NaN", ernst(nan, nan, 1, 1), "non-finite cable input: ea"},
      {"ernst lc", ernst(1, INFINITY, 1, 1), "non-finite cable input: lc"},
      {"ernst h", ernst(1, 1, 1, nan), "non-finite cable input: h"},
      {"ernst ea", ernst(-3, 1, 1, 1), "cable EA must be > 0 (got -3)"},
      {"ernst lc zero", ernst(1, 0, 1, 1), "cable L0 must be > 0 (got 0)"},
      {"ernst w", ernst(1, 1, -0.25, 1), "cable weight per length must be >= 0 (got -0.25)"},
      {"ernst h zero", ernst(1, 1, 1, 0), "tension-control target must be > 0 (got 0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

}  // namespace
}  // namespace ksn::elements
