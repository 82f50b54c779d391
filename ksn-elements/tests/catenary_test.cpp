// Planar elastic catenary: closure against the closed form and an independent integration of
// the cable shape, flexibility against finite differences, the length and tension solves, and
// the failure texts.
#include "ksn/elements/catenary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ksn::elements {
namespace {

// Checks an elastic-cable solver from several independent directions, so that an error shared by
// the solver and its own closure would still show. The forward tests solve for the first end's
// forces (H, V1) and compare them with a span equation solved by bisection, with Simpson integrals
// of the cable's slope and with the straight-bar formula. The inverse tests find an unstrained
// length from a tension and feed it back or compare it with a second route. The remaining tests
// pin the flexibility, the switch between the two formulas, and the failures with their texts,
// order and payloads.
const CatenaryOptions kOptions{};

/// Chord projections of a cable with end forces (h, v1), by Simpson integration of the slope of
/// the stretched cable, dx/ds = H (1/T + 1/ea), dz/ds = V(s) (1/T + 1/ea), V(s) = v1 + w s.
std::pair<double, double> integrate_chord(double h, double v1, double l0, double ea, double w) {
  // Simpson's rule takes the intervals in pairs, so n must stay even. The 4001 points then carry
  // the weights 1, 4, 2, 4, ..., 2, 4, 1; an odd n would weight the last points wrongly.
  constexpr int n = 4000;
  const double step = l0 / n;
  double sx = 0.0;
  double sz = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double v = v1 + w * step * i;
    // Both slopes share the factor 1/T + 1/ea, which is then multiplied by h for dx and by v for
    // dz. T must not be zero, and an h above zero ensures that.
    const double stretch = 1.0 / std::sqrt(h * h + v * v) + 1.0 / ea;
    const double weight = (i == 0 || i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    sx += weight * h * stretch;
    sz += weight * v * stretch;
  }
  return {sx * step / 3.0, sz * step / 3.0};
}

/// Horizontal tension of a level cable from its span equation
/// dx = H l0 / ea + (2H / w) asinh(w l0 / (2H)), by bisection on H.
double level_span_tension(double dx, double l0, double ea, double w) {
  // The span grows steadily with H, so the equation has a single root and bisection cannot settle
  // on a false one. w must be above zero because it divides the second term.
  const auto span = [&](double h) {
    return h * l0 / ea + (2.0 * h / w) * std::asinh(w * l0 / (2.0 * h));
  };
  double lo = 1e-6;
  double hi = 1e12;
  for (int i = 0; i < 400; ++i) {
    // The midpoint is geometric because the bracket covers 18 decades: the first trial is
    // sqrt(1e-6 * 1e12) = 1000, where an arithmetic mean would start at 5e11.
    const double mid = std::sqrt(lo * hi);
    (span(mid) < dx ? lo : hi) = mid;
  }
  return std::sqrt(lo * hi);
}

// The series flag states which branch the solver is expected to take, so a case cannot pass
// unnoticed through the other formula.
struct LevelCase {
  const char* name;
  double dx, l0, ea, w;
  bool series;
};

TEST(CatenaryTest, LevelChordMatchesSpanEquationSagAndEndTensions) {
  // The third cable is shorter than its span, so it stretches by about 0.05 / 99.95 = 5e-4 and
  // carries an H of about 5e4. Its weight, 2 * 99.95 = 199.9, is then about 0.004 of H, which puts
  // it on the series branch.
  const std::vector<LevelCase> cases = {
      {"deep sag", 100.0, 130.0, 1e8, 50.0, false},
      {"moderate sag", 100.0, 102.0, 2e7, 50.0, false},
      {"taut light (series)", 100.0, 99.95, 1e8, 2.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = solve_catenary(c.dx, 0.0, c.l0, c.ea, c.w, kOptions);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->taut_series, c.series);
    EXPECT_EQ(r->regime, CableRegime::Exact);

    const double big_w = c.w * c.l0;
    const double h = level_span_tension(c.dx, c.l0, c.ea, c.w);
    EXPECT_NEAR(r->h, h, 1e-9 * h);
    // Level supports share the weight equally. The vertical force rises by the full weight along
    // the cable, so it runs from -W/2 to +W/2; for the deep sag W = 6500 and v1 = -3250.
    EXPECT_NEAR(r->v1, -big_w / 2.0, 1e-9 * (h + big_w));

    const double t1 = std::hypot(r->h, r->v1);
    const double t2 = std::hypot(r->h, r->v1 + big_w);
    EXPECT_NEAR(t1, t2, 1e-9 * t1);

    // Mid-length point: half the span out, and down by the elastic-catenary sag.
    const double sag = (t1 - r->h) / c.w + c.w * c.l0 * c.l0 / (8.0 * c.ea);
    // Cutting the cable at half its length leaves the first end's forces unchanged, so the closure
    // of that half gives the mid-length point. The sag adds the geometric drop (T1 - H) / w to the
    // elastic one, v1 l0 / (2 ea) + w l0^2 / (8 ea) in size, which is w l0^2 / (8 ea) for v1 = -w
    // l0 / 2. dz counts upwards, hence the minus sign.
    const CatenaryClosure half = catenary_closure(r->h, r->v1, c.l0 / 2.0, c.ea, c.w);
    EXPECT_NEAR(half.dx, c.dx / 2.0, 1e-9 * c.dx);
    EXPECT_NEAR(half.dz, -sag, 1e-9 * c.dx);
  }
}

struct ChordCase {
  const char* name;
  double dx, dz, l0, ea, w;
};

// A negative dz puts the second end below the first. In "taut stretched" the chord is sqrt(100^2 +
// 10^2) = 100.5 against 99 unstrained, a strain of about 1.5 %.
const std::vector<ChordCase> kChordCases = {
    {"inclined slack", 80.0, 30.0, 95.0, 2e7, 20.0},
    {"descending heavy", 120.0, -45.0, 160.0, 5e8, 800.0},
    {"steep", 10.0, 60.0, 62.0, 1e7, 5.0},
    {"taut light (series)", 80.0, -20.0, 82.4, 1e7, 0.4},
    {"taut stretched", 100.0, 10.0, 99.0, 1e6, 2.0},
};

TEST(CatenaryTest, SolvedEndForcesReproduceTheChordOfTheIntegratedShape) {
  for (const auto& c : kChordCases) {
    SCOPED_TRACE(c.name);
    const auto r = solve_catenary(c.dx, c.dz, c.l0, c.ea, c.w, kOptions);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_GT(r->h, 0.0);
    // The chord and the length must come back exactly as given; values rebuilt from the solved
    // forces would differ by rounding.
    EXPECT_EQ(r->dx, c.dx);
    EXPECT_EQ(r->dz, c.dz);
    EXPECT_EQ(r->l0, c.l0);
    // The forces go through numerical integration instead of catenary_closure, so a mistake in the
    // closed form cannot cancel itself out here.
    const auto [ix, iz] = integrate_chord(r->h, r->v1, c.l0, c.ea, c.w);
    const double scale = std::hypot(c.dx, c.dz);
    EXPECT_NEAR(ix, c.dx, 1e-9 * scale);
    EXPECT_NEAR(iz, c.dz, 1e-9 * scale);
  }
}

TEST(CatenaryTest, FlexibilityIsTheDerivativeOfTheClosure) {
  struct Point {
    const char* name;
    double h, v1, l0, ea, w;
  };
  // The inclined and steep series points lie just under the switch at w l0 / H = 0.005, with 9.8 *
  // 50 / 1e5 = 0.0049 and 1.6 * 30 / 1e4 = 0.0048, where the series has the most to prove.
  const std::vector<Point> points = {
      {"closed, sagging", 1000.0, -2000.0, 100.0, 1e7, 40.0},
      {"closed, rising", 500.0, 300.0, 60.0, 1e6, 25.0},
      {"series, inclined", 1e5, -3e4, 50.0, 1e7, 9.8},
      {"series, weightless", 2e4, 7e3, 40.0, 5e6, 0.0},
      {"series, steep", 1e4, 5e4, 30.0, 1e8, 1.6},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(p.name);
    const CatenaryClosure c = catenary_closure(p.h, p.v1, p.l0, p.ea, p.w);
    const auto at = [&](double h, double v1, double l0) {
      return catenary_closure(h, v1, l0, p.ea, p.w);
    };
    // The steps follow the size of each variable, as one fixed step would be too coarse for some
    // points and lost in rounding for others. The step in V1 is taken from the whole tension, so
    // it stays useful when V1 is small beside H.
    const double dh = 1e-5 * p.h;
    const double dv = 1e-5 * std::hypot(p.h, p.v1);
    const double dl = 1e-6 * p.l0;
    const CatenaryClosure hp = at(p.h + dh, p.v1, p.l0), hm = at(p.h - dh, p.v1, p.l0);
    const CatenaryClosure vp = at(p.h, p.v1 + dv, p.l0), vm = at(p.h, p.v1 - dv, p.l0);
    const CatenaryClosure lp = at(p.h, p.v1, p.l0 + dl), lm = at(p.h, p.v1, p.l0 - dl);
    // Differences taken across the switch would mix the two formulas, so the stepped state has to
    // stay on the same branch.
    ASSERT_EQ(hp.taut_series, c.taut_series);
    const double f_scale = std::fabs(c.f11) + std::fabs(c.f22);
    EXPECT_NEAR(c.f11, (hp.dx - hm.dx) / (2.0 * dh), 1e-9 * f_scale);
    EXPECT_NEAR(c.f12, (vp.dx - vm.dx) / (2.0 * dv), 1e-9 * f_scale);
    // The flexibility matrix is symmetric and holds this term once, so f12 is checked against both
    // cross derivatives: dx by V1 and dz by H. The tolerance uses the diagonal terms because f12
    // can be much smaller than they are.
    EXPECT_NEAR(c.f12, (hp.dz - hm.dz) / (2.0 * dh), 1e-9 * f_scale);
    EXPECT_NEAR(c.f22, (vp.dz - vm.dz) / (2.0 * dv), 1e-9 * f_scale);
    EXPECT_NEAR(c.dx_dl0, (lp.dx - lm.dx) / (2.0 * dl), 1e-9);
    EXPECT_NEAR(c.dz_dl0, (lp.dz - lm.dz) / (2.0 * dl), 1e-9);
  }
}

TEST(CatenaryTest, SeriesAndClosedBranchesAgreeAtTheSwitch) {
  const double h = 2e5, v1 = -4e4, l0 = 50.0, ea = 3e7;
  // The branch changes at w l0 = 0.005 H, here at w = 0.005 * 2e5 / 50 = 20. Weights one part in
  // 1e9 to either side select different formulas while the true answers hardly differ, so what
  // remains is the gap between the formulas.
  const double w_switch = 0.005 * h / l0;
  const CatenaryClosure below = catenary_closure(h, v1, l0, ea, w_switch * (1.0 - 1e-9));
  const CatenaryClosure above = catenary_closure(h, v1, l0, ea, w_switch * (1.0 + 1e-9));
  ASSERT_TRUE(below.taut_series);
  ASSERT_FALSE(above.taut_series);
  const double rel = 1e-10;
  EXPECT_NEAR(below.dx, above.dx, rel * l0);
  EXPECT_NEAR(below.dz, above.dz, rel * l0);
  EXPECT_NEAR(below.f11, above.f11, 1e-7 * std::fabs(above.f11));
  EXPECT_NEAR(below.f12, above.f12, 1e-7 * std::fabs(above.f11));
  EXPECT_NEAR(below.f22, above.f22, 1e-7 * std::fabs(above.f22));
  EXPECT_NEAR(below.dx_dl0, above.dx_dl0, rel);
  EXPECT_NEAR(below.dz_dl0, above.dz_dl0, rel);
}

TEST(CatenaryTest, TautWeightlessCableIsTheElasticBarAndNeedsNoIteration) {
  const double dx = 30.0, dz = 40.0, l0 = 49.5, ea = 2e6;
  const auto r = solve_catenary(dx, dz, l0, ea, 0.0, kOptions);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // The 30-40 chord is 50 long, so t = 2e6 * (50 / 49.5 - 1) = 20202, split by the chord's
  // direction into 12121 horizontally and 16162 vertically.
  const double t = ea * (50.0 / l0 - 1.0);
  EXPECT_EQ(r->iters, 0u);
  EXPECT_NEAR(r->h, t * 0.6, 1e-9 * t);
  EXPECT_NEAR(r->v1, t * 0.8, 1e-9 * t);
  EXPECT_NEAR(r->stretched_length(), 50.0, 1e-12 * 50.0);
}

TEST(CatenaryTest, StretchedLengthIsTheIntegralOfTheElasticElongation) {
  for (const auto& c : kChordCases) {
    SCOPED_TRACE(c.name);
    const auto r = solve_catenary(c.dx, c.dz, c.l0, c.ea, c.w, kOptions);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    constexpr int n = 4000;
    const double step = c.l0 / n;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
      const double v = r->v1 + c.w * step * i;
      const double weight = (i == 0 || i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
      sum += weight * (1.0 + std::hypot(r->h, v) / c.ea);
    }
    const double expected = sum * step / 3.0;
    EXPECT_NEAR(r->stretched_length(), expected, 1e-11 * c.l0);
    // No curve is shorter than the chord between its ends; the small factor leaves room for
    // rounding when the cable is nearly straight.
    EXPECT_GE(r->stretched_length(), std::hypot(c.dx, c.dz) * (1.0 - 1e-12));
  }
}

TEST(CatenaryTest, UnstrainedLengthForAHorizontalTensionGivesThatTensionBack) {
  struct Case {
    const char* name;
    double dx, dz, h, ea, w;
  };
  // In the weightless case the cable is a straight bar: T = 1e4 * 41.231 / 40 = 10308, and the
  // length is 41.231 / 1.010308 = 40.81. That is shorter than the chord, as the solve back needs,
  // since a slack weightless cable is refused.
  const std::vector<Case> cases = {
      {"level heavy", 100.0, 0.0, 5000.0, 1e8, 50.0},
      {"inclined", 80.0, 30.0, 2e4, 2e7, 20.0},
      {"taut light (series)", 60.0, -15.0, 3e5, 1e7, 0.5},
      {"weightless", 40.0, 10.0, 1e4, 1e6, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = solve_catenary_l0(c.dx, c.dz, c.h, c.ea, c.w, kOptions);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->h, c.h);
    const auto back = solve_catenary(c.dx, c.dz, r->l0, c.ea, c.w, kOptions);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_NEAR(back->h, c.h, 1e-8 * c.h);
    EXPECT_NEAR(back->v1, r->v1, 1e-8 * c.h);
  }
}

TEST(CatenaryTest, TensionControlFindsTheUnstrainedLengthOfTheTargetTension) {
  using M = TensionTarget::Measure;
  struct Case {
    const char* name;
    double dx, dz, ea, w;
    TensionTarget target;
  };
  const std::vector<Case> cases = {
      {"H, level", 100.0, 0.0, 1e8, 50.0, {M::H, 2e4}},
      {"T1, inclined", 80.0, 30.0, 2e7, 20.0, {M::T1, 1.5e4}},
      {"T2, inclined", 80.0, 30.0, 2e7, 20.0, {M::T2, 1.5e4}},
      {"T2, descending", 120.0, -45.0, 5e8, 800.0, {M::T2, 3e5}},
      {"H, taut light", 60.0, -15.0, 1e7, 0.5, {M::H, 3e5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = tension_control_l0(c.dx, c.dz, c.target, c.ea, c.w, kOptions);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->forces.l0, r->l0);
    const CableEndForces& f = r->forces;
    // The controlled quantity is rebuilt from the returned end forces. T2 needs the weight added
    // to V1, because the vertical force at the far end is v1 + w l0.
    const double measure = c.target.measure == M::H    ? f.h
                           : c.target.measure == M::T1 ? std::hypot(f.h, f.v1)
                                                       : std::hypot(f.h, f.v1 + c.w * f.l0);
    EXPECT_NEAR(measure, c.target.value, 1e-7 * c.target.value);
    if (c.target.measure == M::H) {
      // The Newton solve on (V1, l0) reaches the same length by another road.
      const auto direct = solve_catenary_l0(c.dx, c.dz, c.target.value, c.ea, c.w, kOptions);
      ASSERT_TRUE(direct.has_value()) << direct.error().message();
      EXPECT_NEAR(direct->l0, r->l0, 1e-10 * r->l0);
    }
  }
}

TEST(CatenaryTest, TensionControlOfAWeightlessCableIsTheElasticBar) {
  // The taut bar carries T = ea (Lc / l0 - 1); lengths searched past the chord hang slack.
  const double ea = 2e6, lc = 50.0;
  for (const auto measure : {TensionTarget::Measure::H, TensionTarget::Measure::T1}) {
    const double t = 0.01 * ea;
    // Both measures describe the same bar: T = 2e4 has the horizontal part 0.6 * 2e4 = 12000, so
    // either target must give l0 = 50 / 1.01 = 49.505.
    const double target = measure == TensionTarget::Measure::H ? t * 0.6 : t;
    const auto r = tension_control_l0(30.0, 40.0, {measure, target}, ea, 0.0, kOptions);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_NEAR(r->l0, lc / 1.01, 1e-12 * lc);
  }
}

struct ErrorCase {
  const char* name;
  std::function<std::string()> run;
  std::string expected;
};

template <class T>
std::string error_text(const std::expected<T, CableError>& r) {
  // A call that unexpectedly succeeds yields a text that matches none of the expected ones, so it
  // shows up as an ordinary mismatch.
  return r.has_value() ? std::string("(no error)") : r.error().message();
}

TEST(CatenaryTest, FailuresReportTheirFixedTexts) {
  const double nan = std::nan("");
  const double inf = INFINITY;
  const auto solve = [](double dx, double dz, double l0, double ea, double w,
                        CatenaryOptions o = CatenaryOptions{}) {
    return error_text(solve_catenary(dx, dz, l0, ea, w, o));
  };
  const auto solve_l0 = [](double dx, double dz, double h, double ea, double w) {
    return error_text(solve_catenary_l0(dx, dz, h, ea, w, CatenaryOptions{}));
  };
  const auto control = [](double dx, double dz, TensionTarget t,
                          CatenaryOptions o = CatenaryOptions{}) {
    return error_text(tension_control_l0(dx, dz, t, 1e7, 10.0, o));
  };
  const std::string vertical_tail =
      "): the (H,V) catenary parameterization degenerates; vertical hangers are not supported by "
      "this kernel";
  // Several rows hold two bad inputs to fix which is reported: a bad dz comes before l0, and ea
  // before l0. The vertical text's scale is the length 12 when that exceeds the chord of 10, and
  // the chord 8 when no length is given.
  const std::vector<ErrorCase> cases = {
      {"dx NaN", [&] { return solve(nan, 0, 10, 1, 1); }, "non-finite cable input: dx"},
      {"dz inf before l0 NaN", [&] { return solve(1, inf, nan, 1, 1); },
       "non-finite cable input: dz"},
      {"l0 NaN", [&] { return solve(1, 0, nan, 1, 1); }, "non-finite cable input: l0"},
      {"ea inf", [&] { return solve(1, 0, 1, inf, 1); }, "non-finite cable input: ea"},
      {"w NaN", [&] { return solve(1, 0, 1, 1, nan); }, "non-finite cable input: w"},
      {"ea zero before l0", [&] { return solve(1, 0, -1, 0, 1); }, "cable EA must be > 0 (got 0)"},
      {"l0 negative", [&] { return solve(1, 0, -2, 1, 1); }, "cable L0 must be > 0 (got -2)"},
      {"w negative", [&] { return solve(1, 0, 2, 1, -1.5); },
       "cable weight per length must be >= 0 (got -1.5)"},
      {"vertical chord", [&] { return solve(0, 10, 12, 1e6, 1); },
       "vertical cable chord (horizontal projection 0 vs scale 12" + vertical_tail},
      {"chord at 1.05 l0", [&] { return solve(10.5, 0, 10, 1e6, 1); },
       "chord length 10.5 exceeds the stretched cable length admissible within the linear-elastic "
       "model (10.5 at 0.05 mean strain)"},
      {"weightless slack", [&] { return solve(9, 0, 10, 1e6, 0); },
       "weightless cable with chord 9 <= L0 10: zero tension, indeterminate geometry"},
      {"newton cap", [&] { return solve(100, 20, 140, 1e8, 50, {.max_iterations = 1}); },
       "catenary-newton did not converge within 1 iterations"},
      {"h NaN", [&] { return solve_l0(10, 0, nan, 1e6, 1); }, "non-finite cable input: h"},
      {"h zero", [&] { return solve_l0(10, 0, 0, 1e6, 1); },
       "tension-control target must be > 0 (got 0)"},
      {"l0 solve, vertical", [&] { return solve_l0(0, 8, 100, 1e6, 1); },
       "vertical cable chord (horizontal projection 0 vs scale 8" + vertical_tail},
      {"target NaN",
       [&] {
         return control(100, 0, {TensionTarget::Measure::T1, nan});
       },
       "non-finite cable input: target tension"},
      {"target negative",
       [&] {
         return control(100, 0, {TensionTarget::Measure::H, -1});
       },
       "tension-control target must be > 0 (got -1)"},
      {"target above the elastic cap",
       [&] {
         // With ea = 1e7 and at most 5 % strain the cable can carry about 5e5, so a target of 1e6
         // has no solution.
         return control(104.5, 0, {TensionTarget::Measure::H, 1e6});
       },
       "tension control could not bracket the taut-branch root on L0 in [100, 100]: target tension "
       "above the elastic cap or below the self-weight floor"},
      {"brent cap zero",
       [&] {
         return control(100, 0, {TensionTarget::Measure::H, 1e4}, {.brent_max_iterations = 0});
       },
       "brent-tension-control did not converge within 0 iterations"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.run(), c.expected) << c.name;
  }
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((CableError{CableError::NotConverged{100, "catenary-newton"}}.message()),
            "catenary-newton did not converge within 100 iterations");
}

TEST(CatenaryTest, FailuresCarryTheirPayloads) {
  // Too high a horizontal tension for the rigidity: the found length would stretch over 5 %.
  const auto stretched = solve_catenary_l0(100.0, 0.0, 1e5, 1e6, 1.0, kOptions);
  // H / ea = 0.1, so the length found is near 100 / 1.1 = 90.9, and 5 % strain would take it only
  // to about 95.5.
  ASSERT_FALSE(stretched.has_value());
  const auto* over = std::get_if<CableError::OverStretched>(&stretched.error().kind);
  ASSERT_NE(over, nullptr) << stretched.error().message();
  EXPECT_EQ(over->chord, 100.0);
  EXPECT_LT(over->admissible, 100.0);

  // An end tension below what the cable's own weight needs on a long cable.
  const auto floor =
      tension_control_l0(100.0, 0.0, {TensionTarget::Measure::T1, 1.0}, 1e7, 10.0, kOptions);
  // At w = 10 a level cable over 100 weighs about 1000 and each end must hold half of it, so an
  // end tension of 1 cannot be reached.
  ASSERT_FALSE(floor.has_value());
  const auto* bracket = std::get_if<CableError::BracketFailed>(&floor.error().kind);
  ASSERT_NE(bracket, nullptr) << floor.error().message();
  EXPECT_GT(bracket->upper, bracket->lower);
  EXPECT_NEAR(bracket->upper / bracket->lower, 1.05, 1e-12);
}

TEST(CatenaryTest, RegimeKeywords) {
  EXPECT_EQ(cable_regime_name(CableRegime::Exact), "exact");
  EXPECT_EQ(cable_regime_name(CableRegime::LinearSurrogate), "linear_surrogate");
}

}  // namespace
}  // namespace ksn::elements
