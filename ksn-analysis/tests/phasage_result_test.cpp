// The finished phasage result: its weighted state and the envelope of its Etat states.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ksn/analysis/etat_envelope.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tip loads cancel in part: the first Charg pushes node 3 down with 1e4, the second adds 1e4
// upwards and 2e3 sideways, which leaves 0 in dz and 2e3 in dy. The three Etat states therefore
// differ at the tip: unloaded, sagging, then shifted sideways.
Phasage loaded_cantilever() {
  static const model::Model m = cantilever(6.0, 2);
  static const model::TimeDependentConcrete c = c40();
  const std::vector<PhaseEvent> events = {E{E::Activate{{1, 2}, {1}}}, E{E::Etat{"zero"}},
                                          E{E::Charg{{model::Nodal{3, 0, 0, -1e4}}}}, E{E::Etat{"load"}},
                                          E{E::Charg{{model::Nodal{3, 0, 2e3, 1e4}}}}, E{E::Etat{"load"}}};
  auto r = solve_phasage(m, c, 28.0, CreepKernel{}, events);
  // ASSERT macros need a void function, so a failed solve throws here and gtest reports the
  // exception as a failure of the calling test.
  if (!r) throw std::logic_error(r.error().message());
  return std::move(*r);
}

TEST(PhasageWeighted, WeightsScaleTheLedgers) {
  Phasage p = loaded_cantilever();
  auto unit = weighted_state(p.ledger_g, p.ledger_po, p.ledger_dp, p.ledger_invalidated_by, p.final_state, 1, 1, 1);
  ASSERT_TRUE(unit.has_value());
  // Equality is exact: with weights 1, 1, 1 the combined ledgers must give back the final state to
  // the last bit.
  EXPECT_EQ(unit->u_full, p.final_state.u_full);
  EXPECT_EQ(unit->bar_forces[1].f_local, p.final_state.bar_forces[1].f_local);
  EXPECT_EQ(unit->bar_forces[1].bar, 2);
  // Everything is in S(G): w_g = 1.35 scales the final state.
  auto g = weighted_state(p.ledger_g, p.ledger_po, p.ledger_dp, std::nullopt, p.final_state, 1.35, 0.8, 1.2);
  ASSERT_TRUE(g.has_value());
  for (std::size_t k = 0; k < g->u_full.size(); ++k) {
    // The weights 0.8 and 1.2 must leave no trace, because the two prestress ledgers hold nothing
    // for these events.
    EXPECT_NEAR(g->u_full[k], 1.35 * p.final_state.u_full[k], 1e-15) << k;
  }

  // The call has a NaN weight and an invalidation note at once; the weight's message shows that
  // the weights are judged first.
  auto r = weighted_state(p.ledger_g, p.ledger_po, p.ledger_dp, std::string("Deactivate of ..."), p.final_state, 1, kNaN, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "weighted phasing state: weight w_po = NaN is not finite — a NaN/Inf weight would poison "
            "every component of the combined state");
  // Unit weights do not lift the refusal: a note is enough to reject the request, whatever the
  // weights.
  r = weighted_state(p.ledger_g, p.ledger_po, p.ledger_dp, std::string("X"), p.final_state, 1, 1, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "the S(G)/S(Po)/S(DeltaP) origin ledgers were invalidated by: X — a weighted (ETAT "
            "PONDERE-class) state after this event would mis-attribute the released mixed-origin "
            "forces, so the request is rejected");
  // Three nodes with 6 DOFs make 18 entries; dropping one leaves the 17 named in the message.
  CaseState short_g = p.ledger_g;
  short_g.u_full.pop_back();
  r = weighted_state(short_g, p.ledger_po, p.ledger_dp, std::nullopt, p.final_state, 1, 1, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "phasing snapshot field weighted.s_g.u_full has length 17 but the model layout requires "
            "18 — the snapshot does not fit this model");
}

TEST(PhasageEnvelope, EtatStatesEnvelopeWithTheNaNRule) {
  Phasage p = loaded_cantilever();
  // Etat states form a list, not a map: the label "load" is used twice and both states are kept,
  // in event order.
  ASSERT_EQ(p.etats.size(), 3u);
  EXPECT_EQ(p.etats[1].first, "load");
  EXPECT_EQ(p.etats[2].first, "load");
  std::vector<CaseState> states = {p.etats[0].second, p.etats[1].second, p.etats[2].second};
  // Entry 14 is dz of node 3 (2 * 6 + 2) and entry 13 is its dy. A NaN component is passed over
  // and the other states decide, whether it sits in the first state or, as in the next line, in
  // the last.
  states[0].u_full[14] = kNaN;
  states[2].u_full[13] = kNaN;
  const auto env = etat_envelope(states);
  ASSERT_TRUE(env.has_value());
  EXPECT_EQ(env->first.u_full[14], std::min(states[1].u_full[14], states[2].u_full[14]));
  EXPECT_EQ(env->second.u_full[13], std::max(states[0].u_full[13], states[1].u_full[13]));
  EXPECT_EQ(env->first.case_id, kSynthesizedCaseId);

  EXPECT_EQ(AnalysisError(AnalysisError::Composition{etat_envelope({}).error()}).message(),
            "phasage envelope selection is empty: no ETAT state to envelope (an envelope of zero "
            "states has no extreme)");
  // Swapping two bar ids keeps the sizes equal, so the refusal shows that bars are compared by id
  // at their position.
  std::swap(states[1].bar_forces[0].bar, states[1].bar_forces[1].bar);
  EXPECT_EQ(AnalysisError(AnalysisError::Composition{etat_envelope(states).error()}).message(),
            "phasage envelope states differ in shape (DOF count or bar set): they cannot be "
            "enveloped component-wise");
  EXPECT_TRUE(p.placements.empty());
  // Two Charg events give two stamps; Activate and Etat add none.
  EXPECT_EQ(p.regime_stamps.size(), 2u);
}

}  // namespace
}  // namespace ksn::analysis
