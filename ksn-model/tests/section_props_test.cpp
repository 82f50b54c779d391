// Section properties along a bar, station checks, CONTRG variation and study-section
// abscissae.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ksn/model/section_props.hpp"
#include "ksn/model/study.hpp"

namespace ksn::model {
namespace {

// Checks how section properties are evaluated at a relative position xi along a bar and how bad
// values are reported, then how CONTRG stations and study abscissae are resolved. Most property
// tests build their stations through one small helper and pass them on as constant, linear or
// parabolic variations, or to the message check. Positions off the bar are handled differently
// from part to part: a linear section extrapolates, while CONTRG variations and study abscissae
// clamp to the bar. The tests share only constants and helpers, so they can run in any order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fills only the four main properties; sy and sz stay empty, which the tests on missing shear
// areas rely on.
Props station(double sx, double ix, double iy, double iz) {
  Props p;
  p.sx = sx;
  p.ix = ix;
  p.iy = iy;
  p.iz = iz;
  return p;
}

TEST(PropsAt, ConstantReturnsAllThirteenFieldsEverywhere) {
  Props p = station(0.02, 1e-5, 2e-4, 3e-4);
  p.sy = 0.01;
  p.sz = 0.015;
  p.ipol = 5e-4;
  p.vy = 0.1;
  p.wy = 0.2;
  p.vz = 0.3;
  p.wz = 0.4;
  p.exty = -0.05;
  p.extz = 0.06;
  // The last xi lies past the end of the bar: a constant section ignores the position, so
  // whole-struct equality must hold there too. The thirteen values differ from one another, so two
  // swapped fields would show up.
  for (const double xi : {0.0, 0.37, 1.0, 1.5}) EXPECT_EQ(props_at(Constant{p}, xi), p) << xi;
}

// One inertia follows the cube of a linearly varying height: its cube root is interpolated, then
// cubed. With 1 at the origin and 8 at the end, the roots are 1 and 2, the middle is 1.5 and the
// inertia 3.375, where plain interpolation gives 4.5. The axis letter, in either case, picks the
// inertia: z cubes iy, y cubes iz.
TEST(PropsAt, VarLinCubesTheInertiaOfTheVaryingHeight) {
  Props o = station(1.0, 2.0, 1.0, 1.0);
  Props e = station(3.0, 6.0, 8.0, 8.0);
  o.sy = 1.0;
  e.sy = 3.0;
  o.sz = 1.0;  // only at the origin: no sz anywhere
  o.ipol = 1.0;
  // Both ends carry ipol, and below both carry vy, yet the interpolated section has neither: a
  // linear variation drops them, while sy survives when both ends have it.
  e.ipol = 1.0;
  o.vy = e.vy = 0.5;
  for (const char32_t axis : {U'z', U'Z'}) {
    const Props mid = props_at(VarLin{o, e, axis}, 0.5);
    EXPECT_DOUBLE_EQ(mid.iy, 3.375);
    EXPECT_DOUBLE_EQ(mid.iz, 4.5);
    EXPECT_DOUBLE_EQ(mid.sx, 2.0);
    EXPECT_DOUBLE_EQ(mid.ix, 4.0);
    ASSERT_TRUE(mid.sy.has_value());
    EXPECT_DOUBLE_EQ(*mid.sy, 2.0);
    EXPECT_FALSE(mid.sz.has_value());
    EXPECT_FALSE(mid.ipol.has_value());
    EXPECT_FALSE(mid.vy.has_value());
  }
  for (const char32_t axis : {U'y', U'Y'}) {
    const Props mid = props_at(VarLin{o, e, axis}, 0.5);
    EXPECT_DOUBLE_EQ(mid.iy, 4.5);
    EXPECT_DOUBLE_EQ(mid.iz, 3.375);
  }
  // Extrapolates rather than clamps; negative inertias keep their sign in the cube rule.
  EXPECT_DOUBLE_EQ(props_at(VarLin{o, e, U'y'}, 1.5).sx, 4.0);
  // Cube roots of -1 and -8 are -1 and -2, so the middle is -1.5 and its cube -3.375. A power
  // function with exponent 1/3 would return NaN for these negative inputs.
  const Props neg = props_at(VarLin{station(1, 1, 1, -1), station(1, 1, 1, -8), U'y'}, 0.5);
  EXPECT_DOUBLE_EQ(neg.iz, -3.375);
}

// The parabola runs through the reciprocals of the three stations, not through the values. For sx
// these are 1, 0.5 and 0.25, giving 1 - 1.25 xi + 0.5 xi^2; at xi = 0.25 that is 0.71875, and the
// property is its inverse.
TEST(PropsAt, VarParaInterpolatesReciprocalsOnAParabola) {
  Props o = station(1.0, 1.0, 1.0, 1.0);
  Props m = station(2.0, 1.0, 1.0, 1.0);
  Props e = station(4.0, 1.0, 1.0, 1.0);
  o.sy = m.sy = e.sy = 0.5;
  o.sz = e.sz = 0.5;  // missing at mid: no sz
  const VarPara kind{o, m, e};
  EXPECT_DOUBLE_EQ(props_at(kind, 0.0).sx, 1.0);
  EXPECT_DOUBLE_EQ(props_at(kind, 0.5).sx, 2.0);
  EXPECT_DOUBLE_EQ(props_at(kind, 1.0).sx, 4.0);
  EXPECT_DOUBLE_EQ(props_at(kind, 0.25).sx, 1.0 / 0.71875);
  const Props q = props_at(kind, 0.3);
  // Equal stations should give back the same value, but the weighted reciprocals may round at xi =
  // 0.3, hence a tolerance instead of exact equality.
  EXPECT_NEAR(q.iy, 1.0, 1e-15);
  ASSERT_TRUE(q.sy.has_value());
  EXPECT_NEAR(*q.sy, 0.5, 1e-15);
  EXPECT_FALSE(q.sz.has_value());
}

TEST(HasShearArea, SeesAnyStation) {
  Props with = station(1, 1, 1, 1);
  with.sz = 0.3;
  const Props without = station(1, 1, 1, 1);
  EXPECT_FALSE(has_shear_area(Constant{without}));
  EXPECT_TRUE(has_shear_area(Constant{with}));
  EXPECT_TRUE(has_shear_area(VarLin{without, with, U'y'}));
  EXPECT_FALSE(has_shear_area(VarLin{without, without, U'y'}));
  // Only the middle station has a shear area here, so looking at the two ends alone would miss it.
  EXPECT_TRUE(has_shear_area(VarPara{without, with, without}));
  EXPECT_FALSE(has_shear_area(VarPara{without, without, without}));
}

// Properties are tested in a fixed order, the main ones sx, ix, iy, iz before the optional ones,
// and only the first failure is reported. Main values must be finite, and also positive when their
// flag is set. Of the optional values, sy and ipol must be positive whatever the flags, while vy
// may be negative and extz need only be finite.
TEST(CheckStationProps, ReportsTheFirstFailingProperty) {
  const RequiredProps none{false, false, false, false};
  const RequiredProps all{true, true, true, true};
  struct Case {
    const char* what;
    Props props;
    RequiredProps required;
    // Goes into the message as it stands, just before the property name, so a non-empty label
    // brings its own trailing space.
    std::string label;
    std::string text;  // empty: passes
  };
  // Starts from a station of ones, which satisfies even the strictest flags, so a case can fail
  // only through the fields its setter changes.
  const auto with = [](auto set) {
    Props p = station(1, 1, 1, 1);
    set(p);
    return p;
  };
  const Case cases[] = {
      {"sx zero not required", with([](Props& p) { p.sx = 0.0; }), none, "", ""},
      {"sx zero required", with([](Props& p) { p.sx = 0.0; }), all, "",
       "section 4: sx must be > 0 for this option (got 0)"},
      {"sx tests before ix", with([](Props& p) { p.sx = -1.0, p.ix = kNaN; }), all, "",
       "section 4: sx must be > 0 for this option (got -1)"},
      {"iy NaN not required", with([](Props& p) { p.iy = kNaN; }), none, "",
       "section 4: iy must be finite (got NaN)"},
      {"iz infinite", with([](Props& p) { p.iz = -INFINITY; }), none, "mi ",
       "section 4: mi iz must be finite (got -inf)"},
      {"labelled station", with([](Props& p) { p.iz = 0.0; }), all, "or ",
       "section 4: or iz must be > 0 for this option (got 0)"},
      {"sy zero", with([](Props& p) { p.sy = 0.0; }), none, "",
       "section 4: sy must be finite and > 0 (got 0)"},
      {"ipol NaN", with([](Props& p) { p.ipol = kNaN; }), none, "ex ",
       "section 4: ex ipol must be finite and > 0 (got NaN)"},
      {"vy negative passes", with([](Props& p) { p.vy = -3.0; }), all, "", ""},
      {"extz infinite", with([](Props& p) { p.extz = INFINITY; }), none, "",
       "section 4: extz must be finite (got inf)"},
      {"main before optional", with([](Props& p) { p.sy = -1.0, p.iz = 0.0; }), all, "",
       "section 4: iz must be > 0 for this option (got 0)"},
  };
  for (const Case& c : cases) {
    const auto r = check_station_props(4, c.label, c.props, c.required);
    if (c.text.empty()) {
      EXPECT_TRUE(r.has_value()) << c.what;
    } else {
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error().message(), c.text) << c.what;
    }
  }
}

// Unlike VarPara, the parabolic form interpolates the seven entries themselves, not their
// reciprocals. Positions outside 0 to 1 clamp to the nearest end, so xi = 2 gives exactly the end
// station.
TEST(ContrgVariation, ResolvesStationsAlongTheBar) {
  const ContrgStation o{1, 2, 3, 4, 5, 6, 7};
  const ContrgStation m{2, 2, 2, 2, 2, 2, 2};
  const ContrgStation e{3, 0, -3, 4, 5, 6, 9};
  EXPECT_EQ(ContrgVariation{ContrgVariation::cte{o}}.resolve(-7.0), o);
  const ContrgVariation lin{ContrgVariation::lin{o, e}};
  EXPECT_EQ(lin.resolve(-1.0), o);
  EXPECT_EQ(lin.resolve(2.0), e);
  // The third entry goes from 3 to -3, so its middle is 0; entries may change sign along the bar.
  EXPECT_DOUBLE_EQ(lin.resolve(0.5)[2], 0.0);
  const ContrgVariation para{ContrgVariation::para{o, m, e}};
  EXPECT_EQ(para.resolve(0.5), m);
  EXPECT_EQ(para.resolve(3.0), e);
  // First entry: parabola through (0, 1), (0.5, 2), (1, 3) is the line 1 + 2 xi.
  EXPECT_DOUBLE_EQ(para.resolve(0.25)[0], 1.5);
  // Last entry: 7 + (8 - 9 - 21) xi + (14 + 18 - 8) xi^2 at xi = 0.25.
  EXPECT_DOUBLE_EQ(para.resolve(0.25)[6], 7.0 - 22.0 * 0.25 + 24.0 * 0.0625);
  EXPECT_EQ(lin.kind(), "lin");
  EXPECT_EQ(para.kind(), "para");
}

using Pairs = std::vector<std::pair<double, double>>;

// Each result pairs a distance from the origin with the matching relative position. Zero divisions
// still yield both ends, like one division. Absolute inputs are clamped to the length and relative
// ones to 0..1, then sorted: on a bar of 10, the inputs 12 and 2.5 become 2.5 and 10. A zero
// length gives a relative position of 0 instead of 0/0.
TEST(StudyAbscissae, ResolvesEachAbscissaForm) {
  const struct {
    const char* what;
    SectionAbscissa abscissa;
    double length;
    Pairs expected;
  } cases[] = {
      {"divisions 0", {SectionAbscissa::divisions{0}}, 10.0, {{0, 0}, {10, 1}}},
      {"divisions 4",
       {SectionAbscissa::divisions{4}},
       10.0,
       {{0, 0}, {2.5, 0.25}, {5, 0.5}, {7.5, 0.75}, {10, 1}}},
      {"abs clamped and sorted", {SectionAbscissa::abs{{12.0, 2.5}}}, 10.0, {{2.5, 0.25}, {10, 1}}},
      {"abs on zero length", {SectionAbscissa::abs{{12.0, 2.5}}}, 0.0, {{0, 0}, {0, 0}}},
      {"abs on NaN length", {SectionAbscissa::abs{{3.0}}}, kNaN, {{kNaN, 0}}},
      {"rel clamped, duplicates kept",
       {SectionAbscissa::rel{{0.75, -1.0, 0.25, 0.75, 2.0}}},
       4.0,
       {{0, 0}, {1, 0.25}, {3, 0.75}, {3, 0.75}, {4, 1}}},
      {"rel empty", {SectionAbscissa::rel{{}}}, 4.0, {}},
      {"abs empty", {SectionAbscissa::abs{{}}}, 4.0, {}},
  };
  for (const auto& c : cases) {
    const Pairs got = StudySpec::abscissae(c.abscissa, c.length);
    // A fatal check, because the loop below indexes the expected list by the size of the result.
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (std::size_t k = 0; k < got.size(); ++k) {
      // NaN never compares equal to itself, so an expected NaN distance needs its own test; the
      // relative position is still compared as a number.
      if (std::isnan(c.expected[k].first)) {
        EXPECT_TRUE(std::isnan(got[k].first)) << c.what;
      } else {
        EXPECT_DOUBLE_EQ(got[k].first, c.expected[k].first) << c.what << " #" << k;
      }
      EXPECT_DOUBLE_EQ(got[k].second, c.expected[k].second) << c.what << " #" << k;
    }
  }
  // The last division lands exactly on the extremity whatever the rounding of i/m.
  const Pairs thirds = StudySpec::abscissae({SectionAbscissa::divisions{3}}, 7.0);
  EXPECT_EQ(thirds.back().second, 1.0);
  EXPECT_EQ(thirds.back().first, 7.0);
}

// Plain less-than is not a valid sort order once NaN is present, since NaN would count as
// equivalent to every number. The inputs scatter three NaNs among five numbers, so the ordering
// has to place them explicitly. They must also pass through the clamp unchanged, not turn into a
// bound.
TEST(StudyAbscissae, NaNAbscissaeSortAfterEveryNumber) {
  const Pairs got =
      StudySpec::abscissae({SectionAbscissa::rel{{0.5, kNaN, 0.2, kNaN, 0.1, 0.9, kNaN, 0.0}}}, 2.0);
  const double numbers[] = {0.0, 0.1, 0.2, 0.5, 0.9};
  ASSERT_EQ(got.size(), 8u);
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(got[k].second, numbers[k]) << k;
  for (std::size_t k = 5; k < 8; ++k) {
    EXPECT_TRUE(std::isnan(got[k].second)) << k;
    // The distance is the relative position times the length, so NaN carries over into it.
    EXPECT_TRUE(std::isnan(got[k].first)) << k;
  }
}

}  // namespace
}  // namespace ksn::model
