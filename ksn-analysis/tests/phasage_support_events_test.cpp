// Jacks, support redefinitions and phase hinges on a deformed structure.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;
using Stamp = std::pair<std::string, AnalysisRegime>;

// The flags run dx, dy, dz, rx, ry, rz. This end is free to bend, and its blocked rx keeps the
// beam from spinning about its axis.
constexpr std::array<bool, 6> kEnd{true, true, true, true, false, false};
// Blocks dy and dz only, so dx is the component the tests use for a DOF that is not rigidly held.
constexpr std::array<bool, 6> kMid{false, true, true, false, false, false};

/// Two spans of 5 m on three supports under a uniform load.
struct TwoSpans {
  // The declaration order matters: members are initialised as declared, and the initialiser of run
  // reads both m and c. Moving run above either would make it use an object not yet built.
  model::Model m;
  model::TimeDependentConcrete c = c40();
  PhasageRun run;
  // The supports are added inside the initialiser of run, so the model is complete before make_run
  // sees it. The body then activates the beam and loads it, which leaves exactly one regime stamp.
  TwoSpans() : m(straight_beam(10.0, 2)), run([this] {
    add_support(m, 1, kEnd);
    add_support(m, 2, kMid);
    add_support(m, 3, kMid);
    return make_run(m, c);
  }()) {
    const model::Load w1 = model::BarUniform{model::LoadFrame::Global, 1, 0, 0, -2e4};
    const model::Load w2 = model::BarUniform{model::LoadFrame::Global, 2, 0, 0, -2e4};
    // The continuous beam puts 5/4 * 2e4 * 5 = 125 kN on the middle support, and the reaction
    // tests below start from this value.
    apply({E{E::Activate{{1, 2}, {1, 2, 3}}}, E{E::Charg{{w1, w2}}}});
  }
  // A fatal failure in here leaves this method only, and the calling test goes on.
  void apply(const std::vector<PhaseEvent>& events) {
    const auto ok = run_events(run, events);
    ASSERT_TRUE(ok.has_value()) << ok.error().message();
  }
  // Gives the message of a refused event, or "accepted", so one string comparison covers both
  // outcomes. An accepted event does change the run.
  std::string refusal(const PhaseEvent& e) {
    const auto r = apply_event(run, e);
    return r.has_value() ? "accepted" : r.error().message();
  }
};

TEST(PhasageJack, NoOpsAndTheFoisRefusal) {
  TwoSpans t;
  // The blocked DOF stands at exactly 0, so both jacks ask for an increment of 0; the count stays
  // at the one stamp left by the loading.
  t.apply({E{E::Jack{2, 2, 0.0, JackMode::Relatif}}, E{E::Jack{2, 2, 0.0, JackMode::Absolu}}});
  EXPECT_EQ(t.run.regime_stamps.size(), 1u);
  // With a displacement of zero the factor is not looked at: 1, which would change nothing, and
  // even NaN get the same refusal.
  for (double factor : {1.0, 3.0, 0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(t.refusal(E{E::Jack{2, 2, factor, JackMode::Fois}}),
              "phasage jack FOIS on support node 2 component 2: the current accumulated displacement is "
              "exactly zero, so scaling it is meaningless — use ABSOLU or RELATIF to impose a value");
  }
  t.apply({E{E::Jack{2, 2, -0.01, JackMode::Relatif}}});
  // DOFs are numbered 6 per node, so 6 + 2 is dz of node 2, the entry written as 8 elsewhere.
  EXPECT_NEAR(t.run.acc.u_full[6 + 2], -0.01, 1e-15);
  const std::size_t stamps = t.run.regime_stamps.size();
  // A factor of 1 and the present value as target both ask for no movement, so nothing is solved
  // or stamped.
  t.apply({E{E::Jack{2, 2, 1.0, JackMode::Fois}}, E{E::Jack{2, 2, t.run.acc.u_full[8], JackMode::Absolu}}});
  EXPECT_EQ(t.run.regime_stamps.size(), stamps);
  // Halving takes dz from -0.01 to -0.005, and the absolute jack then adds 0.007 to reach 0.002.
  t.apply({E{E::Jack{2, 2, 0.5, JackMode::Fois}}, E{E::Jack{2, 2, 0.002, JackMode::Absolu}}});
  EXPECT_NEAR(t.run.acc.u_full[8], 0.002, 1e-15);
  EXPECT_EQ(t.run.regime_stamps.back(), (Stamp{"jack", AnalysisRegime::Linear}));
  // No ledger holds a prestress share here, so even the jacks derived from the state leave the
  // ledgers valid.
  EXPECT_FALSE(t.run.ledger_invalidated_by.has_value());
}

// The finite check is made on the resulting displacement, not just on the value given, and comes
// before any change to the run.
TEST(PhasageJack, NonFiniteDisplacementsAreRefusedBeforeAnything) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    JackMode mode;
    double value;
    // Names both the value given and the displacement it leads to. They can differ: a factor of
    // -inf on -0.01 gives +inf.
    const char* text;
  };
  // The accumulated displacement is -0.01 when the jacks come.
  const Case cases[] = {
      {JackMode::Relatif, nan, "the value NaN imposes a displacement of NaN"},
      {JackMode::Relatif, -inf, "the value -inf imposes a displacement of -inf"},
      {JackMode::Absolu, inf, "the value inf imposes a displacement of inf"},
      {JackMode::Fois, nan, "the value NaN imposes a displacement of NaN"},
      {JackMode::Fois, -inf, "the value -inf imposes a displacement of inf"},
  };
  for (const Case& c : cases) {
    TwoSpans t;
    t.apply({E{E::Jack{2, 2, -0.01, JackMode::Relatif}}});
    // With this prestress share an absolute or scaling jack would leave an invalidation note, so
    // the missing note below shows that the refusal comes first.
    t.run.ledger_po.u_full[8] = 1e-9;
    const auto acc = t.run.acc.u_full;
    const std::size_t stamps = t.run.regime_stamps.size();
    EXPECT_EQ(t.refusal(E{E::Jack{2, 2, c.value, c.mode}}),
              std::string("phasage jack on support node 2 component 2: ") + c.text + ", which is not finite");
    // A refused jack leaves no stamp, no displacement and no note behind.
    EXPECT_EQ(t.run.regime_stamps.size(), stamps);
    EXPECT_EQ(t.run.acc.u_full, acc);
    EXPECT_FALSE(t.run.ledger_invalidated_by.has_value());
  }
}

// A note needs two things together: a jack whose size is worked out from the accumulated state,
// and a non-zero prestress share at the DOF it reads. The ledgers are written directly, to give
// that share without any tendon.
TEST(PhasageJack, StateDerivedNoteOnlyWithAPrestressShare) {
  const std::string tail = " at date 28 (the jack magnitude is derived from the accumulated state, whose "
                           "prestress share at that DOF is non-zero — the increment is un-decomposable by origin)";
  {
    TwoSpans t;
    t.run.ledger_po.u_full[8] = 1e-9;
    // A relative jack gets its size from the event alone, so the share does not matter.
    t.apply({E{E::Jack{2, 2, 0.01, JackMode::Relatif}}});
    EXPECT_FALSE(t.run.ledger_invalidated_by.has_value());
    // Going from 0.01 to 0 takes an increment of -0.01, read off the accumulated displacement, and
    // this one is noted.
    t.apply({E{E::Jack{2, 2, 0.0, JackMode::Absolu}}});
    EXPECT_EQ(t.run.ledger_invalidated_by, "Jack (state-derived mode) on support node 2" + tail);
  }
  {
    TwoSpans t;
    // The reaction form looks at the share in the reaction, and a DeltaP share counts just as a Po
    // share does.
    t.run.ledger_dp.reactions[8] = 1.0;
    t.apply({E{E::JackToZero{2, E::ReactionForm{2}}}});
    EXPECT_EQ(t.run.ledger_invalidated_by, "JackToZero (reaction form) on support node 2" + tail);
  }
  {
    TwoSpans t;
    t.apply({E{E::Jack{2, 2, 0.01, JackMode::Relatif}}});
    // The displacement form looks at the share in the displacement. The jack before it moves the
    // support to 0.01, so that there is something to bring back.
    t.run.ledger_po.u_full[8] = 1e-9;
    t.apply({E{E::JackToZero{2, E::DisplacementForm{}}}});
    EXPECT_EQ(t.run.ledger_invalidated_by, "JackToZero (displacement form) on support node 2" + tail);
  }
}

// The prestress share is present in each case, so the mode and whether anything is solved decide
// on the note.
TEST(PhasageJack, StateDerivedNoteFollowsTheMode) {
  const std::string note = "Jack (state-derived mode) on support node 2 at date 28 (the jack magnitude is derived "
                           "from the accumulated state, whose prestress share at that DOF is non-zero — the "
                           "increment is un-decomposable by origin)";
  struct Case {
    const char* name;
    JackMode mode;
    double value;  // NaN: the current displacement
    // Whether the jack leads to an increment, and so to one more stamp.
    bool solves;
    // Whether the note is expected; the two no-ops leave none although their modes are
    // state-derived.
    bool notes;
  };
  const double current = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"relatif", JackMode::Relatif, 0.01, true, false},
      {"absolu", JackMode::Absolu, 0.0, true, true},
      {"fois", JackMode::Fois, 2.0, true, true},
      {"fois 1 is a no-op", JackMode::Fois, 1.0, false, false},
      {"absolu at the current value is a no-op", JackMode::Absolu, current, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoSpans t;
    t.apply({E{E::Jack{2, 2, 0.01, JackMode::Relatif}}});
    t.run.ledger_po.u_full[8] = 1e-9;
    const CaseState before = t.run.acc;
    const std::size_t stamps = t.run.regime_stamps.size();
    // Takes the accumulated value itself, not 0.01, because only an exactly equal target counts as
    // no movement.
    const double value = std::isnan(c.value) ? t.run.acc.u_full[8] : c.value;
    t.apply({E{E::Jack{2, 2, value, c.mode}}});
    EXPECT_EQ(t.run.regime_stamps.size(), stamps + (c.solves ? 1 : 0));
    EXPECT_EQ(t.run.ledger_invalidated_by, c.notes ? std::optional<std::string>(note) : std::nullopt);
    // A no-op leaves the accumulated state bit for bit as it was.
    if (!c.solves) expect_same_state(t.run.acc, before);
  }
  // The first invalidating event keeps its note.
  TwoSpans t;
  t.run.ledger_po.u_full[8] = 1e-9;
  t.run.ledger_invalidated_by = "earlier";
  // Dz goes from 0 to 0.002 with a share present, which would write a note of its own if none were
  // there.
  t.apply({E{E::Jack{2, 2, 0.002, JackMode::Absolu}}});
  EXPECT_EQ(t.run.ledger_invalidated_by, "earlier");
}

TEST(PhasageJack, JackToZeroForms) {
  TwoSpans t;
  const double r = t.run.acc.reactions[6 + 2];
  ASSERT_GT(r, 0.0);
  // Counted before the jack, to show below that zeroing the reaction reuses the factorised
  // stiffness.
  const std::size_t factored = t.run.stage_cache.factorisations;
  // The reaction is zeroed through the effect of a unit jack. A middle support moved by d changes
  // its reaction by 48EI/L³ * d, so 125 kN with L = 10 needs 125e3 * 1000 / 48EI downwards. That
  // equals 5qL⁴/384EI, the sag checked below.
  t.apply({E{E::JackToZero{2, E::ReactionForm{2}}}});
  // The zero is reached by subtraction, so it is checked against the size of the starting
  // reaction.
  EXPECT_NEAR(t.run.acc.reactions[6 + 2], 0.0, 1e-9 * r);
  EXPECT_EQ(t.run.regime_stamps.back(), (Stamp{"jack", AnalysisRegime::Linear}));
  EXPECT_EQ(t.run.stage_cache.factorisations, factored);
  // With no reaction left at the middle, the beam carries the load as one 10 m span.
  EXPECT_NEAR(t.run.acc.u_full[6 + 2], -5 * 2e4 * std::pow(10.0, 4) / (384 * kE * kIy), 1e-12);
  // Half of the total load, 2e4 * 10 / 2 = 100 kN, now goes to node 1.
  EXPECT_NEAR(t.run.acc.reactions[2], 2e4 * 5.0, 1e-6);

  // dy and dz of node 2 off zero, then one increment brings both back.
  t.apply({E{E::Jack{2, 1, 0.003, JackMode::Relatif}}});
  const std::size_t stamps = t.run.regime_stamps.size();
  // The displacement form treats the blocked DOFs of the node together: dy at 0.003 and dz at the
  // sag go back in one solve with one stamp.
  t.apply({E{E::JackToZero{2, E::DisplacementForm{}}}});
  EXPECT_EQ(t.run.regime_stamps.size(), stamps + 1);
  EXPECT_NEAR(t.run.acc.u_full[6 + 1], 0.0, 1e-15);
  EXPECT_NEAR(t.run.acc.u_full[6 + 2], 0.0, 1e-15);
  // Neither event has work left: node 2 is already back at zero, and node 1 has no dx reaction
  // under these loads.
  t.apply({E{E::JackToZero{2, E::DisplacementForm{}}}, E{E::JackToZero{1, E::ReactionForm{0}}}});
  EXPECT_EQ(t.run.regime_stamps.size(), stamps + 1);
}

// Follows one DOF through a full cycle: released, where its reaction springs back, gripped again
// where it stands, then jacked home.
TEST(PhasageReplaceSupport, ReleasingGrippingAndRecording) {
  TwoSpans t;
  // Keeps dy blocked and frees dz, the DOF that carries the 125 kN.
  const model::Support free_mid{2, {false, true, false, false, false, false}, model::Rigid{}, std::nullopt};
  // Freeing dz applies the lost reaction to the beam in reverse as one increment, which ends in
  // the same shape as jacking that reaction to zero.
  t.apply({E{E::ReplaceSupport{free_mid}}});
  EXPECT_EQ(t.run.regime_stamps.back(), (Stamp{"replace-support", AnalysisRegime::Linear}));
  // The comparison is exact, because a free DOF has no reaction; a rounding remainder in the total
  // or in any ledger would be a force without a support.
  for (const CaseState* s : {&t.run.acc, &t.run.ledger_g, &t.run.ledger_po, &t.run.ledger_dp}) {
    EXPECT_EQ(s->reactions[6 + 2], 0.0);
  }
  EXPECT_NEAR(t.run.acc.reactions[2], 2e4 * 5.0, 1e-6);
  EXPECT_NEAR(t.run.acc.u_full[6 + 2], -5 * 2e4 * std::pow(10.0, 4) / (384 * kE * kIy), 1e-12);
  EXPECT_EQ(t.run.support_overrides.at(2), free_mid);

  // Blocking dz again grips the deformed position; JackToZero brings it back.
  const double sag = t.run.acc.u_full[8];
  const std::size_t stamps = t.run.regime_stamps.size();
  const model::Support mid{2, kMid, model::Rigid{}, std::nullopt};
  t.apply({E{E::ReplaceSupport{mid}}, E{E::ReplaceSupport{mid}}});
  // Neither gripping a DOF where it stands nor repeating the definition moves anything, so no
  // increment is solved.
  EXPECT_EQ(t.run.regime_stamps.size(), stamps);
  t.apply({E{E::Charg{{model::Nodal{2, 0, 0, -1e3}}}}});
  // The 1 kN on node 2 goes straight into the new support, so the sag stays as it was.
  EXPECT_NEAR(t.run.acc.u_full[8], sag, 1e-15);
  // The return to the undeformed level needs its own event, since the displacement form measures
  // from zero and not from where the support gripped.
  t.apply({E{E::JackToZero{2, E::DisplacementForm{}}}});
  EXPECT_NEAR(t.run.acc.u_full[8], 0.0, 1e-15);
}

TEST(PhasageReplaceSupport, PrestressShareNoteAndOneSpringBack) {
  TwoSpans t;
  // Shares written by hand into both prestress ledgers, to test the note and the clearing without
  // a tendon.
  t.run.ledger_po.reactions[6 + 2] = 7.0;
  t.run.ledger_dp.reactions[6 + 2] = -3.0;
  const std::size_t stamps = t.run.regime_stamps.size();
  t.apply({E{E::ReplaceSupport{model::Support{2, {false, true, false, false, false, false}, model::Rigid{}, std::nullopt}}}});
  // The release is solved once as a whole, not once for each origin, which is why the shares can
  // no longer be told apart and the note is written.
  EXPECT_EQ(t.run.regime_stamps.size(), stamps + 1);
  EXPECT_EQ(t.run.ledger_invalidated_by,
            "ReplaceSupport on node 2 at date 28 (the released reaction carries a non-zero prestress share — its "
            "spring-back is one un-decomposable mixed-origin increment)");
  // The planted 7 and -3 are cleared as well, not just the reaction from the loads.
  for (const CaseState* s : {&t.run.acc, &t.run.ledger_g, &t.run.ledger_po, &t.run.ledger_dp}) {
    EXPECT_EQ(s->reactions[6 + 2], 0.0);
  }
}

TEST(PhasageReplaceSupport, SameBlockedSetRecordsTheOverrideOnly) {
  TwoSpans t;
  const CaseState before = t.run.acc;
  const std::size_t stamps = t.run.regime_stamps.size();
  const std::size_t factored = t.run.stage_cache.factorisations;
  // The model already blocks dy and dz at node 3, so this definition frees and grips nothing.
  const model::Support same{3, kMid, model::Rigid{}, std::nullopt};
  t.apply({E{E::ReplaceSupport{same}}});
  EXPECT_EQ(t.run.support_overrides.at(3), same);
  EXPECT_EQ(t.run.regime_stamps.size(), stamps);
  // With the blocked set unchanged the factorised stiffness still holds, and the event must not
  // build another.
  EXPECT_EQ(t.run.stage_cache.factorisations, factored);
  expect_same_state(t.run.acc, before);
}

// Nothing to do means exactly nothing: the smallest amount still solves one increment.
TEST(PhasageSupportEvents, NoOpsCompareWithZeroExactly) {
  // Keeps dz and frees dy, so the carried load stays where it is and just the planted dy reaction
  // is at stake.
  const model::Support free_dy{2, {false, false, true, false, false, false}, model::Rigid{}, std::nullopt};
  struct Case {
    const char* name;
    PhaseEvent event;
    double dy_reaction;  // node 2's accumulated dy reaction, exactly 0 under the vertical load
    // Number of stamps the event must add: 0 when the amount is exactly zero, otherwise 1.
    std::size_t increments;
  };
  const Case cases[] = {
      {"release of a zero reaction", E{E::ReplaceSupport{free_dy}}, 0.0, 0},
      {"release of a tiny reaction", E{E::ReplaceSupport{free_dy}}, 1e-30, 1},
      {"zero reaction", E{E::JackToZero{2, E::ReactionForm{1}}}, 0.0, 0},
      {"tiny reaction", E{E::JackToZero{2, E::ReactionForm{1}}}, 1e-30, 1},
      {"tiny relatif jack", E{E::Jack{2, 1, 1e-300, JackMode::Relatif}}, 0.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoSpans t;
    // The cases depend on an exact zero here, not a small remainder, since the 0.0 cases expect no
    // increment.
    ASSERT_EQ(t.run.acc.reactions[6 + 1], 0.0);
    // Written straight into the accumulated state: 1e-30 is far below any physical force but still
    // not zero, so there is no tolerance that would hide it.
    t.run.acc.reactions[6 + 1] = c.dy_reaction;
    const std::size_t stamps = t.run.regime_stamps.size();
    t.apply({c.event});
    EXPECT_EQ(t.run.regime_stamps.size(), stamps + c.increments);
  }
}

// Each event breaks a rule and also meets a condition checked later, so the message received fixes
// the order of the checks.
TEST(PhasageSupportEvents, ChecksComeInTheirOrder) {
  const std::string rigid =
      "assembly error: unsupported: phasage Jack on support node 2: only axis-aligned Rigid supports are "
      "supported (elastic / unilateral kinds and rot_alpha-skewed supports need a support-frame "
      "reaction/displacement transfer) — keep the support rigid or extend the STG-1 surface";
  const std::string dof_not_rigid =
      "phasage jack on support node 2 SPATIALE component 0: the support does not rigidly block that DOF (a "
      "jack imposes a displacement, which only a rigid Dirichlet DOF can carry)";
  const std::string with_cables =
      "phasage cable event rejected: JackToZero(Reaction) on support node 1 while cables are active: the "
      "unit-influence reaction-zeroing algebra is linear-only and a catenary-coupled structure violates "
      "it — use Jack with an explicit displacement, or JackToZero(Displacement)";
  struct Case {
    const char* name;
    // Gives node 2 a support with rot_alpha present.
    bool skewed;
    // Marks a cable as active in the run.
    bool cables;
    PhaseEvent event;
    std::string text;
  };
  const Case cases[] = {
      // The support's definition is judged before the DOF.
      {"skewed before the DOF", true, false, E{E::Jack{2, 0, 1.0, JackMode::Relatif}}, rigid},
      // The DOF before the cables.
      {"DOF before cables", false, true, E{E::JackToZero{2, E::ReactionForm{0}}}, dof_not_rigid},
      // The cables before the reaction: node 1's dx reaction is exactly zero.
      {"cables before a zero reaction", false, true, E{E::JackToZero{1, E::ReactionForm{0}}}, with_cables},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoSpans t;
    // Taken first, this zero reaction would make the third case a no-op and so an accepted event;
    // the expected refusal shows that the cables are tested before it.
    ASSERT_EQ(t.run.acc.reactions[0], 0.0);
    // An angle of 0 still counts as skewed: the check asks whether rot_alpha is present, not what
    // it is.
    if (c.skewed) t.run.support_overrides[2] = model::Support{2, kMid, model::Rigid{}, 0.0};
    // An entry in the active set is enough to trigger the refusal, which comes before anything is
    // solved.
    if (c.cables) t.run.active_cables[1] = 2.0;
    const CaseState before = t.run.acc;
    const std::size_t stamps = t.run.regime_stamps.size();
    EXPECT_EQ(t.refusal(c.event), c.text);
    // A refusal at any of these checks leaves stamps, note and accumulated state untouched.
    EXPECT_EQ(t.run.regime_stamps.size(), stamps);
    EXPECT_FALSE(t.run.ledger_invalidated_by.has_value());
    expect_same_state(t.run.acc, before);
  }
}

// The run is shared from step to step, so supports and cables planted for one message are taken
// out again before the next that would trip over them.
TEST(PhasageSupportEvents, RefusalTexts) {
  TwoSpans t;
  const std::string rigid_tail =
      ": only axis-aligned Rigid supports are supported (elastic / unilateral kinds and "
      "rot_alpha-skewed supports need a support-frame reaction/displacement transfer) — keep the "
      "support rigid or extend the STG-1 surface";
  const std::string inactive =
      "phasage jack/support event targets support node 3, which is not an active support at this "
      "point of the timeline (never activated, deactivated, or absent from the support pool) — "
      "activate the support before jacking or replacing it";
  // Component 0 is dx, which kMid leaves free.
  EXPECT_EQ(t.refusal(E{E::Jack{2, 0, 1.0, JackMode::Relatif}}),
            "phasage jack on support node 2 SPATIALE component 0: the support does not rigidly block "
            "that DOF (a jack imposes a displacement, which only a rigid Dirichlet DOF can carry)");
  // Components run from 0 to 5; 6 is refused like a free DOF and must not reach into the entries
  // of the next node.
  EXPECT_EQ(t.refusal(E{E::JackToZero{2, E::ReactionForm{6}}}),
            "phasage jack on support node 2 SPATIALE component 6: the support does not rigidly block "
            "that DOF (a jack imposes a displacement, which only a rigid Dirichlet DOF can carry)");
  model::Support skewed{2, kMid, model::Rigid{}, 0.0};
  // The definition offered is checked, although the one in force is fine.
  EXPECT_EQ(t.refusal(E{E::ReplaceSupport{skewed}}),
            "assembly error: unsupported: phasage ReplaceSupport (new definition) on support node 2" + rigid_tail);
  // From here the skewed support is the one in force, so the jack, the return to zero and the
  // replacement all meet it.
  t.run.support_overrides[2] = skewed;
  EXPECT_EQ(t.refusal(E{E::Jack{2, 2, 1.0, JackMode::Relatif}}),
            "assembly error: unsupported: phasage Jack on support node 2" + rigid_tail);
  EXPECT_EQ(t.refusal(E{E::JackToZero{2, E::DisplacementForm{}}}),
            "assembly error: unsupported: phasage JackToZero on support node 2" + rigid_tail);
  // The new definition is acceptable this time and the old one is not; the text says which of the
  // two is meant.
  EXPECT_EQ(t.refusal(E{E::ReplaceSupport{model::Support{2, kMid, model::Rigid{}, std::nullopt}}}),
            "assembly error: unsupported: phasage ReplaceSupport (old definition) on support node 2" + rigid_tail);
  // Without the override node 2 falls back to the model's own support, so the next refusal can
  // only come from the cable.
  t.run.support_overrides.erase(2);
  t.run.active_cables[1] = 2.0;
  EXPECT_EQ(t.refusal(E{E::JackToZero{2, E::ReactionForm{2}}}),
            "phasage cable event rejected: JackToZero(Reaction) on support node 2 while cables are "
            "active: the unit-influence reaction-zeroing algebra is linear-only and a catenary-coupled "
            "structure violates it — use Jack with an explicit displacement, or JackToZero(Displacement)");
  t.run.active_cables.clear();
  // Support 3 has an override and is then deactivated: a recorded definition does not keep a
  // support active.
  t.apply({E{E::ReplaceSupport{model::Support{3, kMid, model::Rigid{}, std::nullopt}}}, E{E::Deactivate{{}, {3}}}});
  EXPECT_EQ(t.refusal(E{E::Jack{3, 2, 1.0, JackMode::Relatif}}), inactive);
  EXPECT_EQ(t.refusal(E{E::ReplaceSupport{model::Support{3, kMid, model::Rigid{}, std::nullopt}}}), inactive);

  // A support of the model's own pool with rot_alpha present, even 0, cannot be jacked.
  {
    model::Model m = straight_beam(10.0, 2);
    add_support(m, 1, kEnd);
    // The last argument is rot_alpha, here present with the value 0.
    add_support(m, 2, kMid, 0.0);
    const auto c = c40();
    PhasageRun run = make_run(m, c);
    ASSERT_TRUE(run_events(run, std::vector<PhaseEvent>{E{E::Activate{{1, 2}, {1, 2}}}}).has_value());
    const auto r = apply_event(run, E{E::JackToZero{2, E::DisplacementForm{}}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "assembly error: unsupported: phasage JackToZero on support node 2" + rigid_tail);
  }

  // A unit jack that meets no resistance: a support on a node no bar reaches.
  model::Model m = straight_beam(5.0, 1);
  add_node(m, 3, 0.0, 4.0, 0.0);
  add_support(m, 1, kFixed);
  add_support(m, 3, kFixed);
  const auto c = c40();
  PhasageRun run = make_run(m, c);
  ASSERT_TRUE(run_events(run, std::vector<PhaseEvent>{E{E::Activate{{1}, {1, 3}}}}).has_value());
  // Node 3 is the third node, so its entries start at 12. The reaction is planted because a zero
  // one would end as a no-op before the influence is worked out.
  run.acc.reactions[12 + 2] = 5.0;
  // The jack's size is the reaction divided by the effect of a unit jack. No bar reaches node 3,
  // so that effect is 0 and the division has no finite result.
  const auto r = apply_event(run, E{E::JackToZero{3, E::ReactionForm{2}}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "assembly error: unsupported: phasage JackToZero(Reaction) on support node 3 component 2: "
            "the unit-jack reaction influence is exactly zero (the structure offers no resistance at "
            "that DOF — a mechanism direction), so no finite jack can move the reaction");
}

// The same load is applied twice, first with an open hinge and then with it closed. The increments
// add up, so the sums show that closing stiffens the later load but does not straighten the kink
// of the earlier one.
TEST(PhasageHinge, OpenHingeCarriesNoMomentUntilClosed) {
  const double l = 4.0;
  const double p = 1e4;
  model::Model m = straight_beam(2 * l, 2);
  add_support(m, 1, kFixed);
  // Blocks dz only, so this end can rotate and works as the prop.
  add_support(m, 3, {false, false, true, false, false, false});
  const auto c = c40();
  PhasageRun run = make_run(m, c);
  // The hinge comes before the load, since a joint that already carries a moment would be refused.
  const std::vector<PhaseEvent> first = {E{E::Activate{{1, 2}, {1, 3}}}, E{E::PlaceHinge{1, BarEnd::Extremity, true, false}},
                                         E{E::Charg{{model::Nodal{2, 0, 0, -p}}}}};
  ASSERT_TRUE(run_events(run, first).has_value());
  // Bar 1 takes the load as a cantilever; bar 2 swings rigidly about node 3, so node 2
  // turns by PL²/3EI, not by the cantilever's end slope PL²/2EI.
  EXPECT_NEAR(run.acc.u_full[6 + 2], tip_deflection(p, l), 1e-12);
  // Bar 2 has no load of its own and no moment at either end, so it has no shear to pass to the
  // prop.
  EXPECT_NEAR(run.acc.reactions[12 + 2], 0.0, 1e-6);
  const double ry1 = run.acc.u_full[6 + 4];
  // The tip drops by Pl³/3EI, and dividing by the length l of bar 2 gives the rotation.
  EXPECT_NEAR(std::abs(ry1), p * l * l / (3 * kE * kIy), 1e-12);

  const std::vector<PhaseEvent> second = {E{E::CloseHinge{1, BarEnd::Extremity}}, E{E::Charg{{model::Nodal{2, 0, 0, -p}}}}};
  ASSERT_TRUE(run_events(run, second).has_value());
  // A propped cantilever with its load at midspan gives the prop 5P/16, here 3125 N. The first
  // load added nothing, so this is the whole reaction.
  EXPECT_NEAR(run.acc.reactions[12 + 2], 5 * p / 16, 1e-6);
  // Node 2 adds the midspan deflection of the 2L propped cantilever, 7P(2L)³/768EI.
  EXPECT_NEAR(run.acc.u_full[6 + 2], tip_deflection(p, l) - 7 * p * std::pow(2 * l, 3) / (768 * kE * kIy), 1e-12);
  // The second load sees the continuous propped cantilever; the kink of the first stays.
  model::Model continuous = m;
  // The same structure without a phase hinge, solved in one step, stands for the second increment.
  add_case(continuous, 1, {model::Nodal{2, 0, 0, -p}});
  const auto stat = solve_static(continuous);
  ASSERT_TRUE(stat.has_value());
  EXPECT_NEAR(run.acc.u_full[6 + 4], ry1 + stat->cases[0].u_full[6 + 4], 1e-12);
  // Closing keeps the record and marks it closed, which later lets a new hinge at this end be
  // refused.
  EXPECT_EQ(run.hinge_records().size(), 1u);
  EXPECT_TRUE(run.hinge_records()[0].closed);
}

// The steps share one run and accepted events stay in force, so many of the expected texts depend
// on the steps before them.
TEST(PhasageHinge, RefusalsInOrder) {
  // Nodes 1..4 on bars 1..3, fixed at node 1 (rz released by bar 1) and propped at node 4.
  model::Model m = cantilever(6.0, 3);
  // A release declared by the model itself, as opposed to a hinge placed by an event.
  m.bars[0].releases.rz_or = true;
  add_support(m, 4, kRoller);
  const auto c = c40();
  PhasageRun run = make_run(m, c);
  ASSERT_TRUE(run_events(run, std::vector<PhaseEvent>{E{E::Activate{{1, 2, 3}, {1, 4}}}}).has_value());
  const auto text = [&](const PhaseEvent& e) {
    const auto r = apply_event(run, e);
    return r.has_value() ? std::string("accepted") : r.error().message();
  };
  const std::string on1 = "phasage hinge event on bar 1 (Origin end) rejected: ";
  const std::string closed = "the hinge here was closed (clavage); re-opening would have to spring back the "
                             "moment locked in since closure, which is not implemented";
  // Bar 77 does not exist, yet the message is about the missing DOF, so that is checked before the
  // bar is looked up.
  EXPECT_EQ(text(E{E::PlaceHinge{77, BarEnd::Origin, false, false}}),
            "phasage hinge event on bar 77 (Origin end) rejected: the hinge releases no DOF (set ry and/or "
            "rz; to remove a hinge use CloseHinge)");
  // With ry set, the same unknown bar gets as far as the bar check; an unknown bar and an inactive
  // one share this text.
  EXPECT_EQ(text(E{E::PlaceHinge{77, BarEnd::Extremity, true, false}}),
            "phasage hinge event on bar 77 (Extremity end) rejected: the bar is not an active bar of the "
            "model at this event (activate it first)");
  EXPECT_EQ(text(E{E::PlaceHinge{1, BarEnd::Origin, false, true}}),
            on1 + "the DOF is already released by the bar's own static end releases (ART); a later "
                  "clavage would stiffen a model-declared permanent release");
  // The three hinges are placed in the order bar 3, bar 1 extremity, bar 1 origin, to be compared
  // with the order of the records below.
  EXPECT_EQ(text(E{E::PlaceHinge{3, BarEnd::Origin, true, false}}), "accepted");
  EXPECT_EQ(text(E{E::PlaceHinge{1, BarEnd::Extremity, false, true}}), "accepted");
  EXPECT_EQ(text(E{E::PlaceHinge{1, BarEnd::Origin, true, false}}), "accepted");
  // A second placement is refused even with the same DOF set; changing an open hinge is left to
  // ReplaceHinge.
  EXPECT_EQ(text(E{E::PlaceHinge{1, BarEnd::Origin, true, false}}),
            on1 + "an OPEN phase hinge already exists at this bar end (use ReplaceHinge to swap its "
                  "released DOF set)");
  // The records come sorted by bar, then origin before extremity, whatever the order of placing.
  const std::vector<HingeRecord> h = run.hinge_records();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_TRUE(h[0].bar == 1 && h[0].end == BarEnd::Origin);
  EXPECT_TRUE(h[1].bar == 1 && h[1].end == BarEnd::Extremity);
  EXPECT_TRUE(h[2].bar == 3 && h[2].end == BarEnd::Origin);
  EXPECT_EQ(text(E{E::CloseHinge{2, BarEnd::Extremity}}),
            "phasage hinge event on bar 2 (Extremity end) rejected: no OPEN phase hinge exists at this "
            "bar end (nothing to close / replace)");
  EXPECT_EQ(text(E{E::CloseHinge{1, BarEnd::Extremity}}), "accepted");
  EXPECT_EQ(text(E{E::CloseHinge{1, BarEnd::Origin}}), "accepted");
  // A closed hinge no longer counts as open, so it cannot be closed twice.
  EXPECT_EQ(text(E{E::CloseHinge{1, BarEnd::Origin}}),
            on1 + "no OPEN phase hinge exists at this bar end (nothing to close / replace)");
  // Placing and replacing meet the same refusal: once closed, this end takes no new hinge.
  EXPECT_EQ(text(E{E::PlaceHinge{1, BarEnd::Origin, true, false}}), on1 + closed);
  EXPECT_EQ(text(E{E::ReplaceHinge{1, BarEnd::Origin, true, false}}), on1 + closed);

  // Load node 3: bar 2's origin carries My, so an ry hinge there is refused.
  const auto loaded = apply_event(run, E{E::Charg{{model::Nodal{3, 0, 0, -1e3}}}});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  // Both rotations are asked for, but the vertical load gives a moment about y alone, and ry is
  // the one named.
  EXPECT_EQ(text(E{E::PlaceHinge{2, BarEnd::Origin, true, true}}),
            "phasage hinge event on bar 2 (Origin end) rejected: the accumulated end force at ry is "
            "non-zero; placing a hinge there must release it (spring-back), which is not implemented — "
            "place hinges on moment-free joints or before loading");
  // Extending the open ry hinge to {ry, rz} tests only Mz, which the vertical load leaves 0.
  EXPECT_EQ(text(E{E::ReplaceHinge{3, BarEnd::Origin, true, true}}), "accepted");
  // ReplaceHinge cannot be used to take a hinge away by releasing nothing.
  EXPECT_EQ(text(E{E::ReplaceHinge{3, BarEnd::Origin, false, false}}),
            "phasage hinge event on bar 3 (Origin end) rejected: the hinge releases no DOF (set ry "
            "and/or rz; to remove a hinge use CloseHinge)");
  // Bar 3 has an open hinge at its origin; the two ends are kept apart, so its extremity has none
  // to replace.
  EXPECT_EQ(text(E{E::ReplaceHinge{3, BarEnd::Extremity, true, false}}),
            "phasage hinge event on bar 3 (Extremity end) rejected: no OPEN phase hinge exists at this "
            "bar end (nothing to close / replace)");
}

// The moment-free test reads the accumulated end moments as they stand, set here directly:
// which rotation is tested, which one is named, and which check comes first.
TEST(PhasageHinge, ChecksComeInTheirOrder) {
  // Bars 1..3 on nodes 1..4; bar 1 releases rz at its origin, bar 3 (never active) ry at
  // its extremity.
  model::Model m = cantilever(6.0, 3);
  m.bars[0].releases.rz_or = true;
  m.bars[2].releases.ry_ex = true;
  const auto c = c40();
  PhasageRun run = make_run(m, c);
  // Sets up the hinge states the table needs, with no load so that the moments start at zero: bar
  // 1 open at its origin and closed at its extremity, bar 2 open at its extremity, bar 3 not
  // active.
  apply_all(run, {E{E::Activate{{1, 2}, {1}}}, E{E::PlaceHinge{1, BarEnd::Origin, true, false}},
                  E{E::PlaceHinge{1, BarEnd::Extremity, true, false}}, E{E::CloseHinge{1, BarEnd::Extremity}},
                  E{E::PlaceHinge{2, BarEnd::Extremity, true, false}}});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string no_dof = "the hinge releases no DOF (set ry and/or rz; to remove a hinge use CloseHinge)";
  const std::string inactive = "the bar is not an active bar of the model at this event (activate it first)";
  const std::string no_open = "no OPEN phase hinge exists at this bar end (nothing to close / replace)";
  const std::string closed = "the hinge here was closed (clavage); re-opening would have to spring back the "
                             "moment locked in since closure, which is not implemented";
  const std::string art = "the DOF is already released by the bar's own static end releases (ART); a later "
                          "clavage would stiffen a model-declared permanent release";
  // Builds the refusal for a joint that carries a moment, with the name of the rotation put in.
  const auto loaded = [](const char* c) {
    return std::string("the accumulated end force at ") + c +
           " is non-zero; placing a hinge there must release it (spring-back), which is not implemented — "
           "place hinges on moment-free joints or before loading";
  };
  struct Case {
    const char* name;
    PhaseEvent event;
    // Position in bar_forces, which starts at 0: bar 2 stands at 1.
    std::size_t bar_pos;
    std::size_t end;  // 0 origin, 6 extremity
    double my;
    double mz;
    std::string reason;  // empty: accepted
  };
  // The cases run on one shared run, so their order matters. The extremity of bar 2 goes from {ry}
  // to {ry, rz} and on to {rz}, which the last replacement there relies on. The accepted placement
  // at bar 2's origin comes last, because an open hinge would change the answers of the earlier
  // cases.
  const Case cases[] = {
      {"place: inactive before ART", E{E::PlaceHinge{3, BarEnd::Extremity, true, false}}, 2, 6, 0, 0, inactive},
      {"place: ART before open", E{E::PlaceHinge{1, BarEnd::Origin, false, true}}, 0, 0, 0, 0, art},
      {"place: closed before the moment", E{E::PlaceHinge{1, BarEnd::Extremity, true, false}}, 0, 6, 5, 0, closed},
      {"place: ry named first", E{E::PlaceHinge{2, BarEnd::Origin, true, true}}, 1, 0, 5, 7, loaded("ry")},
      {"place: rz", E{E::PlaceHinge{2, BarEnd::Origin, true, true}}, 1, 0, 0, 7, loaded("rz")},
      {"place: a NaN moment", E{E::PlaceHinge{2, BarEnd::Origin, true, false}}, 1, 0, nan, 0, loaded("ry")},
      {"replace: no DOF before no hinge", E{E::ReplaceHinge{2, BarEnd::Origin, false, false}}, 1, 0, 0, 0, no_dof},
      {"replace: closed", E{E::ReplaceHinge{1, BarEnd::Extremity, true, true}}, 0, 6, 0, 0, closed},
      {"replace: ART", E{E::ReplaceHinge{1, BarEnd::Origin, true, true}}, 0, 0, 0, 0, art},
      // {ry} -> {ry, rz} tests only Mz: a moment left at the open ry end is not looked at.
      {"replace: entering rz", E{E::ReplaceHinge{2, BarEnd::Extremity, true, true}}, 1, 6, 5, 7, loaded("rz")},
      {"replace: ry stays", E{E::ReplaceHinge{2, BarEnd::Extremity, true, true}}, 1, 6, 5, 0, ""},
      // {ry, rz} -> {rz} tests nothing; {rz} -> {ry} tests My.
      {"replace: leaving ry", E{E::ReplaceHinge{2, BarEnd::Extremity, false, true}}, 1, 6, nan, nan, ""},
      {"replace: entering ry", E{E::ReplaceHinge{2, BarEnd::Extremity, true, false}}, 1, 6, 5, 7, loaded("ry")},
      {"place: -0 is zero", E{E::PlaceHinge{2, BarEnd::Origin, true, false}}, 1, 0, -0.0, 7, ""},
  };
  // A copy of the hinge records as tuples, so that two moments in time can be compared with ==.
  const auto records = [&] {
    std::vector<std::tuple<model::Id, BarEnd, bool, bool, bool>> out;
    for (const auto& [key, h] : run.hinges) out.emplace_back(key.first, key.second, h.ry, h.rz, h.closed);
    return out;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto& f = run.acc.bar_forces[k.bar_pos].f_local;
    // An end has six entries, three forces and then three moments, so My is at offset 4 and Mz at
    // 5: for the extremity these are 10 and 11.
    f[k.end + 4] = k.my;
    f[k.end + 5] = k.mz;
    const auto before = records();
    // The test is for a moment other than zero. NaN differs from 0 and is refused, while -0.0
    // equals 0 and passes.
    const auto r = apply_event(run, k.event);
    if (k.reason.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().message();
    } else {
      ASSERT_FALSE(r.has_value());
      // Looks into the error itself to compare the reason alone, without the text that names the
      // bar and its end.
      const auto* h = std::get_if<AnalysisError::HingeRejected>(&r.error().value);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(h->reason.message(), k.reason);
      // A refused event leaves the hinge records as they were, including which ones are closed.
      EXPECT_EQ(records(), before);
    }
    // The moments go back to zero so that the planted values do not decide a later case at the
    // same bar end.
    f[k.end + 4] = 0.0;
    f[k.end + 5] = 0.0;
  }
}

}  // namespace
}  // namespace ksn::analysis
