// The phasage event step end to end: activation, loading, removal of supports and bars,
// the origin ledgers and the analysis-regime guard.
#include <numbers>

#include <gtest/gtest.h>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/second_order.hpp"
#include "ksn/scheduler/pool.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using Stamps = std::vector<std::pair<std::string, AnalysisRegime>>;
using E = PhaseEvent;

/// acc equals S(G) + S(Po) + S(ΔP), value by value.
void expect_ledgers_sum_to_acc(const PhasageRun& run) {
  // The three ledgers are summed into a copy of ledger_g, so the run itself is left untouched. The
  // tolerances differ because displacements are tiny numbers and forces are large ones.
  CaseState sum = run.ledger_g;
  accumulate(sum, run.ledger_po);
  accumulate(sum, run.ledger_dp);
  for (std::size_t k = 0; k < sum.u_full.size(); ++k) EXPECT_NEAR(sum.u_full[k], run.acc.u_full[k], 1e-15) << k;
  for (std::size_t k = 0; k < sum.reactions.size(); ++k) EXPECT_NEAR(sum.reactions[k], run.acc.reactions[k], 1e-9) << k;
  for (std::size_t i = 0; i < sum.bar_forces.size(); ++i) {
    for (std::size_t k = 0; k < 12; ++k) {
      EXPECT_NEAR(sum.bar_forces[i].f_local[k], run.acc.bar_forces[i].f_local[k], 1e-9);
    }
  }
}

// Two equal spans under a uniform load lose their middle support. With q = 2e4 and l = 5 the
// reactions start at 37500, 125000 and 37500, which add up to the full load of 200000. After the
// removal the outer supports take 100000 each, as on a simply supported beam of span 10.
TEST(PhasageDeactivate, MiddleSupportRemovalOnATwoSpanBeam) {
  const double l = 5.0;
  const double q = 2e4;
  model::Model m = straight_beam(2.0 * l, 2);
  // The first support also blocks the rotation about the beam axis; without that the straight beam
  // could spin freely about itself.
  add_support(m, 1, {true, true, true, true, false, false});
  add_support(m, 2, {false, true, true, false, false, false});
  add_support(m, 3, {false, true, true, false, false, false});
  const auto c = c40();
  PhasageRun run = make_run(m, c);
  const model::Load w1 = model::BarUniform{model::LoadFrame::Global, 1, 0, 0, -q};
  const model::Load w2 = model::BarUniform{model::LoadFrame::Global, 2, 0, 0, -q};
  apply_all(run, {E{E::Activate{{1, 2}, {1, 2, 3}}}, E{E::Charg{{w1, w2}}}, E{E::Etat{"before"}},
                  E{E::Deactivate{{}, {2}}}, E{E::Etat{"after"}}});
  const CaseState& before = run.etats[0].second;
  // Vectors hold six values per node in node order, so 6 + 2 is the vertical component at node 2
  // and 12 + 2 the one at node 3.
  EXPECT_NEAR(before.reactions[2], 3 * q * l / 8, 1e-6);
  EXPECT_NEAR(before.reactions[6 + 2], 5 * q * l / 4, 1e-6);
  EXPECT_NEAR(before.reactions[12 + 2], 3 * q * l / 8, 1e-6);
  const CaseState& after = run.etats[1].second;
  const double span = 2.0 * l;
  // Node 2 was held before the removal, so its whole deflection comes from the release increment.
  // It must equal the textbook midspan value 5qL^4 / 384EI with L = 2l.
  EXPECT_NEAR(after.u_full[6 + 2], -5 * q * span * span * span * span / (384 * kE * kIy), 1e-12);
  EXPECT_NEAR(after.reactions[2], q * l, 1e-6);
  EXPECT_NEAR(after.reactions[12 + 2], q * l, 1e-6);
  // The comparison is exact on purpose: the six reactions of the removed support have to read zero
  // in the master state and in each ledger, not merely cancel to within rounding.
  for (const CaseState* s : {&run.acc, &run.ledger_g, &run.ledger_po, &run.ledger_dp}) {
    for (std::size_t k = 6; k < 12; ++k) EXPECT_EQ(s->reactions[k], 0.0) << k;
  }
  // Activate and Etat leave no stamp; the load and the release do. Taking a support away keeps the
  // ledgers valid, unlike the removal of a loaded bar in the next test.
  EXPECT_EQ(run.regime_stamps, (Stamps{{"charg", AnalysisRegime::Linear}, {"deactivate-release", AnalysisRegime::Linear}}));
  EXPECT_FALSE(run.ledger_invalidated_by.has_value());
  EXPECT_EQ(run.active_supports, (std::set<model::Id>{1, 3}));
  expect_ledgers_sum_to_acc(run);
}

// Covers three removals on one cantilever: an unloaded bar, which changes nothing; a loaded bar,
// which invalidates the ledgers; and a second loaded bar, which must not replace the reason first
// recorded. A reactivation then checks that no old force comes back.
TEST(PhasageDeactivate, LoadedBarSpringsBackAndInvalidatesTheLedgersOnce) {
  CantileverRun t(6.0, 3);  // nodes 1..4, bars 1..3
  const double p = 1e4;
  // The load sits on node 3, the free end while bars 1 and 2 are active. Bar 3 is added after it
  // and so has no share in carrying it.
  const model::Load tip = model::Nodal{3, 0, 0, -p};
  apply_all(t.run, {E{E::Activate{{1, 2}, {1}}}, E{E::Charg{{tip}}}, E{E::Activate{{3}, {}}},
                    E{E::Deactivate{{3}, {}}}});
  // Bar 3 joined stress-free and carried nothing: no increment, no stamp, no note.
  EXPECT_EQ(t.run.regime_stamps.size(), 1u);
  EXPECT_FALSE(t.run.ledger_invalidated_by.has_value());

  // Bar 2 is the link between the loaded node 3 and the rest of the beam. Removing it releases
  // real force, which is what separates this step from the removal of bar 3.
  apply_all(t.run, {E{E::Deactivate{{2}, {}}}});
  EXPECT_EQ(t.run.ledger_invalidated_by,
            "Deactivate of force-carrying bars [2] at date 28 (bar removal releases a mixed-origin "
            "locked-in state in one un-decomposable increment)");
  EXPECT_EQ(t.run.regime_stamps.back(), (std::pair<std::string, AnalysisRegime>{"deactivate-release", AnalysisRegime::Linear}));
  // Bar 1 sprang back to zero forces; the removed bar reads zero from its removal on, in the
  // state and every ledger.
  for (std::size_t k = 0; k < 12; ++k) EXPECT_NEAR(t.run.acc.bar_forces[0].f_local[k], 0.0, 1e-7) << k;
  // The load at node 3 no longer has a path to the support, so the vertical reaction falls from p
  // back to zero.
  EXPECT_NEAR(t.run.acc.reactions[2], 0.0, 1e-7);
  for (const CaseState* s : {&t.run.acc, &t.run.ledger_g, &t.run.ledger_po, &t.run.ledger_dp}) {
    EXPECT_EQ(s->bar_forces[1].f_local, (std::array<double, 12>{}));
    EXPECT_EQ(s->bar_forces[1].d_local, (std::array<double, 12>{}));
  }
  // An invalidated ledger set still has to add up to the master state; what is lost is the split
  // by origin, not the total.
  expect_ledgers_sum_to_acc(t.run);

  // Bar 1 is loaded again and then removed, a second event that would invalidate the ledgers. The
  // 38 characters compared end just after "[2] ", so the check fails if the note is rewritten to
  // name bar 1.
  apply_all(t.run, {E{E::Charg{{model::Nodal{2, 0, 0, -p}}}}, E{E::Deactivate{{1}, {}}}});
  EXPECT_EQ(t.run.ledger_invalidated_by->substr(0, 38), "Deactivate of force-carrying bars [2] ");

  // The clock is moved by hand, without a Date event, so no creep step runs. Bar 2 is listed twice
  // to check that a duplicate id does no harm.
  t.run.date = 40.0;
  apply_all(t.run, {E{E::Activate{{2, 2}, {}}}});
  // Reactivation gives bar 2 a new loading age of 40, while bar 3, removed and never brought back,
  // keeps its entry of 28. An entry in bar_t0 therefore does not prove that the bar is active.
  EXPECT_EQ(t.run.bar_t0.at(2), 40.0);
  EXPECT_EQ(t.run.bar_t0.at(3), 28.0);
  // A bar that returns starts stress-free: neither its forces nor its local displacements from
  // before the removal are restored.
  for (const CaseState* s : {&t.run.acc, &t.run.ledger_g, &t.run.ledger_po, &t.run.ledger_dp}) {
    EXPECT_EQ(s->bar_forces[1].f_local, (std::array<double, 12>{}));
    EXPECT_EQ(s->bar_forces[1].d_local, (std::array<double, 12>{}));
  }
}

TEST(PhasageDeactivate, EccentricOrSoilBarsAreRefused) {
  model::Model m = cantilever(6.0, 2);
  // Index 1 in the bar list is the bar with id 2, the one the message names.
  m.bars[1].ecc_or = model::Vec3{0.0, 0.0, 0.1};
  const auto c = c40();
  PhasageRun run = make_run(m, c);
  // The tip load puts force into bar 2, so its removal would have something to release.
  apply_all(run, {E{E::Activate{{1, 2}, {1}}}, E{E::Charg{{model::Nodal{3, 0, 0, -1e3}}}}});
  const auto r = apply_event(run, E{E::Deactivate{{2}, {}}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "assembly error: unsupported: phasage Deactivate bar 2: the release of a bar with "
            "EXC eccentric links or Winkler soil is not implemented (the rotation-only end-force "
            "transfer would be wrong) — keep the bar active or remove the feature");
}

// Adds the prefix shared by the regime guard messages, so that each test spells out just the part
// that differs.
std::string guard(const std::string& inner) { return "phasage analysis-regime guard: " + inner; }

// Under second_order, setting the same regime again, an Etat and an empty Activate are accepted,
// and so is a Charg. Deactivate is refused there, and Date is refused under corotational.
TEST(PhasageRegimeGuard, NonlinearRegimeRefusesLinearOnlyEvents) {
  CantileverRun t(6.0, 2);
  apply_all(t.run, {E{E::Activate{{1, 2}, {1}}}, E{E::SetRegime{AnalysisRegime::SecondOrder}},
                    E{E::SetRegime{AnalysisRegime::SecondOrder}}, E{E::Etat{"e"}}, E{E::Activate{{}, {}}}});
  auto r = apply_event(t.run, E{E::Deactivate{{2}, {}}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            guard("event Deactivate under the second_order regime: its algebra is a superposition "
                  "(linear-only) construct in v1 — switch back with SetRegime(Linear) first, or keep "
                  "the stage linear (each lift is its own roadmap derivation)"));
  // The refusal comes before any change to the run, so bar 2 is still active and can carry the
  // load applied next.
  EXPECT_TRUE(t.run.active_bars.contains(2));
  // A load stage passes the guard: the geometric-nonlinear increment solves it and it is stamped.
  r = apply_event(t.run, E{E::Charg{{model::Nodal{3, 0, 0, -1.0}}}});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  ASSERT_EQ(t.run.regime_stamps.size(), 1u);
  EXPECT_EQ(t.run.regime_stamps[0].first, "charg");
  EXPECT_EQ(t.run.regime_stamps[0].second, AnalysisRegime::SecondOrder);
  // The run goes straight from one nonlinear regime to the other without passing through Linear.
  apply_all(t.run, {E{E::SetRegime{AnalysisRegime::Corotational}}});
  r = apply_event(t.run, E{E::Date{30.0}});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message().find("event Date under the corotational regime"), std::string::npos);
}

// The run starts with several obstacles at once, and each step removes the one just reported. The
// message that follows shows which check comes next: kernel, open hinges, active cables, then
// loss-tracked tendons.
TEST(PhasageRegimeGuard, SetRegimeRefusalsInOrder) {
  const model::Model m = cantilever(6.0, 2);
  const auto c = c40();
  model::KelvinChain chain;
  chain.taus = {1.0, 10.0};
  // Each run gets an open hinge, an active cable and a tendon with nonzero ep and ap. Since these
  // are present together, the message returned reveals the order of the checks and not just their
  // existence.
  const auto run_with = [&](CreepKernel k) {
    PhasageRun run = *PhasageRun::create(m, c, 28.0, std::move(k));
    run.hinges[{1, BarEnd::Extremity}] = HingeState{true, false, false};
    run.active_cables[5] = 3.0;
    run.live_tendons.push_back(LiveTendon{});
    run.live_tendons.back().losses.ep = 2e11;
    run.live_tendons.back().losses.ap = 1e-3;
    return run;
  };
  // Also checks that the regime is still Linear after the call, so this helper suits refused
  // switches only; an accepted one would fail the expectation.
  const auto refusal = [](PhasageRun& run, AnalysisRegime to) {
    const auto r = apply_event(run, E{E::SetRegime{to}});
    EXPECT_EQ(run.regime, AnalysisRegime::Linear);
    return r.has_value() ? std::string("accepted") : r.error().message();
  };
  // Builds the expected text through the library's own error types. The comparisons therefore pin
  // which refusal is chosen and its arguments, not the wording.
  const auto text = [](RegimeError::Variant v) {
    return AnalysisError(AnalysisError::RegimeGuard{RegimeError{std::move(v)}}).message();
  };
  PhasageRun volterra = run_with(CreepKernel{CreepKernel::Kind::Volterra, {}});
  // The kernel is reported although the hinge, cable and tendon would block the switch as well.
  EXPECT_EQ(refusal(volterra, AnalysisRegime::SecondOrder), text(RegimeError::HereditaryKernel{"second_order", "volterra"}));
  PhasageRun kelvin = run_with(CreepKernel{CreepKernel::Kind::KelvinChain, chain});
  // The same kelvin_chain run is refused for its kernel under corotational but gets past that
  // check under second_order, where the open hinge is the next obstacle.
  EXPECT_EQ(refusal(kelvin, AnalysisRegime::Corotational), text(RegimeError::CorotationalKernel{"kelvin_chain"}));
  EXPECT_EQ(refusal(kelvin, AnalysisRegime::SecondOrder), text(RegimeError::OpenHinges{"second_order"}));
  kelvin.hinges.begin()->second.closed = true;
  EXPECT_EQ(refusal(kelvin, AnalysisRegime::SecondOrder), text(RegimeError::ActiveCables{"second_order"}));
  kelvin.active_cables.clear();
  EXPECT_EQ(refusal(kelvin, AnalysisRegime::SecondOrder), text(RegimeError::LossTrackedTendons{"second_order"}));
  // The tendon stays in the list; a zero ap is enough for it to stop counting as loss-tracked, and
  // the switch then succeeds.
  kelvin.live_tendons.back().losses.ap = 0.0;
  ASSERT_TRUE(apply_event(kelvin, E{E::SetRegime{AnalysisRegime::SecondOrder}}).has_value());
  EXPECT_EQ(kelvin.regime, AnalysisRegime::SecondOrder);
  // The Date exception: second_order on a kelvin_chain run passes the guard, so a backward
  // date is reported as such and a forward one runs its rate-type arm (nothing is active
  // here, so only the clock moves).
  auto date = apply_event(kelvin, E{E::Date{20.0}});
  ASSERT_FALSE(date.has_value());
  EXPECT_EQ(date.error().message(), AnalysisError(AnalysisError::DateBackward{20.0, 28.0}).message());
  date = apply_event(kelvin, E{E::Date{30.0}});
  ASSERT_TRUE(date.has_value()) << date.error().message();
  EXPECT_EQ(kelvin.date, 30.0);
  // Neither the regime switch nor the Date on an empty structure solved an increment, so there is
  // nothing to stamp.
  EXPECT_TRUE(kelvin.regime_stamps.empty());
}

TEST(PhasageRegimeGuard, SecondOrderChargIsTheSecondOrderAnalysis) {
  // A cantilever column under a compressive and a lateral tip load: the Charg solved under
  // the second_order regime is the second-order analysis of the same stage and load.
  constexpr double kSpan = 6.0;
  constexpr int kBars = 8;
  CantileverRun t(kSpan, kBars);
  std::vector<model::Id> bars;
  // Bars are numbered 1 to 8 and nodes 1 to 9, so the tip is node kBars + 1.
  for (int b = 1; b <= kBars; ++b) bars.push_back(b);
  // The weaker plane (Iz) governs buckling; the lateral load bends the column about y.
  const double pcr = std::numbers::pi * std::numbers::pi * kE * kIz / (4.0 * kSpan * kSpan);
  // The axial load is 40% of the Euler load of a column fixed at one end, whose buckling length is
  // twice its height. That gives a clear second-order effect while staying well below buckling.
  const model::Load tip = model::Nodal{kBars + 1, -0.4 * pcr, 0.0, -1e3};
  apply_all(t.run, {E{E::Activate{bars, {1}}}, E{E::SetRegime{AnalysisRegime::SecondOrder}}, E{E::Charg{{tip}}}});

  // The reference is an independent solve: the same model with the load stored as a case, and no
  // timeline involved.
  model::Model m = t.m;
  add_case(m, 1, {tip});
  const auto reference = solve_second_order(m, 0, SecondOrderOptions{});
  ASSERT_TRUE(reference.has_value()) << reference.error().message();
  const CaseResults& want = reference->results.cases.at(0);
  ASSERT_EQ(t.run.acc.u_full.size(), want.u_full.size());
  // The largest displacement sets the tolerance, so the check is relative and components that are
  // nearly zero do not demand impossible accuracy.
  double scale = 0.0;
  for (double u : want.u_full) scale = std::max(scale, std::abs(u));
  for (std::size_t i = 0; i < want.u_full.size(); ++i) EXPECT_NEAR(t.run.acc.u_full[i], want.u_full[i], 1e-10 * scale) << i;
  // The lateral tip deflection is amplified well beyond the linear one.
  EXPECT_LT(t.run.acc.u_full[6 * kBars + 2], 1.1 * tip_deflection(1e3, kSpan));
  // Forces are compared on the scale of the Euler load, since the axial force in the column is a
  // fixed share of it.
  for (std::size_t b = 0; b < want.bar_forces.size(); ++b) {
    for (std::size_t k = 0; k < 12; ++k) {
      EXPECT_NEAR(t.run.acc.bar_forces[b].f_local[k], want.bar_forces[b].f_local[k], 1e-10 * pcr) << b << k;
    }
  }
  using Stamps = std::vector<std::pair<std::string, AnalysisRegime>>;
  EXPECT_EQ(t.run.regime_stamps, (Stamps{{"charg", AnalysisRegime::SecondOrder}}));
  // The loss of ledger validity follows from the regime alone: no bar was removed here.
  ASSERT_TRUE(t.run.ledger_invalidated_by.has_value());
  EXPECT_EQ(*t.run.ledger_invalidated_by,
            "Charg solved under the second_order regime at date 28 (ledger weighting is a superposition "
            "construct — linear-regime timelines only; the raw ledgers stay readable and "
            "their sum still reproduces the master state)");
}

// A snapshot is refused for three reasons in turn: a hereditary kernel, a nonlinear regime that is
// active, and a nonlinear increment in the past of a run that is linear again.
TEST(PhasageRegimeGuard, SauverRefusalsInOrder) {
  const model::Model m = cantilever(6.0, 2);
  const auto c = c40();
  PhasageRun volterra = *PhasageRun::create(m, c, 28.0, CreepKernel{CreepKernel::Kind::Volterra, {}});
  // The regime is assigned directly because a SetRegime event would refuse this kernel. With both
  // obstacles in place, the kernel is the one reported.
  volterra.regime = AnalysisRegime::SecondOrder;
  auto r = apply_event(volterra, E{E::Sauver{"S"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), AnalysisError(AnalysisError::HereditarySnapshot{"volterra"}).message());

  PhasageRun run = make_run(m, c);
  run.regime = AnalysisRegime::SecondOrder;
  r = apply_event(run, E{E::Sauver{"S"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), guard("SAUVER 'S' on a GNL-bearing timeline (regime second_order active): "
                                       "the regime stamps are not part of snapshot schema v2 and a "
                                       "silently stamp-less snapshot would resume claiming all-linear "
                                       "provenance — hard reject (the HereditarySnapshotUnsupported doctrine)"));
  // Going back to Linear does not clear the history. The second_order stamp stands behind a linear
  // one, so looking at the first stamp alone would miss it.
  run.regime = AnalysisRegime::Linear;
  run.regime_stamps = {{"charg", AnalysisRegime::Linear}, {"charg", AnalysisRegime::SecondOrder}};
  r = apply_event(run, E{E::Sauver{"S"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message().find("(a second_order-regime increment was solved (charg))"), std::string::npos);
  EXPECT_TRUE(run.save_points.empty());
}

TEST(PhasageDriver, EmptyTimelineAndFirstFailureEndsTheRun) {
  const model::Model m = cantilever(6.0, 2);
  const auto c = c40();
  auto empty = solve_phasage(m, c, 28.0, CreepKernel{}, {});
  ASSERT_TRUE(empty.has_value());
  // Three nodes with six values each give 18 zeros: a run without events still returns a full-size
  // state.
  EXPECT_EQ(empty->final_state.u_full, std::vector<double>(18, 0.0));
  EXPECT_TRUE(empty->etats.empty());
  EXPECT_TRUE(empty->regime_stamps.empty());

  // The third event loads bar 2, which is not activated until the fifth. The Etat and Activate
  // behind it show whether the run really stops at the failure.
  const std::vector<PhaseEvent> events = {
      E{E::Activate{{1}, {1}}}, E{E::Charg{{model::Nodal{2, 0, 0, -1.0}}}},
      E{E::Charg{{model::BarUniform{model::LoadFrame::Global, 2, 0, 0, -1.0}}}}, E{E::Etat{"x"}},
      E{E::Activate{{2}, {}}}};
  auto r = solve_phasage(m, c, 28.0, CreepKernel{}, events);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), AnalysisError(AnalysisError::LoadOnInactiveBar{2}).message());
  // Running the events on a run held here exposes the state left by the failure: the first Charg
  // keeps its stamp, while the Etat and the last Activate never happened.
  PhasageRun run = make_run(m, c);
  EXPECT_FALSE(run_events(run, events).has_value());
  EXPECT_TRUE(run.etats.empty());
  EXPECT_FALSE(run.active_bars.contains(2));
  EXPECT_EQ(run.regime_stamps.size(), 1u);

  // These events would fail on the inactive bar anyway, so getting the clock message proves that
  // the start date is checked first. Messages are compared because NaN is not equal to itself.
  for (double t0 : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity()}) {
    r = solve_phasage(m, c, t0, CreepKernel{}, events);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), AnalysisError(AnalysisError::ClockStartNotFinite{t0}).message());
  }
  // A negative age has no creep law; an age of 0 is the youngest a law reads.
  r = solve_phasage(m, c, -5.0, CreepKernel{}, events);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "phasage concrete law: the loading age t0 = -5 is not >= 0");
  // An age of 0 passes the clock check, so the run gets as far as the load on the inactive bar.
  EXPECT_EQ(solve_phasage(m, c, 0.0, CreepKernel{}, events).error().message(),
            AnalysisError(AnalysisError::LoadOnInactiveBar{2}).message());
}

// Results must be identical to the last bit whatever the thread count, hence EXPECT_EQ on doubles.
// A sum whose order depended on scheduling would break this, since floating-point addition is not
// associative.
TEST(PhasageDriver, SameResultsOnOneAndManyThreads) {
  const model::Model m = grid_frame(2, 2, 3);
  const auto c = c40();
  std::vector<model::Id> bars;
  for (const model::Bar& b : m.bars) bars.push_back(b.id);
  std::vector<model::Id> supports;
  for (const model::Support& s : m.supports) supports.push_back(s.node);
  // The timeline takes in a distributed load, a nodal load and the release of a bar, so several
  // kinds of increment are compared across thread counts.
  const std::vector<PhaseEvent> events = {
      E{E::Activate{bars, supports}}, E{E::Charg{{model::SelfWeight{}}}}, E{E::Etat{"g"}},
      E{E::Charg{{model::Nodal{m.nodes.back().id, 1e4, -2e3, 0}}}}, E{E::Deactivate{{bars.back()}, {}}}};
  const auto solve = [&](std::size_t threads) {
    return pool::with_threads(threads, [&] { return solve_phasage(m, c, 28.0, CreepKernel{}, events); });
  };
  const auto one = solve(1);
  const auto many = solve(8);
  ASSERT_TRUE(one.has_value()) << one.error().message();
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(one->final_state.u_full, many->final_state.u_full);
  EXPECT_EQ(one->final_state.reactions, many->final_state.reactions);
  for (std::size_t i = 0; i < one->final_state.bar_forces.size(); ++i) {
    EXPECT_EQ(one->final_state.bar_forces[i].f_local, many->final_state.bar_forces[i].f_local);
  }
  EXPECT_EQ(one->etats[0].second.u_full, many->etats[0].second.u_full);
}

}  // namespace
}  // namespace ksn::analysis
