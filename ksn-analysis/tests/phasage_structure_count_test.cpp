// The per-node count of active bars a run keeps beside its set of active bars: every path
// that changes the set (activation, placed activation, deactivation, resumption) keeps the
// two in step, and the structure test agrees with the full list of structure nodes.
#include <gtest/gtest.h>

#include "ksn/analysis/phasage_driver.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;

void expect_counts_match(const PhasageRun& run, const char* step) {
  SCOPED_TRACE(step);
  std::vector<std::uint32_t> expected(run.model->nodes.size(), 0);
  for (const model::Bar& bar : run.model->bars) {
    if (!run.active_bars.contains(bar.id)) continue;
    ++expected[*run.index.node(bar.n1)];
    ++expected[*run.index.node(bar.n2)];
  }
  EXPECT_EQ(run.node_active_bars, expected);
  const std::set<model::Id> nodes = run.structure_nodes();
  for (const model::Node& n : run.model->nodes) EXPECT_EQ(run.in_structure(n.id), nodes.contains(n.id)) << n.id;
}

TEST(PhasageStructureCount, CountsFollowEveryPathThatChangesTheActiveBars) {
  // Nodes 1..5 on a line, 1 and 5 fixed; bar 4 runs 5–4.
  model::Model m = cantilever(4.0, 4);
  add_support(m, 5, kFixed);
  m.bars[3].n1 = 5;
  m.bars[3].n2 = 4;
  const auto c = c40();
  PhasageRun run = make_run(m, c);
  expect_counts_match(run, "fresh");

  apply_all(run, {E{E::Activate{{1}, {1}}}, E{E::Charg{{model::Nodal{2, 0, 0, -1e4}}}}});
  expect_counts_match(run, "activate");
  apply_all(run, {E{E::ActivatePlaced{{2, 3}, {}, PlacementMode::Rel, RepercussionRule::RigidLever, std::nullopt}}});
  expect_counts_match(run, "placed");
  // Already active bars change nothing.
  apply_all(run, {E{E::Activate{{3}, {}}}, E{E::ActivatePlaced{{2}, {}, PlacementMode::Rel, RepercussionRule::RigidLever, std::nullopt}}});
  expect_counts_match(run, "repeated");
  EXPECT_EQ(run.node_active_bars[*run.index.node(3)], 2u);
  // A refused event (an unknown bar) leaves the counts as they were.
  EXPECT_FALSE(apply_event(run, E{E::ActivatePlaced{{4, 42}, {}, PlacementMode::Rel, RepercussionRule::RigidLever, std::nullopt}}));
  EXPECT_FALSE(apply_event(run, E{E::Activate{{4, 42}, {}}}));
  EXPECT_FALSE(apply_event(run, E{E::Deactivate{{3, 42}, {}}}));
  expect_counts_match(run, "refused");

  apply_all(run, {E{E::Activate{{}, {5}}}, E{E::Deactivate{{3}, {}}}, E{E::Sauver{"S"}}});
  expect_counts_match(run, "deactivate");
  EXPECT_FALSE(run.in_structure(4));
  EXPECT_TRUE(run.in_structure(5)) << "a node with no active bar is in the structure through its support";

  auto resumed = PhasageRun::resume(m, c, run.save_points.at(0).second);
  ASSERT_TRUE(resumed.has_value()) << resumed.error().message();
  expect_counts_match(*resumed, "resumed");
  EXPECT_EQ(resumed->node_active_bars, run.node_active_bars);
  apply_all(*resumed, {E{E::ActivatePlaced{{3, 4}, {}, PlacementMode::Rel, RepercussionRule::RigidLever, 3}}});
  expect_counts_match(*resumed, "placed after resume");
  apply_all(*resumed, {E{E::Deactivate{{4, 3}, {}}}});
  expect_counts_match(*resumed, "deactivate after resume");
}

TEST(PhasageStructureCount, SupportsAloneCountWhereverTheyFallInTheNumbering) {
  model::Model m = cantilever(4.0, 4);
  for (model::Id n = 2; n <= 5; ++n) add_support(m, n, kFixed);
  const auto c = c40();
  const std::vector<model::Id> support_sets[] = {{3}, {2, 4}, {1, 5}, {5}, {2, 3, 4}, {1, 2, 4, 5}};
  for (const auto& supports : support_sets) {
    PhasageRun run = make_run(m, c);
    apply_all(run, {E{E::Activate{{}, supports}}});
    expect_counts_match(run, "supports only");
    for (const model::Id n : supports) EXPECT_TRUE(run.in_structure(n)) << n;
  }
}

}  // namespace
}  // namespace ksn::analysis
