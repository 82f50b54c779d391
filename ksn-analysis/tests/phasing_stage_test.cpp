// The working model of a stage and the cached increment solve of a phasage run.
#include <gtest/gtest.h>

#include <cmath>

#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// Follows a construction stage from the full model to its solved increment. stage_working_model
// keeps the active bars and supports, merges open hinges into the end releases and holds nodes
// that nothing else restrains; support overrides are then applied to the result. solve_increment
// takes the stage view, the current displacements and a load list, checks the loads, and reuses a
// cached factorisation until the stage changes. Tests set active_bars and active_supports on the
// run before calling stage_view, because these sets define the stage.
TEST(StageWorkingModel, KeepsActivePartsAndHoldsLooseNodes) {
  model::Model m = straight_beam(9.0, 3);  // nodes 1..4, bars 1..3
  add_node(m, 5, 0.0, 5.0, 0.0);
  add_support(m, 4, kPinned);
  add_support(m, 1, kFixed);
  add_support(m, 5, kRoller);
  m.bars[1].releases.rz_ex = true;
  const std::vector<HingeRecord> hinges = {
      {2, true, false, BarEnd::Origin, false},   // open: ORed in
      {2, false, true, BarEnd::Extremity, true}, // closed: ignored
      {3, true, true, BarEnd::Origin, false},    // inactive bar: ignored
  };
  // Bar 77 is not in the model and is skipped. The result follows model order, so bar 1 comes
  // before bar 2 whatever order the active ids are given in.
  const model::Model w = stage_working_model(m, {2, 1, 77}, {1, 5}, hinges);
  ASSERT_EQ(w.bars.size(), 2u);
  EXPECT_EQ(w.bars[0].id, 1);
  EXPECT_EQ(w.bars[1].id, 2);
  // The first flag comes from the open hinge at the origin and the last from the model's own
  // rz_ex, so hinges add releases and never clear existing ones.
  EXPECT_EQ(w.bars[1].releases, (model::EndReleases{true, false, false, true}));
  EXPECT_EQ(w.bars[0].releases, model::EndReleases{});
  // Kept supports in model order, then node 4 (reached by no active bar) fully fixed.
  ASSERT_EQ(w.supports.size(), 3u);
  EXPECT_EQ(w.supports[0].node, 1);
  EXPECT_EQ(w.supports[1].node, 5);
  EXPECT_EQ(w.supports[2].node, 4);
  // The pinned support of node 4 is inactive, so the node gets a full hold instead. Node 5 has no
  // bar either, but its active roller is kept and no second support is added.
  EXPECT_EQ(w.supports[2].blocked, kFixed);
  // The node list stays whole even where bars are missing, so six-per-node offsets mean the same
  // in every stage.
  EXPECT_EQ(w.nodes, m.nodes);
  EXPECT_TRUE(w.load_cases.empty());
}

TEST(StageWorkingModel, OverridesReplaceWholeSupports) {
  model::Model m = straight_beam(6.0, 2);
  add_support(m, 1, kFixed);
  add_support(m, 3, kRoller, 0.3);
  model::Model w = stage_working_model(m, {1, 2}, {1, 3}, {});
  const model::Support pin{3, kPinned, model::Rigid{}, std::nullopt};
  // Node 2 has an override but no support in the stage. Nothing is added for it: the list keeps
  // two entries, and the true result comes from node 3 alone.
  const std::map<model::Id, model::Support> overrides{{3, pin}, {2, pin}};
  EXPECT_TRUE(apply_support_overrides(w.supports, overrides));
  EXPECT_EQ(w.supports[1], pin);
  EXPECT_EQ(w.supports[0].blocked, kFixed);
  EXPECT_EQ(w.supports.size(), 2u);
  // An override on a node whose support is inactive has no effect.
  model::Model w2 = stage_working_model(m, {1, 2}, {1}, {});
  EXPECT_FALSE(apply_support_overrides(w2.supports, {{3, pin}}));
}

TEST(StageIncrement, CantileverTipLoadMatchesTheClosedForm) {
  CantileverRun t(4.0, 2);
  t.run.active_bars = {1, 2};
  t.run.active_supports = {1};
  const double p = 1e4;
  const model::Load tip = model::Nodal{3, 0, 0, -p};
  auto inc = t.run.solve_increment(t.run.stage_view(), t.run.acc.u_full, std::span(&tip, 1));
  ASSERT_TRUE(inc.has_value()) << inc.error().message();
  // Offset 6 * 2 + 2 is the vertical displacement of the third node, the tip.
  EXPECT_NEAR(inc->u_full[6 * 2 + 2], tip_deflection(p, 4.0), 1e-12);
  EXPECT_NEAR(inc->reactions[2], p, 1e-6);
  // The root moment about y balances the tip load at a lever arm of 4: -1e4 * 4 = -4e4.
  EXPECT_NEAR(inc->reactions[4], -p * 4.0, 1e-6);
  ASSERT_EQ(inc->bar_forces.size(), 2u);
  EXPECT_EQ(inc->bar_forces[1].bar, 2);
  EXPECT_EQ(inc->bar_forces[1].length, 2.0);
  EXPECT_NEAR(inc->bar_forces[1].f_local[8], -p, 1e-6);
  EXPECT_EQ(inc->case_id, kSynthesizedCaseId);
  EXPECT_TRUE(inc->non_superposable);

  // Only bar 1 active: bar 2 stays zero; node 3 is held and carries its load as a reaction.
  t.run.active_bars = {1};
  inc = t.run.solve_increment(t.run.stage_view(), t.run.acc.u_full, std::span(&tip, 1));
  ASSERT_TRUE(inc.has_value()) << inc.error().message();
  EXPECT_EQ(inc->bar_forces[1].f_local, (std::array<double, 12>{}));
  EXPECT_EQ(inc->bar_forces[0].f_local, (std::array<double, 12>{}));
  for (std::size_t k = 0; k < 18; ++k) EXPECT_EQ(inc->u_full[k], 0.0) << k;
  // The hold at node 3 takes the whole load directly, hence exact equality here and exactly zero
  // at the root below.
  EXPECT_EQ(inc->reactions[6 * 2 + 2], p);
  EXPECT_EQ(inc->reactions[2], 0.0);
}

TEST(StageIncrement, LoadOnInactiveBarNamesTheFirstOffender) {
  CantileverRun t(4.0, 2);
  t.run.active_bars = {1};
  t.run.active_supports = {1};
  // The nodal load, the self-weight and the load on active bar 1 pass. Bars 2 and 5 are both
  // inactive, and the error names bar 2, which comes first in the list.
  const std::vector<model::Load> loads = {
      model::Nodal{2, 0, 0, -1.0}, model::SelfWeight{}, model::BarUniform{model::LoadFrame::Global, 1, 0, 0, -1},
      model::BarUniform{model::LoadFrame::Global, 2, 0, 0, -1}, model::Thermal{5, 1.0}};
  auto inc = t.run.solve_increment(t.run.stage_view(), t.run.acc.u_full, loads);
  ASSERT_FALSE(inc.has_value());
  EXPECT_EQ(inc.error().message(),
            "phasage increment load targets bar 2, which is not active at this point of the "
            "timeline (a load on an inactive bar would take no effect; activate the bar before "
            "loading it)");
  // The refusal comes before any factorisation, so a rejected list costs no solve and leaves the
  // counter at 0.
  EXPECT_EQ(t.run.stage_cache.factorisations, 0u);
}

TEST(StageIncrement, UnrestrainedAndMechanismStagesFail) {
  CantileverRun t(4.0, 2);
  t.run.active_bars = {1, 2};
  const model::Load tip = model::Nodal{3, 0, 0, -1.0};
  auto inc = t.run.solve_increment(t.run.stage_view(), t.run.acc.u_full, std::span(&tip, 1));
  ASSERT_FALSE(inc.has_value());
  EXPECT_EQ(inc.error().message(),
            "model error: " + model::ModelError{model::ModelError::RigidBodyTranslation{}}.message());

  // Only dx held at the root: the translation test passes, the factorisation does not.
  t.run.active_supports = {1};
  t.run.support_overrides[1] = model::Support{1, {true, false, false, false, false, false}, model::Rigid{}, std::nullopt};
  inc = t.run.solve_increment(t.run.stage_view(), t.run.acc.u_full, std::span(&tip, 1));
  ASSERT_FALSE(inc.has_value());
  const std::string text = inc.error().message();
  // rfind with position 0 tests for a prefix, which leaves the details in the middle of the
  // message free.
  EXPECT_EQ(text.rfind("solve error: matrix not positive-definite", 0), 0u) << text;
  EXPECT_NE(text.find("check for a mechanism / unrestrained DOF"), std::string::npos) << text;
}

TEST(StageIncrement, CacheFactorsOncePerStage) {
  CantileverRun t(4.0, 2);
  t.run.active_bars = {1};
  t.run.active_supports = {1};
  const model::Load tip = model::Nodal{2, 0, 0, -1.0};
  // The lambda returns nothing because ASSERT_TRUE needs a void function; a failure leaves the
  // lambda only, and the test goes on.
  const auto solve = [&](std::span<const model::Load> loads) {
    auto inc = t.run.solve_increment(t.run.stage_view(), t.run.acc.u_full, loads);
    ASSERT_TRUE(inc.has_value()) << inc.error().message();
  };
  solve(std::span(&tip, 1));
  solve(std::span(&tip, 1));
  EXPECT_EQ(t.run.stage_cache.factorisations, 1u);
  // Activating a bar changes the stiffness, so the next solve has to factor again; the repeat just
  // before reused the first factorisation.
  t.run.active_bars.insert(2);
  solve(std::span(&tip, 1));
  EXPECT_EQ(t.run.stage_cache.factorisations, 2u);
  solve({});
  EXPECT_EQ(t.run.stage_cache.factorisations, 2u);
  // An empty list solves nothing even with no active bar; a stage without bars neither.
  t.run.active_bars.clear();
  auto zero = t.run.solve_increment(t.run.stage_view(), t.run.acc.u_full, {});
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(zero->u_full, t.run.acc.u_full);
  const model::Load on_node = model::Nodal{1, 0, 0, -1.0};
  // With no active bar there is no stiffness to factor, so even a real nodal load succeeds and the
  // counter stays at 2.
  solve(std::span(&on_node, 1));
  EXPECT_EQ(t.run.stage_cache.factorisations, 2u);
}

}  // namespace
}  // namespace ksn::analysis
