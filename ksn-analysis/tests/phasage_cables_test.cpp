// Cable events in a phasage run and the cable-aware driver: activation against the closed form
// of a bar and a taut cable in series, tension targets, thermal lengths, routing of other
// increments through the coupled solve, refusals and the final cable states.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_cables.hpp"
#include "ksn/model/canonical.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// Lengths and stiffness shared by the tests. Bar 1 and the chord of cable 1 are both 5 long, so
// node 2 sits halfway between the fixed nodes 1 and 3, and a pull of cable 1 loads the bar in pure
// tension.
constexpr double kLb = 5.0;
constexpr double kEaCable = 1e8;
// Shorter than the chord by 0.01, so cable 1 is taut from its activation. Between anchors that do
// not move it would pull with 1e8 × 0.01 / 4.99 ≈ 2.004e5.
constexpr double kL0 = 4.99;
constexpr double kChord = 5.0;

/// Bar 1 from node 1 (fixed) to node 2 along X; cable 1 from node 2 to node 3, a fixed
/// support `kChord` further along X; cable 2 from node 2 to node 4 (fixed, above node 3).
model::Model cable_cantilever() {
  model::Model m = empty_frame();
  add_node(m, 1, 0.0, 0.0, 0.0);
  add_node(m, 2, kLb, 0.0, 0.0);
  add_node(m, 3, kLb + kChord, 0.0, 0.0);
  add_node(m, 4, kLb + kChord, 0.0, 2.0);
  add_bar(m, 1, 1, 2);
  // Node 2 gets no support, so its movement under the cables is held by bar 1 alone. The tests
  // that compare displacements rely on this; the one that needs a blocked anchor adds a support
  // there itself.
  add_support(m, 1, kFixed);
  add_support(m, 3, kFixed);
  add_support(m, 4, kFixed);
  m.cables.push_back({1, 2, 3, kL0, kEaCable, 0.0});
  // The chord from node 2 to node 4 is hypot(5, 2) ≈ 5.385 against an unstrained length of 5.3, so
  // this cable is taut as well. It pulls node 2 upwards, which takes cable 1 out of the horizontal
  // once both are active.
  m.cables.push_back({2, 2, 4, 5.3, kEaCable, 0.0});
  return m;
}

// Bar 1 with the supports of nodes 1, 3 and 4. This has to come before any cable activation, since
// an anchor must be reached by an active bar or carry an active support.
PhaseEvent activate_all() { return PhaseEvent{PhaseEvent::Activate{{1}, {1, 3, 4}}}; }
PhaseEvent activate_cables(std::vector<model::Id> ids) { return PhaseEvent{PhaseEvent::ActivateCables{std::move(ids)}}; }
PhaseEvent tension(std::vector<TensionOrder> orders) { return PhaseEvent{PhaseEvent::TensionCables{std::move(orders)}}; }
PhaseEvent thermal(std::vector<model::Id> ids, double dt, double alpha) {
  return PhaseEvent{PhaseEvent::CableThermal{std::move(ids), dt, alpha}};
}

// Holds a run together with the model and concrete law it is made from. Members are initialised in
// the order they are declared, so `m` and `c` must stay above `run`, whose initialiser reads both.
// Every run starts at date 28.
struct CableRun {
  model::Model m;
  model::TimeDependentConcrete c = c40();
  PhasageRun run;
  explicit CableRun(model::Model model) : m(std::move(model)), run(made(new_with_cables(m, c, 28.0))) {}
  // Unwraps the result inside the constructor's initialiser list, where an error cannot be
  // returned. A refused model therefore throws with its message and fails the test at once.
  static PhasageRun made(std::expected<PhasageRun, AnalysisError> r) {
    if (!r) throw std::logic_error(r.error().message());
    return std::move(*r);
  }
};

// Plays the events on the run and turns the outcome into text, so that success and refusal are
// compared in the same way and a mismatch prints the reason. The run keeps its state, so
// successive calls on one CableRun continue a single timeline.
std::string refusal(CableRun& r, const std::vector<PhaseEvent>& events) {
  auto ok = run_events(r.run, events);
  return ok ? std::string("accepted") : ok.error().message();
}

TEST(PhasageCables, ActivationOfATautCableMatchesTheBarAndCableInSeries) {
  const model::Model m = cable_cantilever();
  const model::TimeDependentConcrete c = c40();
  auto r = solve_phasage_cables(m, c, 28.0, std::vector{activate_all(), activate_cables({1})});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const double kb = kE * kA / kLb;
  // Equilibrium of node 2: the bar force kb u equals the cable tension EA (chord − u − L0) / L0,
  // because node 2 moves towards node 3 and shortens the chord by u. Solving for u gives this
  // quotient.
  const double u = (kEaCable * (kChord - kL0) / kL0) / (kb + kEaCable / kL0);
  // Index 6 is the X translation of node 2, the second node with six values per node. Everything
  // lies on the X axis, so the closed form is exact and the tolerance can be as tight as 1e-10
  // relative.
  EXPECT_NEAR(r->first.final_state.u_full[6], u, 1e-10 * u);
  ASSERT_EQ(r->second.size(), 1u);
  const CablePhaseState& s = r->second[0];
  EXPECT_EQ(s.cable, 1);
  EXPECT_EQ(s.l0, kL0);
  EXPECT_NEAR(s.h, kb * u, 1e-8 * kb * u);
  // The chord is horizontal, so both end tensions are the same number and equal the horizontal
  // component H.
  EXPECT_EQ(s.t1, s.t2);
  EXPECT_NEAR(s.t1, s.h, 1e-9 * s.h);
  // The cable pulls its anchors towards each other: anchor 1 (node 2) in +X and anchor 2 (node 3)
  // in −X.
  EXPECT_NEAR(s.force_anchor1[0], s.h, 1e-9 * s.h);
  EXPECT_NEAR(s.force_anchor2[0], -s.h, 1e-9 * s.h);
  // Two events were played but one stamp is left: activating bars and supports does not stamp the
  // regime, activating a cable does.
  ASSERT_EQ(r->first.regime_stamps.size(), 1u);
  EXPECT_EQ(r->first.regime_stamps[0].first, "cable-activate");
  // Activation is booked wholly in the G ledger; nothing goes to prestress until a cable is
  // tensioned.
  EXPECT_EQ(r->first.ledger_g.u_full, r->first.final_state.u_full);
}

TEST(PhasageCables, HTargetBetweenBlockedAnchorsIsMetExactly) {
  model::Model m = cable_cantilever();
  // With node 2 blocked, the new lengths cannot move the anchors. The chord used to resolve a
  // target is then also the final chord, so the ordered force is reached rather than just aimed
  // at.
  m.supports.push_back(model::Support{2, kFixed, model::Rigid{}, std::nullopt});
  CableRun r(m);
  const double target = 2e5;
  ASSERT_EQ(refusal(r, {PhaseEvent{PhaseEvent::Activate{{1}, {1, 2, 3, 4}}}, activate_cables({1, 2}),
                        tension({{1, TensionOrderKind::H, target}, {2, TensionOrderKind::T1, target}})}),
            "accepted");
  const double lc2 = std::hypot(kChord, 2.0);
  // A tension T on a chord C needs L0 = EA C / (EA + T), from T = EA (C − L0) / L0. An H target is
  // first turned into a tension by the ratio of chord to horizontal projection, here 5 / 5 = 1, so
  // L0 = 5 / 1.002 ≈ 4.99002.
  EXPECT_NEAR(r.run.active_cables.at(1), kEaCable * kChord / (kEaCable + target * kChord / kChord), 1e-15);
  // A T1 target is already a tension and needs no such ratio: L0 = 5.38516 / 1.002 ≈ 5.37442.
  EXPECT_NEAR(r.run.active_cables.at(2), kEaCable * lc2 / (kEaCable + target), 1e-15);
  auto states = cable_phase_states(r.run);
  ASSERT_TRUE(states.has_value());
  EXPECT_NEAR((*states)[0].h, target, 1e-6 * target);
  EXPECT_NEAR((*states)[1].t1, target, 1e-6 * target);
  ASSERT_EQ(r.run.regime_stamps.size(), 2u);
  EXPECT_EQ(r.run.regime_stamps[1].first, "cable-tension");
  // The tensioning is booked as prestress.
  EXPECT_NE(r.run.ledger_po.reactions[6 * 2], 0.0);
  // Total, prestress and G must close exactly: G is the accumulated reaction less the prestress
  // part, compared without a tolerance. Index 6 * 2 is the X reaction of node 3.
  EXPECT_EQ(r.run.ledger_g.reactions[6 * 2], r.run.acc.reactions[6 * 2] - r.run.ledger_po.reactions[6 * 2]);
}

TEST(PhasageCables, OrdersOfOneEventReadThePreEventAnchors) {
  CableRun r(cable_cantilever());
  ASSERT_EQ(refusal(r, {activate_all(), activate_cables({1, 2})}), "accepted");
  const std::vector<double> before = r.run.acc.u_full;
  // Position of node 2 before the tensioning, copied out because the event moves it. Cable 2 has
  // raised the node, so z2 enters both chords.
  const double x2 = kLb + before[6], z2 = before[8];
  const double lc1 = kLb + kChord - x2, lc2 = std::hypot(kLb + kChord - x2, 2.0 - z2);
  ASSERT_EQ(refusal(r, {tension({{1, TensionOrderKind::T1, 1e5}, {2, TensionOrderKind::T2, 3e5}})}), "accepted");
  // Both lengths are resolved on the geometry before the event. Were the second order resolved
  // after the first had moved node 2, its chord and hence its length would differ from lc2.
  // Lengths are compared rather than tensions, since the tensions change again as node 2 gives
  // way.
  EXPECT_NEAR(r.run.active_cables.at(1), kEaCable * std::hypot(lc1, z2) / (kEaCable + 1e5), 1e-14);
  EXPECT_NEAR(r.run.active_cables.at(2), kEaCable * lc2 / (kEaCable + 3e5), 1e-14);
  EXPECT_EQ(r.run.regime_stamps.back().first, "cable-tension");
  // Two orders in one event leave one stamp, next to that of the activation.
  EXPECT_EQ(r.run.regime_stamps.size(), 2u);
  EXPECT_FALSE(r.run.ledger_invalidated_by.has_value());
  // Node 2 now carries a prestress share: a target resolved against it cannot be split by origin.
  ASSERT_EQ(refusal(r, {tension({{2, TensionOrderKind::H, 2e5}})}), "accepted");
  ASSERT_TRUE(r.run.ledger_invalidated_by.has_value());
  // A search from position 0 that returns 0 tests for a prefix, leaving the rest of the long
  // message free.
  EXPECT_EQ(r.run.ledger_invalidated_by->rfind("TensionCables (tension-target order) at date 28 (the L0 resolution", 0),
            0u)
      << *r.run.ledger_invalidated_by;
}

TEST(PhasageCables, LengthOrdersAndThermalChanges) {
  CableRun r(cable_cantilever());
  ASSERT_EQ(refusal(r, {activate_all(), activate_cables({1}), tension({{1, TensionOrderKind::L0, 4.995}})}),
            "accepted");
  EXPECT_EQ(r.run.active_cables.at(1), 4.995);
  // An L0 order gives the length outright and reads no anchor position, so the split into ledgers
  // stays valid.
  EXPECT_FALSE(r.run.ledger_invalidated_by.has_value());
  const std::string bad = "phasage cable event rejected: cable element 1: the ordered/resulting unstrained length ";
  // Zero, negative and NaN lengths are each refused, since the tension divides by L0. The refusals
  // leave the run as it was: the thermal change below still starts from 4.995.
  for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{{0.0, "0"}, {-1.0, "-1"}, {std::nan(""), "NaN"}}) {
    EXPECT_EQ(refusal(r, {tension({{1, TensionOrderKind::L0, value}})}), bad + text + " must be finite and > 0");
  }
  // A temperature change multiplies the unstrained length by 1 + alpha dt = 1 − 0.00024. Cooling
  // shortens the cable, here from 4.995 to 4.9938012.
  const double f = 1.0 + 1.2e-5 * -20.0;
  EXPECT_EQ(f, 0.99976);
  ASSERT_EQ(refusal(r, {thermal({1}, -20.0, 1.2e-5)}), "accepted");
  EXPECT_EQ(r.run.active_cables.at(1), 4.995 * f);
  ASSERT_EQ(refusal(r, {thermal({1}, -20.0, 1.2e-5)}), "accepted");
  // The second change works on the current length, not on the one ordered: 4.9938012 × 0.99976 ≈
  // 4.9926027. The product is evaluated from left to right, in the order of the two events, so
  // exact equality can be asked for.
  EXPECT_EQ(r.run.active_cables.at(1), 4.995 * f * f);
  const std::vector<double> u = r.run.acc.u_full;
  const std::size_t stamps = r.run.regime_stamps.size();
  // A zero change is accepted and stamped like any other, yet leaves every displacement bit for
  // bit as it was.
  ASSERT_EQ(refusal(r, {thermal({1}, 0.0, 1.2e-5)}), "accepted");
  EXPECT_EQ(r.run.regime_stamps.size(), stamps + 1);
  EXPECT_EQ(r.run.regime_stamps.back().first, "cable-thermal");
  EXPECT_EQ(r.run.acc.u_full, u);
  // With both inputs NaN the message names dt, which is checked before alpha.
  EXPECT_EQ(refusal(r, {thermal({1}, std::nan(""), std::nan(""))}),
            "phasage cable event rejected: CableThermal input dt is not finite");
  EXPECT_EQ(refusal(r, {thermal({1}, 1.0, INFINITY)}), "phasage cable event rejected: CableThermal input alpha is not finite");
}

TEST(PhasageCables, VerticalChordIsRefusedInsideTheCoupledIncrementText) {
  // A jack brings the cable's lower anchor right under its upper one.
  model::Model m = cable_cantilever();
  add_node(m, 5, 0.5, 0.0, 5.0);
  add_node(m, 6, 0.0, 0.0, 0.0);
  add_support(m, 5, kFixed);
  add_support(m, 6, kFixed);
  // From (0, 0, 0) to (0.5, 0, 5): the horizontal projection is 0.5 at activation, which is
  // accepted. The jack then pushes node 6 by 0.5 along X and the projection becomes 0, so the
  // refusal comes from within the solve and carries its prefix, not that of a rejected event.
  m.cables.push_back({3, 6, 5, 5.0, kEaCable, 0.0});
  CableRun r(m);
  const std::string text = refusal(r, {PhaseEvent{PhaseEvent::Activate{{1}, {1, 3, 4, 5, 6}}}, activate_cables({3}),
                                       PhaseEvent{PhaseEvent::Jack{6, 0, 0.5, JackMode::Relatif}}});
  EXPECT_EQ(text.rfind("phasage coupled increment: cable element 3: vertical cable chord (horizontal projection 0 vs "
                       "scale 5)",
                       0),
            0u)
      << text;
}

TEST(PhasageCables, IncrementsOfOtherEventsGoThroughTheCoupledSolve) {
  CableRun r(cable_cantilever());
  ASSERT_EQ(refusal(r, {activate_all(), activate_cables({1})}), "accepted");
  const std::vector<model::Load> loads{model::Nodal{2, 1e4, 0.0, -2e3}};
  // Rebuilds by hand what the run solves for a load: the working model of the active parts, the
  // cables at unchanged lengths (both change lists empty) and the accumulated displacements. The
  // direct solve has to come before the event is played, because it reads the run's state at that
  // point.
  model::Model w = stage_working_model(r.m, r.run.active_bars, r.run.active_supports, r.run.hinge_records());
  const auto slots = cable_slots(r.run, {}, {});
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].l0_after, kL0);
  auto direct = solve_cable_increment(w, loads, r.run.acc.u_full, slots, kPhasageCableOptions);
  ASSERT_TRUE(direct.has_value()) << direct.error().message();
  const std::vector<double> before = r.run.acc.u_full;
  ASSERT_EQ(refusal(r, {PhaseEvent{PhaseEvent::Charg{loads}}}), "accepted");
  // The run must add the very same increment to its total, hence the exact comparison.
  for (std::size_t k = 0; k < before.size(); ++k) EXPECT_EQ(r.run.acc.u_full[k], before[k] + direct->u_full[k]) << k;
  // The load pushes node 2 towards node 3, so cable 1 slackens and gives back part of its pull.
  // The node moves less than the F L / (E A) of the bar alone.
  EXPECT_LT(r.run.acc.u_full[6] - before[6], 1e4 * kLb / (kE * kA));

  // A change of date and a jack release by reaction are both refused while a cable is active.
  EXPECT_EQ(refusal(r, {PhaseEvent{PhaseEvent::Date{100.0}}}).rfind(
                "phasage cable event rejected: Date(100) with ACTIVE cable elements: ", 0),
            0u);
  const std::string jack = refusal(r, {PhaseEvent{PhaseEvent::JackToZero{4, PhaseEvent::ReactionForm{0}}}});
  EXPECT_EQ(jack.rfind("phasage cable event rejected: JackToZero(Reaction) on support node 4 while cables are active", 0), 0u)
      << jack;
  // Removing the bar that carries anchor 2 leaves the cable hanging: every later increment fails.
  const std::string anchor = "phasage cable event rejected: cable element 1: anchor node 2 is not part of the active "
                             "structure";
  EXPECT_EQ(refusal(r, {PhaseEvent{PhaseEvent::Deactivate{{1}, {}}}}).rfind(anchor, 0), 0u);
}

TEST(PhasageCables, ListChecksInTheirOrder) {
  const std::string p = "phasage cable event rejected: ";
  // Each row breaks one check, or several to show which is reported. {9, 1, 1} names the unknown
  // id, not the repeated one; {1, 2, 1} is refused as a repeat although no anchor is active yet.
  // With neither anchor active, node 2 is named before node 3.
  const struct {
    std::vector<PhaseEvent> events;
    std::string text;
  } rows[] = {
      {{activate_cables({})}, p + "the event names no cable (empty list) — a cable event must order something"},
      {{activate_cables({9, 1, 1})}, p + "cable element 9 does not exist in the model"},
      {{activate_cables({1, 2, 1})}, p + "cable element 1 appears twice in one event — two simultaneous orders for one "
                                         "cable are ambiguous; split into ordered events"},
      {{activate_cables({1})}, p + "cable element 1: anchor node 2 is not part of the active structure (no active bar "
                                   "reaches it and it carries no active support) — the staged auto-clamp would park the "
                                   "cable pull in a phantom reaction; activate the carrying bar/support first"},
      {{PhaseEvent{PhaseEvent::Activate{{1}, {1}}}, activate_cables({1})},
       p + "cable element 1: anchor node 3 is not part of the active structure (no active bar reaches it and it "
           "carries no active support) — the staged auto-clamp would park the cable pull in a phantom reaction; "
           "activate the carrying bar/support first"},
      {{activate_all(), activate_cables({1}), activate_cables({2, 1})},
       p + "cable element 1 is already active — re-activation has no re-cast semantics (use TensionCables to change "
           "its tension/length)"},
      {{activate_all(), activate_cables({1}), thermal({1, 2}, 1.0, 1e-5)},
       p + "cable element 2 is not active at this point of the timeline — ActivateCables first (the legacy implicit "
           "activation by first tensioning and its inactive-flexible ponderation are deliberately not copied)"},
  };
  for (const auto& row : rows) {
    // A fresh run for each row, because events accepted in one row would otherwise count as
    // already active in the next.
    CableRun r(cable_cantilever());
    EXPECT_EQ(refusal(r, row.events), row.text);
  }
  // A cable-free run refuses every cable event first.
  CantileverRun plain(4.0, 1);
  // The list is empty too, but the missing cables of the model are reported ahead of it.
  EXPECT_EQ(run_events(plain.run, std::vector{activate_cables({})}).error().message(),
            p + "the model has no cable elements: add Model::cables entries (Python add_cable_element) and run the "
                "cable-aware driver (solve_phasage_cables / PhasageRun::new_with_cables)");
}

TEST(PhasageCables, DriverRefusalsAndStateOrder) {
  const model::TimeDependentConcrete c = c40();
  const model::Model plain = cantilever(4.0);
  // A cable-free model is refused even though the one event is a load case without loads and not a
  // cable event.
  auto refused = solve_phasage_cables(plain, c, 28.0, std::vector{PhaseEvent{PhaseEvent::Charg{{}}}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message().rfind("phasage cable event rejected: the model has no cable elements: ", 0), 0u);
  model::Model m = cable_cantilever();
  // The reverse also holds: the driver without cables refuses a model that has them, even with no
  // events to play.
  EXPECT_FALSE(solve_phasage(m, c, 28.0, CreepKernel{}, {}).has_value());
  auto none = solve_phasage_cables(m, c, 28.0, std::vector{activate_all()});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->second.empty());
  // The ids run against both the model order and the activation order, 7 before 3. The states
  // still come back by ascending id, which is the order of the map of active cables.
  m.cables[0].id = 7;
  m.cables[1].id = 3;
  auto both = solve_phasage_cables(m, c, 28.0, std::vector{activate_all(), activate_cables({7}), activate_cables({3})});
  ASSERT_TRUE(both.has_value()) << both.error().message();
  ASSERT_EQ(both->second.size(), 2u);
  EXPECT_EQ(both->second[0].cable, 3);
  EXPECT_EQ(both->second[1].cable, 7);
}

// Compares two states without any tolerance. A failed ASSERT leaves this helper alone and the
// calling test goes on; it is there to keep the loop from indexing past the shorter list.
void expect_same_bits(const CaseState& a, const CaseState& b) {
  EXPECT_EQ(a.u_full, b.u_full);
  EXPECT_EQ(a.reactions, b.reactions);
  ASSERT_EQ(a.bar_forces.size(), b.bar_forces.size());
  for (std::size_t i = 0; i < a.bar_forces.size(); ++i) {
    EXPECT_EQ(a.bar_forces[i].f_local, b.bar_forces[i].f_local);
    EXPECT_EQ(a.bar_forces[i].d_local, b.bar_forces[i].d_local);
  }
}

TEST(PhasageCables, ResumedRunContinuesWithCableEventsBitForBit) {
  const model::Model m = cable_cantilever();
  const auto c = c40();
  // The timeline is cut right after the save point. The whole run plays head and tail in one go,
  // the resumed one plays the tail from the snapshot, and the two must agree exactly.
  const std::vector<PhaseEvent> head{activate_all(), activate_cables({1}), tension({{1, TensionOrderKind::L0, 4.995}}),
                                     PhaseEvent{PhaseEvent::Etat{"tensioned"}}, PhaseEvent{PhaseEvent::Sauver{"S"}}};
  const std::vector<PhaseEvent> tail{thermal({1}, -20.0, 1.2e-5), PhaseEvent{PhaseEvent::Charg{{model::Nodal{2, 0, 0, -2e3}}}},
                                     tension({{1, TensionOrderKind::L0, 4.993}}), activate_cables({2}),
                                     PhaseEvent{PhaseEvent::Etat{"end"}}};
  std::vector<PhaseEvent> all = head;
  all.insert(all.end(), tail.begin(), tail.end());
  auto whole = solve_phasage_cables(m, c, 28.0, all);
  ASSERT_TRUE(whole.has_value()) << whole.error().message();
  ASSERT_EQ(whole->first.save_points.size(), 1u);
  const PhasingSnapshot& snap = whole->first.save_points[0].second;

  auto resumed = PhasageRun::resume_with_cables(m, c, snap);
  ASSERT_TRUE(resumed.has_value()) << resumed.error().message();
  // The snapshot carries the ordered length 4.995, not the 4.99 of the model. Falling back to the
  // model value would change every later increment.
  EXPECT_EQ(resumed->active_cables, (std::map<model::Id, double>{{1, 4.995}}));
  ASSERT_TRUE(resumed->resumed_from.has_value());
  EXPECT_EQ(resumed->resumed_from->label, "S");
  EXPECT_EQ(resumed->resumed_from->date, 28.0);
  ASSERT_TRUE(run_events(*resumed, tail).has_value());
  EXPECT_EQ(resumed->active_cables, (std::map<model::Id, double>{{1, 4.993}, {2, 5.3}}));
  // Read before `finish`, which takes the run by move.
  auto states = cable_phase_states(*resumed);
  ASSERT_TRUE(states.has_value());
  const Phasage rest = finish(std::move(*resumed));
  // The recorded states of the head travel with the snapshot, so the resumed run returns
  // "tensioned" as well as "end". Save points and regime stamps, in contrast, start empty on
  // resuming.
  ASSERT_EQ(rest.etats.size(), whole->first.etats.size());
  for (std::size_t i = 0; i < rest.etats.size(); ++i) {
    EXPECT_EQ(rest.etats[i].first, whole->first.etats[i].first);
    expect_same_bits(rest.etats[i].second, whole->first.etats[i].second);
  }
  expect_same_bits(rest.final_state, whole->first.final_state);
  expect_same_bits(rest.ledger_g, whole->first.ledger_g);
  expect_same_bits(rest.ledger_po, whole->first.ledger_po);
  EXPECT_TRUE(rest.save_points.empty());
  const auto& all_stamps = whole->first.regime_stamps;
  // The resumed stamps must equal the end of the full list, so the difference in size is where
  // they begin. The check on the first one ties that place to the thermal event opening the tail.
  const std::size_t head_stamps = all_stamps.size() - rest.regime_stamps.size();
  EXPECT_EQ(rest.regime_stamps, std::vector(all_stamps.begin() + head_stamps, all_stamps.end()));
  EXPECT_EQ(rest.regime_stamps.front().first, "cable-thermal");
  ASSERT_EQ(states->size(), whole->second.size());
  for (std::size_t i = 0; i < states->size(); ++i) {
    EXPECT_EQ((*states)[i].cable, whole->second[i].cable);
    EXPECT_EQ((*states)[i].l0, whole->second[i].l0);
    EXPECT_EQ((*states)[i].h, whole->second[i].h);
    EXPECT_EQ((*states)[i].force_anchor1, whole->second[i].force_anchor1);
  }
}

TEST(PhasageCables, ResumeGatesInTheirOrder) {
  const model::Model m = cable_cantilever();
  const auto c = c40();
  auto whole = solve_phasage_cables(m, c, 28.0, std::vector{activate_all(), activate_cables({1}), PhaseEvent{PhaseEvent::Sauver{"S"}}});
  ASSERT_TRUE(whole.has_value()) << whole.error().message();
  const PhasingSnapshot& snap = whole->first.save_points.at(0).second;
  const auto message = [](const std::expected<PhasageRun, AnalysisError>& r) {
    return r.has_value() ? std::string("accepted") : r.error().message();
  };
  model::Model moved = m;
  // 1e-12 is far above the spacing of doubles near 5, so the coordinate does change, and a change
  // this small is already enough for the model fingerprint to differ.
  moved.nodes[1].pos.x += 1e-12;
  auto law = c;
  law.rh = c.rh + 1.0;
  model::Model plain = m;
  plain.cables.clear();
  const std::string model_gate =
      AnalysisError(AnalysisError::ModelFingerprintMismatch{snap.model_fingerprint, model::model_fingerprint(moved)}).message();
  const std::string concrete_gate =
      AnalysisError(AnalysisError::ConcreteFingerprintMismatch{snap.concrete_fingerprint, model::concrete_fingerprint(law)}).message();
  const std::string no_cables =
      AnalysisError(AnalysisError::CableEventRejected{CableEventError{CableEventError::NoCables{}}}).message();
  EXPECT_EQ(message(PhasageRun::resume_with_cables(moved, c, snap)), model_gate);
  EXPECT_EQ(message(PhasageRun::resume_with_cables(m, law, snap)), concrete_gate);
  // With model and concrete both changed, the model mismatch is the one reported.
  EXPECT_EQ(message(PhasageRun::resume_with_cables(moved, law, snap)), model_gate);
  // The cable check comes first here, even with both fingerprints wrong ...
  EXPECT_EQ(message(PhasageRun::resume_with_cables(plain, law, snap)), no_cables);
  // ... and last in the cable-free resume.
  EXPECT_EQ(message(PhasageRun::resume(moved, c, snap)), model_gate);
  // Both fingerprints match here, so the refusal can come from nothing but the cables.
  EXPECT_EQ(message(PhasageRun::resume(m, c, snap)),
            AnalysisError(AnalysisError::CablesRejected{
                              "the phasage timeline driver (phasing v1, SUITE resume)",
                              "resume the cable-aware driver - PhasageRun::resume_with_cables"})
                .message());
}

}  // namespace
}  // namespace ksn::analysis
