// The strain-plane solve of a reinforced-concrete section.
#include <gtest/gtest.h>

#include <cmath>

#include "ksn/rc/state.hpp"
#include "rc_sections.hpp"

namespace {

using namespace ksn::rc;
using namespace ksn::rc::testing;

TEST(RcState, ZeroActionIsTheZeroPlaneAtOnce) {
  RcEvaluationCount count;
  const RcSectionState s = *rc_solve_state(concrete(0.3, 0.5, 6, 10), bottom_bars(), {0, 0, 0}, count);
  EXPECT_EQ(s.eps0, 0.0);
  EXPECT_EQ(s.ky, 0.0);
  EXPECT_EQ(s.kz, 0.0);
  EXPECT_TRUE(s.converged);
  EXPECT_EQ(count.planes, 1u);
}

TEST(RcState, ElasticSectionUnderAxialForce) {
  const double e = 30e9, as = 5e-4;
  RcConcreteSection c{LinearElastic{e}, rectangle_fibres(0.3, 0.5, 6, 10), kEs};
  const auto bars = corner_bars(as);
  const double n = -1.5e6;
  const RcSectionState s = *rc_solve_state(c, bars, {n, 0.0, 0.0});
  EXPECT_NEAR(s.eps0, n / (e * 0.15 + kEs * 4 * as), 1e-15);
  EXPECT_NEAR(s.ky, 0.0, 1e-15);
  EXPECT_NEAR(s.kz, 0.0, 1e-15);
}

TEST(RcState, PlaneMeetsTheActionOfABentSection) {
  const RcConcreteSection c = concrete(0.3, 0.5, 10, 20);
  const auto bars = corner_bars(5e-4);
  const RcForces action{-8e5, -9e4, 2e4};
  RcEvaluationCount count;
  const RcSectionState s = *rc_solve_state(c, bars, action, count);
  const RcForces f = section_resultants(working_section(c, bars), s.eps0, s.ky, s.kz);
  EXPECT_NEAR(f.n, action.n, 1e-6 * std::abs(action.n));
  EXPECT_NEAR(f.my, action.my, 1e-6 * std::abs(action.my));
  EXPECT_NEAR(f.mz, action.mz, 1e-6 * std::abs(action.my));
  // Each Newton step evaluates the 40 line-search planes and the accepted one.
  EXPECT_EQ((count.planes - 1) % 41, 0u);
  // A negative My compresses the +z fibres: the strain falls towards +z.
  EXPECT_LT(s.ky, 0.0);
}

TEST(RcState, ActionBeyondTheCapacityDoesNotConverge) {
  const RcConcreteSection c = concrete(0.3, 0.5, 3, 5);
  auto s = rc_solve_state(c, corner_bars(5e-4), {-1e8, 0.0, 0.0});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().message(),
            "section-state solve did not converge after 400 iterations (target outside the section capacity)");
}

TEST(RcState, EmptySectionIsSingular) {
  RcConcreteSection c{LinearElastic{30e9}, {}, kEs};
  EXPECT_EQ(rc_solve_state(c, {}, {1.0, 0.0, 0.0}).error().message(),
            "degenerate section: the sup-tangent matrix is singular (cannot resist one of N/My/Mz)");
  EXPECT_EQ(rc_capacity(concrete(0.3, 0.5, 0, 0), {}, {1.0, 0.0, 0.0}).error().message(),
            "degenerate section: the sup-tangent matrix is singular (cannot resist one of N/My/Mz)");
}

}  // namespace

// A uniform strain of a few nano-strains on the parabola: the section's force keeps its relative
// precision instead of the rounding of fcd times the area.
TEST(RcState, ParabolaKeepsItsPrecisionAtSmallStrains) {
  const RcConcreteSection c = concrete(0.3, 0.5, 6, 10);
  for (const double eps : {-1e-9, -3e-8, -1e-6, -1.5e-3}) {
    const double x = eps / 0.002;
    const double exact = kFcd * (x * x + 2.0 * x) * 0.15;  // (1 + x)² − 1 over the whole area
    const RcForces f = section_resultants(working_section(c, {}), eps, 0.0, 0.0);
    EXPECT_NEAR(f.n, exact, 1e-13 * std::abs(exact)) << eps;
  }
}
