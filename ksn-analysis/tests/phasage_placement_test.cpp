// Placed activation and section staging: as-built offsets levered from the deformed
// structure, and mid-timeline section swaps with their locked layers.
#include <gtest/gtest.h>

#include <vector>

#include "ksn/analysis/phasage_driver.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;

// Applies the event for real: when it returns "accepted", the run has already changed, and later
// checks on the same run start from that new state.
std::string refusal(PhasageRun& run, const PhaseEvent& e) {
  const auto r = apply_event(run, e);
  return r.has_value() ? "accepted" : r.error().message();
}

// In units of pl3, node 2 first drops by 1/3. The load at the new tip adds 5/6 there, giving 7/6,
// and moves the tip itself by 8/3. The placed node starts at 1/3 for the translation plus 1/2 for
// the slope over l, an offset of 5/6, so its real position is 8/3 + 5/6 = 7/2 below the line.
TEST(PhasagePlacement, TwoStageCantileverWithAPlacedSegment) {
  const double l = 3.0;
  const double p = 1e4;
  const double ei = kE * kIy;
  const double pl3 = p * l * l * l / ei;
  const model::Model m = cantilever(2 * l, 2);
  const auto c = c40();
  // The segment is placed after the first load and before the second, so its offset can reflect
  // the first stage alone.
  const auto run_with = [&](PlacementMode mode, RepercussionRule rule) {
    auto r = solve_phasage(m, c, 28.0, CreepKernel{},
                           std::vector<PhaseEvent>{E{E::Activate{{1}, {1}}}, E{E::Charg{{model::Nodal{2, 0, 0, -p}}}},
                                                   E{E::Etat{"s1"}}, E{E::ActivatePlaced{{2}, {}, mode, rule, std::nullopt}},
                                                   E{E::Charg{{model::Nodal{3, 0, 0, -p}}}}, E{E::Etat{"s2"}}});
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return std::move(*r);
  };
  const Phasage ph = run_with(PlacementMode::Rel, RepercussionRule::RigidLever);
  EXPECT_NEAR(ph.etats[0].second.u_full[6 + 2], -pl3 / 3, 1e-12);
  // Node 3 belongs to no active bar yet and has not moved.
  EXPECT_EQ(ph.etats[0].second.u_full[12 + 2], 0.0);
  const CaseState& s2 = ph.etats[1].second;
  EXPECT_NEAR(s2.u_full[6 + 2], -7 * pl3 / 6, 1e-12);
  EXPECT_NEAR(s2.u_full[12 + 2], -8 * pl3 / 3, 1e-12);
  EXPECT_NEAR(s2.reactions[2], 2 * p, 1e-6);
  ASSERT_EQ(ph.placements.size(), 1u);
  const Placement& n3 = ph.placements[0];
  EXPECT_EQ(n3.node, 3);
  EXPECT_EQ(n3.from, 2);
  EXPECT_NEAR(n3.offset[2], -5 * pl3 / 6, 1e-12);
  EXPECT_NEAR(n3.offset[4], p * l * l / (2 * ei), 1e-12);
  // Displacement and placement offset are stored apart; the position relative to the original line
  // is their sum.
  EXPECT_NEAR(s2.u_full[12 + 2] + n3.offset[2], -7 * pl3 / 2, 1e-12);

  const Phasage copy = run_with(PlacementMode::Rel, RepercussionRule::PcpCompat);
  // Under PcpCompat the six values of node 2 are copied as they are, without the slope times
  // length that RigidLever adds. In Abs mode the offset is zero and no carrier is recorded.
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(copy.placements[0].offset[k], copy.etats[0].second.u_full[6 + k]);
  const Phasage abs = run_with(PlacementMode::Abs, RepercussionRule::RigidLever);
  EXPECT_EQ(abs.placements[0].offset, (std::array<double, 6>{}));
  EXPECT_FALSE(abs.placements[0].from.has_value());
}

/// Nodes 1..5 on a line (1 fixed), bar 1: 1–2 loaded, then bars 2: 2–3, 3: 3–4, 4: 5–4.
struct Chain {
  // The order of these members matters: run is built from m and c, so both must be initialised
  // before it.
  model::Model m;
  model::TimeDependentConcrete c = c40();
  PhasageRun run;
  // The lambda edits m before the run is made from it. Bar 4 is turned round to go from node 5 to
  // node 4, so that placement also has to work from the second end of a bar.
  Chain() : m(cantilever(4.0, 4)), run([this] {
    add_support(m, 5, kFixed);
    m.bars[3].n1 = 5;
    m.bars[3].n2 = 4;
    return make_run(m, c);
  }()) {
    // Just bar 1 is active and loaded, so node 2 is the displaced node from which the others can
    // be levered.
    apply_all(run, {E{E::Activate{{1}, {1}}}, E{E::Charg{{model::Nodal{2, 0, 0, -1e4}}}}});
  }
};

TEST(PhasagePlacement, WavesChainAndTies) {
  Chain t;
  // Bar 2 appears twice, yet nodes 3 and 4 get one placement each. Node 4 has no link to the
  // active structure until node 3 is placed, which forces a second wave.
  apply_all(t.run, {E{E::ActivatePlaced{{2, 3, 2}, {}, PlacementMode::Rel, RepercussionRule::RigidLever, std::nullopt}}});
  ASSERT_EQ(t.run.placements.size(), 2u);
  const Placement& p3 = t.run.placements.at(3);
  const Placement& p4 = t.run.placements.at(4);
  EXPECT_EQ(p3.from, 2);
  EXPECT_EQ(p4.from, 3);
  // Node 4 levers from node 3, whose effective displacement is its (zero) accumulated one
  // plus its own offset: the rotation carries on, the translation grows by θ × 1 m.
  EXPECT_EQ(p4.offset[4], p3.offset[4]);
  EXPECT_NEAR(p4.offset[2], p3.offset[2] - p3.offset[4] * 1.0, 1e-15);
  EXPECT_EQ(t.run.bar_t0.size(), 3u);

  // With bar 2 active, node 4 is reached in one wave from node 3 and from the support at 5;
  // the pair prints ascending whichever bar reaches it first, and the run is left as it was.
  for (const std::vector<model::Id>& bars : {std::vector<model::Id>{3, 4}, std::vector<model::Id>{4, 3}}) {
    // A fresh chain for each bar order keeps the two tries independent.
    Chain u;
    apply_all(u.run, {E{E::Activate{{2}, {}}}});
    // Copies taken before the event, to prove that a refusal leaves no trace.
    const auto t0 = u.run.bar_t0;
    const auto supports = u.run.active_supports;
    // The tie is refused even in Abs mode, where the offsets would be zero.
    EXPECT_EQ(refusal(u.run, E{E::ActivatePlaced{bars, {5}, PlacementMode::Abs, RepercussionRule::RigidLever, std::nullopt}}),
              "phasage ActivatePlaced rejected: node 4 would be placed from two distinct equidistant carriers "
              "(3 and 5) whose repercussions disagree in general — split the activation into ordered events or "
              "name an explicit carrier");
    // Nothing of the refused event remains: no placement, no active bar 3, no loading age and no
    // support at node 5.
    EXPECT_TRUE(u.run.placements.empty());
    EXPECT_FALSE(u.run.active_bars.contains(3));
    EXPECT_EQ(u.run.bar_t0, t0);
    EXPECT_EQ(u.run.active_supports, supports);
    // The same run accepts the event once carrier 3 is named, because that settles the tie.
    apply_all(u.run, {E{E::ActivatePlaced{bars, {5}, PlacementMode::Rel, RepercussionRule::RigidLever, 3}}});
    EXPECT_EQ(u.run.placements.at(4).from, 3);
  }
}

// A long chain placed in one event (beyond the event's stack-held lists) equals the same
// chain placed bar by bar.
TEST(PhasagePlacement, OneLongEventEqualsBarByBarEvents) {
  constexpr int kBars = 60;
  const model::Model m = cantilever(30.0, kBars);
  const auto c = c40();
  const auto run_with = [&](bool one_event) {
    PhasageRun run = make_run(m, c);
    // The vertical and lateral forces and the moment give node 2 movement in several directions,
    // so the comparison covers more than one component of the offset.
    apply_all(run, {E{E::Activate{{1}, {1}}}, E{E::Charg{{model::Nodal{2, 0, 1e3, -1e4, 0, 0, 5e2}}}}});
    std::vector<model::Id> rest;
    for (model::Id b = 2; b <= kBars; ++b) rest.push_back(b);
    if (one_event) {
      apply_all(run, {E{E::ActivatePlaced{rest, {}, PlacementMode::Rel, RepercussionRule::RigidLever, std::nullopt}}});
    } else {
      // Here each event levers from a node whose own offset was stored by the event before,
      // whereas the single event has to chain these offsets internally.
      for (const model::Id b : rest) {
        apply_all(run, {E{E::ActivatePlaced{{b}, {}, PlacementMode::Rel, RepercussionRule::RigidLever, std::nullopt}}});
      }
    }
    return run.placements;
  };
  const auto whole = run_with(true);
  const auto by_bar = run_with(false);
  // Nodes 3 to 61 are placed, which makes 59 for 60 bars; nodes 1 and 2 belong to bar 1, which is
  // already active.
  ASSERT_EQ(whole.size(), static_cast<std::size_t>(kBars - 1));
  ASSERT_EQ(by_bar.size(), whole.size());
  for (const Placement& p : whole) {
    const Placement& q = by_bar.at(p.node);
    EXPECT_EQ(p.from, q.from) << p.node;
    // The offsets must match exactly, so both routes have to do the same arithmetic in the same
    // order.
    EXPECT_EQ(p.offset, q.offset) << p.node;
  }
  EXPECT_EQ(whole.at(kBars + 1).from, kBars);
  // Guards against an empty success: two sets of zero offsets would also compare equal.
  EXPECT_NE(whole.at(kBars + 1).offset[2], 0.0);
}

TEST(PhasagePlacement, RefusalsAndNoPlacements) {
  Chain t;
  // One unknown bar is enough to refuse the event, although bar 2 beside it is valid.
  EXPECT_EQ(refusal(t.run, E{E::ActivatePlaced{{2, 42}, {}, PlacementMode::Rel, RepercussionRule::RigidLever, std::nullopt}}),
            "phasage ActivatePlaced rejected: bar 42 is not a bar of the model (the placement ledger needs the "
            "bar's geometry)");
  EXPECT_EQ(refusal(t.run, E{E::Activate{{42}, {}}}), "phasage Activate: bar 42 is not a bar of the model");
  EXPECT_EQ(refusal(t.run, E{E::ActivatePlaced{{2}, {}, PlacementMode::Rel, RepercussionRule::RigidLever, 77}}),
            "phasage ActivatePlaced rejected: carrier node 77 is not a node of the model");
  // Node 4 exists in the model, but no active bar or support touches it, which is a different
  // refusal from the unknown node 77.
  EXPECT_EQ(refusal(t.run, E{E::ActivatePlaced{{2}, {}, PlacementMode::Rel, RepercussionRule::RigidLever, 4}}),
            "phasage ActivatePlaced rejected: carrier node 4 is not part of the placed structure at this "
            "event (not incident to an active bar, not an active support) — there is no deformed state to "
            "lever the placement from");
  // A carrier that is only a support listed in the same event is accepted.
  apply_all(t.run, {E{E::ActivatePlaced{{4}, {5}, PlacementMode::Rel, RepercussionRule::RigidLever, 5}}});
  EXPECT_EQ(t.run.placements.at(4).from, 5);
  // A bar joining two placed nodes, or an already active bar, places nothing.
  apply_all(t.run, {E{E::Activate{{2}, {}}}, E{E::ActivatePlaced{{3, 1}, {}, PlacementMode::Rel, RepercussionRule::RigidLever, std::nullopt}}});
  // The one placement is still that of node 4. A plain Activate of bar 2 brings in node 3 without
  // recording a placement, so bar 3 then finds both of its ends in place.
  EXPECT_EQ(t.run.placements.size(), 1u);
  EXPECT_TRUE(t.run.active_bars.contains(3));
}

// Bar 3 joins nodes 3 and 4 and touches nothing active, so there is no carrier to lever from. Its
// nodes are still recorded, with zero offsets, no carrier and the requested mode.
TEST(PhasagePlacement, IsolatedBarGetsZeroOffsets) {
  Chain t;
  apply_all(t.run, {E{E::ActivatePlaced{{3}, {}, PlacementMode::Rel, RepercussionRule::RigidLever, std::nullopt}}});
  ASSERT_EQ(t.run.placements.size(), 2u);
  for (const Placement& p : t.run.placements) {
    EXPECT_EQ(p.offset, (std::array<double, 6>{}));
    EXPECT_FALSE(p.from.has_value());
    EXPECT_EQ(p.mode, PlacementMode::Rel);
  }
}

TEST(PhasageSectionStaging, SwapLocksTheLayerAndStiffensLaterIncrements) {
  const double l = 4.0;
  const double p = 1e4;
  model::Model m = cantilever(l, 1);
  model::Section stiff = m.sections[0];
  // Doubling iy halves the bending deflection of later loads, which makes the effect of the swap
  // easy to compute.
  std::get<model::Constant>(stiff.kind).props.iy *= 2.0;
  stiff.id = 2;
  m.sections.push_back(stiff);
  model::TimeDependentConcrete law = c40();
  law.material = 99;  // scoped to another material
  PhasageRun run = make_run(m, law);
  // Two loads before the swap: the locked layer is their sum, not the last increment.
  apply_all(run, {E{E::Activate{{1}, {1}}}, E{E::Charg{{model::Nodal{2, 0, 0, -p / 4}}}},
                  E{E::Charg{{model::Nodal{2, 0, 0, -3 * p / 4}}}}});
  // A copy taken before the swap, since later loads go on changing the accumulated state.
  const BarState at_swap = run.acc.bar_forces[0];
  run.date = 35.0;
  apply_all(run, {E{E::ModifySection{1, 2}}, E{E::ModifySection{1, 2}}, E{E::Charg{{model::Nodal{2, 0, 0, -p}}}}});
  // The first p acts on the old section and gives pl^3 / 3EI; the second acts on twice the
  // stiffness and gives pl^3 / 6EI. Together they make pl^3 / 2EI, so the swap does not recompute
  // the earlier deflection.
  EXPECT_NEAR(run.acc.u_full[6 + 2], -p * l * l * l / (2 * kE * kIy), 1e-12);
  // The swap was requested twice in a row; the repeat finds section 2 already in use and adds no
  // stage.
  ASSERT_EQ(run.section_stages.size(), 1u);
  const SectionStage& s = run.section_stages[0];
  EXPECT_EQ(s.old_section, 1);
  EXPECT_EQ(s.new_section, 2);
  EXPECT_EQ(s.date, 35.0);
  EXPECT_EQ(s.locked_f_local, at_swap.f_local);
  EXPECT_EQ(s.locked_d_local, at_swap.d_local);
  EXPECT_EQ(run.section_overrides.at(1), 2);
  apply_all(run, {E{E::ModifySection{1, 1}}});
  // Going back to the model's own section removes the override but is still a real swap, so it
  // adds a second stage.
  EXPECT_TRUE(run.section_overrides.empty());
  EXPECT_EQ(run.section_stages.size(), 2u);
}

TEST(PhasageSectionStaging, Refusals) {
  model::Model m = cantilever(4.0, 2);
  model::Section other = m.sections[0];
  other.id = 2;
  m.sections.push_back(other);
  const model::TimeDependentConcrete law = c40();  // covers every bar
  // The clock starts at 7 and is moved to 30 before bar 2 joins, so the two bars have different
  // loading ages and each message must quote its own.
  PhasageRun run = make_run(m, law, 7.0);
  apply_all(run, {E{E::Activate{{1}, {1}}}});
  run.date = 30.0;
  apply_all(run, {E{E::Activate{{2}, {}}}});
  const std::string covered =
      " rejected: the bar is subject to the run's time-dependent law (live creep clock t0 = {} days spans "
      "the swap): a later Date would creep the OLD layer's locked-in forces on the NEW section's "
      "rigidities — rejected until E3 (per-layer creep cores); scope the law away from this bar "
      "(concrete.material) or swap before activation under the law";
  // Puts the bar's loading age where the shared text has its placeholder.
  const auto covered_at = [&](const char* bar, const char* t0) {
    std::string t = std::string("phasage ModifySection on bar ") + bar + covered;
    t.replace(t.find("{}"), 2, t0);
    return t;
  };
  EXPECT_EQ(refusal(run, E{E::ModifySection{9, 2}}),
            "phasage ModifySection on bar 9 rejected: the bar is not an active bar of the model at this "
            "event (activate it first)");
  EXPECT_EQ(refusal(run, E{E::ModifySection{1, 8}}),
            "phasage ModifySection on bar 1 rejected: section 8 does not exist in the model's section pool");
  // Asking for the section already in use is accepted even under the law, because nothing changes;
  // a real swap on the same bar is refused next.
  EXPECT_EQ(refusal(run, E{E::ModifySection{1, 1}}), "accepted");
  EXPECT_EQ(refusal(run, E{E::ModifySection{1, 2}}), covered_at("1", "7"));
  EXPECT_EQ(refusal(run, E{E::ModifySection{2, 2}}), covered_at("2", "30"));
  // Neither the refusals nor the accepted request without effect left a stage or an override
  // behind.
  EXPECT_TRUE(run.section_stages.empty());
  EXPECT_TRUE(run.section_overrides.empty());
}

}  // namespace
}  // namespace ksn::analysis
