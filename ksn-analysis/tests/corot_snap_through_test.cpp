// A load-controlled co-rotational solve past a limit point: the shallow two-bar truss against
// its closed-form limit, refused by default whatever the substeps, its snapped state returned
// flagged when asked for, and the texts of the refusal and of a coarse mesh stopped by the
// rotation chart.
#include <gtest/gtest.h>

#include <string>

#include "ksn/analysis/corot_solve.hpp"
#include "path_following_fixture.hpp"

namespace ksn::analysis {
namespace {

using testing::kTrussH;
using testing::snap_truss;
using testing::truss_limit_load;

/// The apex's downward displacement.
double apex_drop(const CorotResult& r) { return -r.u_full[6 * 2 + 2]; }

// Solves the truss three times for each substep count: above the limit with default options, at
// the same load with the snap allowed, and below the limit with defaults again. Running 1, 7 and
// 40 substeps shows that the outcome does not hinge on how finely the load is divided.
TEST(CorotSnapThrough, PastTheLimitTheSolveIsRefusedUnlessAskedFor) {
  const double limit = truss_limit_load();
  for (const std::size_t substeps : {std::size_t{1}, std::size_t{7}, std::size_t{40}}) {
    CorotOptions o;
    o.substeps = substeps;
    // Five percent above the limit, and negated in the calls below because the apex is pushed
    // downwards.
    const double p = 1.05 * limit;
    const auto refused = solve_nonlinear(snap_truss(-p), o);
    ASSERT_FALSE(refused.has_value()) << substeps;
    const auto* e = std::get_if<CorotError::LimitPointPassed>(&refused.error().value);
    ASSERT_NE(e, nullptr) << refused.error().message();
    // `lower` is a fraction of the applied load, not a force: the limit lies at 1 / 1.05 = 0.9524
    // of p, and multiplying by p brings it back.
    EXPECT_NEAR(e->lower * p, limit, 1e-5 * limit) << substeps;
    EXPECT_GT(e->upper, e->lower);
    EXPECT_TRUE(e->reached);
    EXPECT_EQ(e->substeps, substeps);
    // The substep whose load passes the limit.
    EXPECT_LE(static_cast<double>(e->substep - 1) / static_cast<double>(substeps), e->lower);
    EXPECT_GE(static_cast<double>(e->substep) / static_cast<double>(substeps), e->upper);

    o.allow_snap_through = true;
    const auto snapped = solve_nonlinear(snap_truss(-p), o);
    ASSERT_TRUE(snapped.has_value()) << snapped.error().message();
    EXPECT_TRUE(snapped->snapped_through);
    // Inverted: the apex below its supports by about its rise.
    EXPECT_GT(apex_drop(*snapped), 1.5 * kTrussH);
    // The snapped state is a stable equilibrium in itself, so the pivot count cannot reveal the
    // jump; snapped_through does.
    EXPECT_EQ(snapped->negative_pivots, 0u);

    // The options object is reused, so the permission is withdrawn before the solve that has to
    // succeed without it.
    o.allow_snap_through = false;
    const auto below = solve_nonlinear(snap_truss(-0.95 * limit), o);
    ASSERT_TRUE(below.has_value()) << below.error().message();
    EXPECT_FALSE(below->snapped_through);
    // A shallow truss reaches its limit at a drop of about 1 - 1/√3 = 0.42 of its rise, so a state
    // short of the limit stays under half.
    EXPECT_LT(apex_drop(*below), kTrussH / 2.0);
  }
}

// Errors are built by hand, so the wording is checked without a solve. The last two flags of
// LimitPointPassed choose among four texts: whether a state was reached past the point, and
// whether that point is a bifurcation.
TEST(CorotSnapThrough, Texts) {
  EXPECT_EQ(CorotError(CorotError::LimitPointPassed{0.25, 0.2500001, 3, 4, 0.75, true}).message(),
            "the load passes a limit point of the equilibrium path at 0.250000 times the load case (in "
            "substep 3/4, which ends at 0.750000): the state the solve reaches there lies past a "
            "snap-through, off the equilibrium path from the unloaded structure; trace the path through "
            "the limit with arc_length_trace and bracket the limit load with ruin_load (or "
            "allow_snap_through=True to accept the snapped state, flagged snapped_through)");
  // With no state reached there is nothing to accept, so the advice on allow_snap_through drops
  // out.
  EXPECT_EQ(CorotError(CorotError::LimitPointPassed{0.5, 0.5000001, 1, 1, 1.0, false}).message(),
            "the load passes a limit point of the equilibrium path at 0.500000 times the load case (in "
            "substep 1/1, which ends at 1.000000): past it the structure snaps through, and the solve "
            "finds no equilibrium there; trace the path through the limit with arc_length_trace and "
            "bracket the limit load with ruin_load");
  EXPECT_EQ(CorotError(CorotError::LimitPointPassed{0.8727, 0.8727001, 1, 1, 1.0, true, true}).message(),
            "the load passes a bifurcation point of the equilibrium path at 0.872700 times the load case (in "
            "substep 1/1, which ends at 1.000000): past it the path from the unloaded structure is unstable, and "
            "the stable state the solve reaches lies on another branch, which the structure reaches only by "
            "buckling or snapping through; bracket the bifurcation load with ruin_load, and trace the buckled path "
            "with arc_length_trace on the structure with an imperfection (or allow_snap_through=True to accept "
            "the snapped state, flagged snapped_through)");
  EXPECT_EQ(CorotError(CorotError::LimitPointPassed{0.8727, 0.8727001, 16, 20, 0.8, false, true}).message(),
            "the load passes a bifurcation point of the equilibrium path at 0.872700 times the load case (in "
            "substep 16/20, which ends at 0.800000): past it the path from the unloaded structure is unstable, "
            "and the solve finds no equilibrium further on; bracket the bifurcation load with ruin_load, and "
            "trace the buckled path with arc_length_trace on the structure with an imperfection");
  EXPECT_EQ(CorotError(CorotError::UnstableState{1, 0.8727}).message(),
            "the converged state is an unstable equilibrium (1 negative pivots): the load exceeds the bifurcation "
            "point of the equilibrium path at 0.872700 times the load case — trace the path with arc length (or "
            "allow_unstable=True to accept the state)");
  // Without a load fraction the message quotes none and leaves open which kind of point was
  // passed.
  EXPECT_EQ(CorotError(CorotError::UnstableState{2}).message(),
            "the converged state is an unstable equilibrium (2 negative pivots): the load exceeds a limit or "
            "bifurcation point — trace the path with arc length (or allow_unstable=True to accept the state)");
}

}  // namespace
}  // namespace ksn::analysis
