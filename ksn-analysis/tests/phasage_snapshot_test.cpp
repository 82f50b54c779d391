// SAUVER save points: capture, restore and continuation bit for bit, and the restore's
// refusals of snapshots that do not fit the model.
#include <gtest/gtest.h>

#include <functional>

#include "ksn/analysis/phasage_driver.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;

/// Two-span beam on three supports, loaded, with a save point before the middle support
/// is removed.
struct Timeline {
  // Nodes 1, 2 and 3 lie 5 m apart, joined by bars 1 and 2.
  model::Model m;
  model::TimeDependentConcrete c = c40();
  // Events up to and including the save point; their only solved increment is the load w1.
  std::vector<PhaseEvent> head;
  // Events after the save point, played both in the whole run and on the restored one.
  std::vector<PhaseEvent> tail;
  Timeline() : m(straight_beam(10.0, 2)) {
    // Node 1 also blocks rx, without which the straight beam could spin about its own axis.
    add_support(m, 1, {true, true, true, true, false, false});
    add_support(m, 2, {false, true, true, false, false, false});
    add_support(m, 3, {false, true, true, false, false, false});
    const model::Load w1 = model::BarUniform{model::LoadFrame::Global, 1, 0, 0, -2e4};
    // The lateral 3e3 makes the tail bend the beam in the horizontal plane too, which the head
    // does not.
    const model::Load w2 = model::BarUniform{model::LoadFrame::Global, 2, 0, 3e3, -1e4};
    // The ids are given out of order, while the snapshot must list them ascending.
    head = {E{E::Activate{{2, 1}, {3, 1, 2}}}, E{E::Charg{{w1}}}, E{E::Etat{"one"}}, E{E::Sauver{"S1"}}};
    // Support 2 goes after both spans are loaded, so its reaction has to be released from restored
    // values. The last load comes after Etat "two", so the final state differs from the last
    // recorded one.
    tail = {E{E::Charg{{w2}}}, E{E::Deactivate{{}, {2}}}, E{E::Etat{"two"}}, E{E::Charg{{model::Nodal{2, 0, 0, -5e3}}}}};
  }
};

// One run plays head and tail without a break; another starts from the first run's snapshot and
// plays the tail alone. Comparing the two shows whether the snapshot holds what the continuation
// depends on.
TEST(PhasageSavePoint, RestoredRunContinuesBitForBit) {
  Timeline t;
  std::vector<PhaseEvent> all = t.head;
  all.insert(all.end(), t.tail.begin(), t.tail.end());
  auto whole = solve_phasage(t.m, t.c, 28.0, CreepKernel{}, all);
  ASSERT_TRUE(whole.has_value()) << whole.error().message();
  ASSERT_EQ(whole->save_points.size(), 1u);
  const PhasingSnapshot& snap = whole->save_points[0].second;
  EXPECT_EQ(snap.label, "S1");
  EXPECT_EQ(snap.active_bars, (std::vector<model::Id>{1, 2}));
  EXPECT_EQ(snap.active_supports, (std::vector<model::Id>{1, 2, 3}));
  // No event moves the date, so both bars keep the start date 28 as their t0.
  EXPECT_EQ(snap.bar_t0, (std::vector<std::pair<model::Id, double>>{{1, 28.0}, {2, 28.0}}));

  // Capture reads only.
  PhasageRun head = make_run(t.m, t.c);
  // first(3) stops just before Sauver, so the capture below is made by hand from the same point of
  // the timeline.
  ASSERT_TRUE(run_events(head, std::span(t.head).first(3)).has_value());
  const CaseState acc_before = head.acc;
  const PhasingSnapshot again = capture_snapshot(head, "S1");
  expect_same_state(head.acc, acc_before);
  // capture_snapshot hands its result back and does not file it in the run; here no Sauver event
  // has been played, so the list stays empty.
  EXPECT_TRUE(head.save_points.empty());
  // The two snapshots come from separate runs, so equality also asks that the solve be repeatable
  // bit for bit.
  expect_same_state(again.acc, snap.acc);

  // The new state must start at the snapshot's own start date, not at a date chosen again by the
  // caller.
  auto state = PhasingState::create(t.m, t.c, snap.t0_start);
  ASSERT_TRUE(state.has_value());
  // restore_snapshot checks the snapshot against the state's model and returns the accumulated
  // part; assemble then joins the two into a run that can take events.
  auto acc = restore_snapshot(*state, snap);
  ASSERT_TRUE(acc.has_value()) << acc.error().message();
  PhasageRun resumed = PhasageRun::assemble(std::move(*state), std::move(*acc));
  ASSERT_TRUE(run_events(resumed, t.tail).has_value());
  const Phasage rest = finish(std::move(resumed));
  // The snapshot carries Etat "one", and the tail adds "two", so the resumed run ends with both,
  // as the whole run does.
  ASSERT_EQ(rest.etats.size(), whole->etats.size());
  for (std::size_t i = 0; i < rest.etats.size(); ++i) {
    EXPECT_EQ(rest.etats[i].first, whole->etats[i].first);
    expect_same_state(rest.etats[i].second, whole->etats[i].second);
  }
  expect_same_state(rest.final_state, whole->final_state);
  expect_same_state(rest.ledger_g, whole->ledger_g);
  expect_same_state(rest.ledger_po, whole->ledger_po);
  // Regime stamps are not carried by the snapshot. The head stamps one increment, the load w1, so
  // the resumed run must match the whole run's stamps from the second on.
  const std::vector<std::pair<std::string, AnalysisRegime>> tail_stamps(whole->regime_stamps.begin() + 1,
                                                                       whole->regime_stamps.end());
  EXPECT_EQ(rest.regime_stamps, tail_stamps);
}

TEST(PhasageSavePoint, RestoreRefusalsInOrder) {
  Timeline t;
  // Node 7 brings the model to 4 nodes, hence 24 DOFs, and has neither a bar nor a support. Cable
  // 5 gives the cable cases below an id that does resolve.
  t.m.nodes.push_back(model::Node{7, {0.0, 4.0, 0.0}});
  t.m.cables.push_back(model::CableElement{5, 1, 7, 4.5, 1e8, 10.0});
  // The run is solved on a copy without the cable. Nodes and bars are the same in both models, so
  // its snapshot still fits the model with the cable.
  const model::Model no_cables = [&] {
    model::Model m = t.m;
    m.cables.clear();
    return m;
  }();
  PhasageRun run = make_run(no_cables, t.c);
  ASSERT_TRUE(run_events(run, t.head).has_value());
  const PhasingSnapshot good = run.save_points[0].second;
  const auto state = PhasingState::create(t.m, t.c, good.t0_start);
  ASSERT_TRUE(state.has_value()) << state.error().message();
  // The unedited snapshot is accepted, so a refusal below comes from the edit alone. The state is
  // const, and the cases can share it.
  ASSERT_TRUE(restore_snapshot(*state, good).has_value());

  // Ending of the messages about an id that does not resolve; the messages about ordering do not
  // have it.
  const std::string corrupted = " — the snapshot is corrupted or belongs to another model";
  const struct {
    const char* name;
    // Damages a fresh copy of the good snapshot. Where an edit breaks two rules, the expected text
    // tells which one is checked first.
    std::function<void(PhasingSnapshot&)> edit;
    std::string text;
  } cases[] = {
      {"etat layout after acc", [](PhasingSnapshot& s) {
         // One entry less than 4 * 6 = 24 gives 23. The DeltaP ledger is damaged as well, yet the
         // message names the Etat state, so that is checked earlier.
         s.etats[0].second.u_full.pop_back();
         s.ledger_dp.bar_forces.clear();
       },
       "phasing snapshot field etats[0].u_full has length 23 but the model layout requires 24 — the "
       "snapshot does not fit this model"},
      {"bar order", [](PhasingSnapshot& s) { std::swap(s.acc.bar_forces[0].bar, s.acc.bar_forces[1].bar); },
       "assembly error: unsupported: phasing snapshot: acc.bar_forces[0] is bar 2 but the model's bar at "
       "that position is 1 — the snapshot's bar order does not match the model"},
      {"hinges", [](PhasingSnapshot& s) {
         // Origin sorts before Extremity on the same bar, so this pair is out of order. The
         // placements are unsorted too, but the hinges are reported.
         s.hinges = {{1, true, false, BarEnd::Extremity, false}, {1, true, false, BarEnd::Origin, false}};
         s.placements = {Placement{3}, Placement{2}};
       },
       "assembly error: unsupported: phasing snapshot: hinges is not strictly ascending by (bar, end) — "
       "the canonical ledger form is violated"},
      {"placements", [](PhasingSnapshot& s) { s.placements = {Placement{3}, Placement{3}}; },
       "assembly error: unsupported: phasing snapshot: placements is not strictly ascending by node — "
       "the canonical ledger form is violated"},
      {"section overrides", [](PhasingSnapshot& s) { s.section_overrides = {{2, 1}, {1, 1}}; },
       "assembly error: unsupported: phasing snapshot: section_overrides is not strictly ascending by "
       "bar id — the canonical form is violated"},
      {"override on an inactive bar", [](PhasingSnapshot& s) {
         // Bar 1 is in the model but no longer in the active set, and an override must name an
         // active bar.
         s.section_overrides = {{1, 1}};
         s.active_bars = {2};
       },
       "assembly error: unsupported: phasing snapshot: section override (bar 1 -> section 1) does not "
       "resolve against the model's ACTIVE bars / section pool" + corrupted},
      {"section stage", [](PhasingSnapshot& s) { s.section_stages = {SectionStage{2, 1, 8}}; },
       "assembly error: unsupported: phasing snapshot: section stage record (bar 2, 1 -> 8) does not "
       "resolve against the model's bar / section pool"},
      {"cable order", [](PhasingSnapshot& s) { s.active_cables = {{5, 4.5}, {5, 4.5}}; },
       "assembly error: unsupported: phasing snapshot: active_cables is not strictly ascending by cable "
       "id — the canonical form is violated"},
      {"unknown cable", [](PhasingSnapshot& s) { s.active_cables = {{4, 4.5}}; },
       "assembly error: unsupported: phasing snapshot: active cable 4 does not resolve against the "
       "model's cable pool" + corrupted},
      {"cable length", [](PhasingSnapshot& s) { s.active_cables = {{5, 0.0}}; },
       "assembly error: unsupported: phasing snapshot: active cable 5 carries unstrained length 0 (must "
       "be finite and > 0)"},
      {"tendon bar", [](PhasingSnapshot& s) { s.live_tendons = {LiveTendon{9}}; },
       "assembly error: unsupported: phasing snapshot: live tendon on bar 9 does not resolve against "
       "the model's bar pool" + corrupted},
      {"hinge bar", [](PhasingSnapshot& s) { s.hinges = {{9, true, false, BarEnd::Origin, false}}; },
       "assembly error: unsupported: phasing snapshot: hinge on bar 9 does not resolve against the "
       "model's bar pool" + corrupted},
      {"override node", [](PhasingSnapshot& s) {
         // Node 7 exists but carries no support, so being a node of the model is not enough for an
         // override.
         s.support_overrides = {model::Support{7, {true, true, true, false, false, false}, model::Rigid{}, std::nullopt}};
       },
       "assembly error: unsupported: phasing snapshot: support override on node 7 does not resolve "
       "against the model's supports" + corrupted},
      {"placement node", [](PhasingSnapshot& s) { s.placements = {Placement{11}}; },
       "assembly error: unsupported: phasing snapshot: placement of node 11 does not resolve against "
       "the model's node pool" + corrupted},
      {"placement carrier", [](PhasingSnapshot& s) {
         // Node 3 resolves; the carrier 12 does not, and it is looked up in the node pool on its
         // own.
         s.placements = {Placement{3, PlacementMode::Rel, RepercussionRule::RigidLever, {}, 12}};
       },
       "assembly error: unsupported: phasing snapshot: placement of node 3 names carrier 12, which does "
       "not resolve against the model's node pool" + corrupted},
      {"bar length", [](PhasingSnapshot& s) { s.acc.bar_forces[1].length = 0.0; },
       "assembly error: unsupported: phasing snapshot: acc.bar_forces[1] (bar 2) has length 0 but the "
       "model's bar is 5 long — the snapshot does not resolve against the model's bar geometry"},
  };
  for (const auto& c : cases) {
    // Copying anew keeps one case's damage out of the next.
    PhasingSnapshot s = good;
    c.edit(s);
    const auto r = restore_snapshot(*state, s);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().message(), c.text) << c.name;
  }
}

// Ids that the model does not know are refused in the active sets and in the start dates, by name.
TEST(PhasageSavePoint, UnknownActiveIdsAreRefused) {
  Timeline t;
  PhasageRun run = make_run(t.m, t.c);
  ASSERT_TRUE(run_events(run, t.head).has_value());
  const PhasingSnapshot good = run.save_points[0].second;
  auto state = PhasingState::create(t.m, t.c, good.t0_start);
  ASSERT_TRUE(state.has_value());
  const std::string corrupted = " — the snapshot is corrupted or belongs to another model";
  const struct {
    std::function<void(PhasingSnapshot&)> edit;
    std::string text;
  } cases[] = {
      {[](PhasingSnapshot& s) {
         // Bar 99 enters both lists, so they still agree with each other. The message names
         // active_bars, which is therefore checked before bar_t0; being last, 99 also keeps the
         // ascending order.
         s.active_bars.push_back(99);
         s.bar_t0.emplace_back(99, 28.0);
       },
       "active_bars names bar 99, which is not a bar of the model" + corrupted},
      {[](PhasingSnapshot& s) { s.active_supports.push_back(98); },
       "active_supports names node 98, which carries no support of the model" + corrupted},
      {[](PhasingSnapshot& s) { s.bar_t0.emplace_back(99, 28.0); },
       "bar_t0 names bar 99, which is not a bar of the model" + corrupted},
  };
  for (const auto& c : cases) {
    PhasingSnapshot s = good;
    c.edit(s);
    const auto r = restore_snapshot(*state, s);
    ASSERT_FALSE(r.has_value()) << c.text;
    // The shared prefix is added here, so the table holds just the part that differs.
    EXPECT_EQ(r.error().message(), "assembly error: unsupported: phasing snapshot: " + c.text);
  }
}

}  // namespace
}  // namespace ksn::analysis
