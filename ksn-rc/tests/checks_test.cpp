// The refusals of the section queries, their texts and their order.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "ksn/rc/state.hpp"
#include "rc_sections.hpp"

namespace {

using namespace ksn::rc;
using namespace ksn::rc::testing;

// Feeds faulty input to the section queries and compares the error that comes back, by text or by
// value. Most cases start from valid helper data and spoil it, sometimes twice, so that the
// reported error also fixes which check runs first. The law check, minimum steel and the fibre
// grid are tested the same way, together with the edge values they must accept.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(RcChecks, TextsInOrder) {
  struct Case {
    const char* name;
    std::function<void(RcConcreteSection&, std::vector<RcRebar>&, RcForces&)> spoil;
    std::string text;
  };
  // Cases with two faults pin the order: the action is checked before the law, and steel_e before
  // the fibres. The case named order swaps the two strains, so eps_cu2 = 0.002 lies below eps_c2 =
  // 0.0035 and is refused although it is positive itself.
  const Case cases[] = {
      {"NaN My before a bad law",
       [](auto& c, auto&, auto& a) {
         a.my = nan;
         c.law = ParabolaRectangle{0, 0, 0, 0};
       },
       "non-finite section action component: My"},
      {"fcd", [](auto& c, auto&, auto&) { std::get<ParabolaRectangle>(c.law).fcd = 0; },
       "sigma-epsilon law parameter fcd must be finite and > 0"},
      {"NaN n", [](auto& c, auto&, auto&) { std::get<ParabolaRectangle>(c.law).n = nan; },
       "sigma-epsilon law parameter n must be finite and > 0"},
      {"order", [](auto& c, auto&, auto&) { c.law = ParabolaRectangle{kFcd, 0.0035, 0.002, 2}; },
       "sigma-epsilon law parameter eps_cu2 must be finite and > 0"},
      {"steel_e before fibres",
       [](auto& c, auto&, auto&) {
         c.steel_e = -1;
         c.fibres[0].area = -1;
       },
       "sigma-epsilon law parameter steel_e must be finite and > 0"},
      {"fibre non-finite", [](auto& c, auto&, auto&) { c.fibres[2].y = nan; }, "concrete fibre 2 is malformed: non-finite"},
      {"fibre negative", [](auto& c, auto&, auto&) { c.fibres[1].area = -1; },
       "concrete fibre 1 is malformed: negative area"},
      {"rebar non-finite", [](auto&, auto& r, auto&) { r[1].fyk = nan; }, "non-finite rebar input: rebar"},
      {"rebar area", [](auto&, auto& r, auto&) { r[1].area = 0; }, "rebar 1 has non-positive area"},
      {"rebar fyk", [](auto&, auto& r, auto&) { r[0].fyk = -5; }, "rebar 0 has non-positive fyk"},
  };
  for (const Case& c : cases) {
    // Section, bars and action are rebuilt for each case, so one case's damage cannot reach the
    // next; the solve and the capacity must then refuse with the same text.
    RcConcreteSection section = concrete(0.3, 0.5, 2, 2);
    std::vector<RcRebar> bars = corner_bars(5e-4);
    RcForces action{-1e5, 0, 0};
    c.spoil(section, bars, action);
    EXPECT_EQ(rc_solve_state(section, bars, action).error().message(), c.text) << c.name;
    EXPECT_EQ(rc_capacity(section, bars, action).error().message(), c.text) << c.name;
  }
  // A zero-area concrete fibre passes.
  RcConcreteSection zero = concrete(0.3, 0.5, 2, 2);
  // Concrete fibres may have zero area, unlike bars, for which the table above expects a refusal
  // at exactly 0.
  zero.fibres[0].area = 0.0;
  EXPECT_TRUE(rc_solve_state(zero, corner_bars(5e-4), {-1e5, 0, 0}).has_value());
  // Only the capacity needs an ultimate strain, and asks for it before the law's parameters.
  RcConcreteSection elastic{LinearElastic{-1}, rectangle_fibres(0.3, 0.5, 2, 2), kEs};
  // This section has two faults, no ultimate strain and e = -1, so the error returned tells which
  // check came first.
  EXPECT_EQ(rc_capacity(elastic, {}, {1, 0, 0}).error(), (RcSectionError{RcSectionError::NoUltimateStrain{}}));
  EXPECT_EQ(rc_solve_state(elastic, {}, {1, 0, 0}).error().message(),
            "sigma-epsilon law parameter e must be finite and > 0");
}

TEST(RcChecks, LawChecksOfTheSetters) {
  // An empty result means the law is valid. Equal strains pass, so a parabola with no plateau
  // after it is allowed.
  EXPECT_FALSE(check_law(ParabolaRectangle{kFcd, 0.002, 0.002, 2}).has_value());
  EXPECT_EQ(check_law(Bilinear{1, 0})->message(), "sigma-epsilon law parameter fy must be finite and > 0");
  EXPECT_EQ(check_law(LinearElastic{std::numeric_limits<double>::infinity()})->message(),
            "sigma-epsilon law parameter e must be finite and > 0");
}

TEST(RcMinSteel, RatioFloorAndRefusals) {
  const std::vector<RcFibre> one{{0, 0, 0.15}};
  // The ratio is 0.26 * fctm / fyk = 0.26 * 2.9 / 500 = 0.001508. With fctm = 2.2 it would be
  // 0.001144, so the floor of 0.0013 takes over in the next check.
  EXPECT_NEAR(*rc_min_steel(one, 2.9, 500), 0.001508 * 0.15, 1e-15);
  EXPECT_EQ(*rc_min_steel(one, 2.2, 500), 0.0013 * 0.15);
  // The areas sum to zero as well, yet the answer names fibre 1: a malformed fibre is reported
  // ahead of an empty total.
  const std::vector<RcFibre> bad{{0, 0, 1}, {0, 0, -1}};
  EXPECT_EQ(rc_min_steel(bad, 2.9, 500).error().message(), "concrete fibre 1 is malformed: negative area");
  const std::vector<RcFibre> inf{{0, 0, std::numeric_limits<double>::infinity()}};
  EXPECT_EQ(rc_min_steel(inf, 2.9, 500).error().message(), "concrete fibre 0 is malformed: negative area");
  // Negative zero does not count as a negative area; both fibres pass that check, and the zero
  // total is refused just like an empty list.
  const std::vector<RcFibre> zero{{0, 0, 0.0}, {0, 0, -0.0}};
  EXPECT_EQ(rc_min_steel(zero, 2.9, 500).error(), (RcSectionError{RcSectionError::RadialSearchBracket{}}));
  EXPECT_EQ(rc_min_steel({}, 2.9, 500).error(), (RcSectionError{RcSectionError::RadialSearchBracket{}}));
  EXPECT_EQ(rc_min_steel(one, 0, 500).error().message(), "sigma-epsilon law parameter fctm must be finite and > 0");
  EXPECT_EQ(rc_min_steel(one, 2.9, nan).error().message(), "sigma-epsilon law parameter fyk must be finite and > 0");
}

TEST(RcFibres, RectangleGrid) {
  // Fibres sit at cell centres of a rectangle centred on the origin: two cells of width 1 across a
  // width of 2 lie at y = -0.5 and 0.5.
  EXPECT_EQ(rectangle_fibres(2, 1, 2, 1), (std::vector<RcFibre>{{-0.5, 0, 1}, {0.5, 0, 1}}));
  const auto grid = rectangle_fibres(0.3, 0.5, 3, 2);
  ASSERT_EQ(grid.size(), 6u);
  EXPECT_EQ(grid[1].y, grid[0].y);  // z runs inner
  EXPECT_NEAR(grid[1].z, 0.125, 1e-15);
  EXPECT_TRUE(rectangle_fibres(1, 1, 0, 5).empty());
  EXPECT_TRUE(rectangle_fibres(1, 1, 5, 0).empty());
  // With a 64-bit size_t the product 2^32 * 2^32 wraps to 0, which would look like an empty grid;
  // the call must throw instead.
  EXPECT_THROW(rectangle_fibres(1, 1, std::size_t{1} << 32, std::size_t{1} << 32), std::bad_alloc);
}

}  // namespace
