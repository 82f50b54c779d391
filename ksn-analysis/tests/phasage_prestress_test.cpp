// Prestress events: tensioning against the closed forms of a straight tendon, friction and
// anchorage set-back, elastic shortening of the tendons already live, deferred losses and
// loss ratios, de-tensioning, grouting and the bench release of pretensioned strands.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasage_result.hpp"
#include "ksn/text/number.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;
using Stamps = std::vector<std::pair<std::string, AnalysisRegime>>;

constexpr double kSpan = 8.0;
// Over the 1e-3 steel area this force makes an initial stress of 1e5 / 1e-3 = 1e8, about 0.054 of
// the 1.86e9 strength set in tracked(). The default tendon therefore passes the check that
// sigma_pi / fpk stays at or below 1.
constexpr double kForce = 1e5;
constexpr double kEp = 1.95e11;
constexpr double kAp = 1e-3;

/// A simply supported bar along X, free to shorten: "dx dy dz rx" at node 1, "dy dz" at 2.
struct SimpleBar {
  // The model and the concrete are declared before run because members are initialised in
  // declaration order and make_run receives both. Moving run above them would build it from
  // objects that do not exist yet.
  model::Model m;
  model::TimeDependentConcrete c = c40();
  PhasageRun run;
  // setup(m) runs inside the initialiser list, so the supports are in the model before make_run
  // sees it. The body then activates bars 1 to n, with the supports at nodes 1 and n + 1; two bars
  // give supports at 1 and 3.
  explicit SimpleBar(int bars = 1) : m(straight_beam(kSpan, bars)), run(make_run(setup(m), c)) {
    std::vector<model::Id> ids;
    for (int i = 1; i <= bars; ++i) ids.push_back(i);
    apply_all(run, {E{E::Activate{ids, {1, bars + 1}}}});
  }
  // Changes the model in place and hands it back so that the call fits in an initialiser. The last
  // node's id is taken from the node count, which relies on nodes numbered from 1 without gaps.
  // The bending rotations stay free and the far end can slide, so prestress meets no restraint and
  // the closed forms need no secondary moment.
  static const model::Model& setup(model::Model& m) {
    add_support(m, 1, {true, true, true, true, false, false});
    add_support(m, static_cast<model::Id>(m.nodes.size()), kRoller);
    return m;
  }
};

// The same eccentricity is given three times, so the tendon has no curvature. It acts on the
// concrete as end forces P and end moments P·e, which is why the tests can expect N and Mz to be
// constant along the bar.
model::Tendon straight(model::Id bar, double e, double force = kForce) {
  return model::Tendon{bar, e, e, e, force};
}

/// Loss-tracking inputs of a class-2 bonded tendon.
TendonLosses tracked() {
  // The jacking force, friction, draw-in and section distance are left unset, so a test that uses
  // this unchanged gets a tensioning force equal to the tendon's own. The modulus and area bring
  // in the elastic, creep and shrinkage losses; the relaxation class also needs fpk and the area,
  // and is refused without either.
  TendonLosses l;
  l.ep = kEp;
  l.ap = kAp;
  l.relaxation = model::RelaxationClass::Class2;
  l.fpk = 1.86e9;
  return l;
}

// Compares exactly instead of within a tolerance: a ledger passes when nothing was written to it,
// not when contributions nearly cancel. Reactions are not looked at.
void expect_zero(const CaseState& s) {
  for (double v : s.u_full) EXPECT_EQ(v, 0.0);
  for (const BarState& b : s.bar_forces) {
    for (double f : b.f_local) EXPECT_EQ(f, 0.0);
  }
}

TEST(PhasagePrestress, StraightConstantForceTendon) {
  SimpleBar t;
  const double e = 0.2;
  apply_all(t.run, {E{E::Prestress{{straight(1, e)}}}});
  const BarState& bar = t.run.acc.bar_forces[0];
  for (double xi : {0.0, 0.5, 1.0}) {
    EXPECT_NEAR(bar.force_at(ForceComponent::N, xi), -kForce, 1e-6) << xi;
    // With e = 0.2 the moment is 1e5 × 0.2 = 2e4 at both ends and at mid-span. The positive sign
    // goes with a tendon at positive e and a compression written as negative N.
    EXPECT_NEAR(bar.force_at(ForceComponent::Mz, xi), kForce * e, 1e-6) << xi;
  }
  // There are six displacements per node, so index 6 is the axial one of node 2, while 5 and 11
  // are the rotations about Z of nodes 1 and 2. A constant moment M on a simple span turns each
  // end by M·L / (2·E·I), in opposite senses, hence the absolute values below.
  EXPECT_NEAR(t.run.acc.u_full[6], -kForce * kSpan / (kE * kA), 1e-15);
  const double rot = kForce * e * kSpan / (2.0 * kE * kIz);
  EXPECT_NEAR(std::abs(t.run.acc.u_full[5]), rot, 1e-12);
  EXPECT_NEAR(std::abs(t.run.acc.u_full[11]), rot, 1e-12);
  EXPECT_EQ(t.run.regime_stamps, (Stamps{{"prestress", AnalysisRegime::Linear}}));
  EXPECT_EQ(t.run.ledger_po.u_full, t.run.acc.u_full);
  expect_zero(t.run.ledger_g);
  expect_zero(t.run.ledger_dp);
  EXPECT_EQ(t.run.live_tendons.at(0).force, kForce);
  // The three factors weight the ledgers in the order they are passed. Since the permanent-load
  // and deferred-loss ledgers are zero here, only the 1.02 on the prestress ledger can show, and N
  // must come out as -1.02e5.
  const auto w = weighted_state(t.run.ledger_g, t.run.ledger_po, t.run.ledger_dp,
                                t.run.ledger_invalidated_by, t.run.acc, 1.0, 1.02, 0.8);
  ASSERT_TRUE(w.has_value());
  EXPECT_NEAR(w->bar_forces[0].force_at(ForceComponent::N, 0.5), -1.02 * kForce, 1e-6);
}

TEST(PhasagePrestress, InstantaneousLosses) {
  struct Case {
    const char* name;
    double p0, mu, alpha, k, s, delta;
    double expected;
    /// The tendon's own length; 0 when not given.
    double length = 0.0;
  };
  const double p0 = 1.2e5;
  // Slope of the stress loss and the draw-in influence length of the third case.
  const double p = (0.2 * 0.3 + 0.01 * 2.0) * (p0 / kAp) / 2.0;
  // The draw-in spreads until the stress it releases equals ep·delta: p·λ² = ep·delta. Here p =
  // 0.08 × 1.2e8 / 2 = 4.8e6 and λ = √(1.95e7 / 4.8e6) ≈ 2.016. The section at 2.0 thus lies just
  // inside, where the set-back takes 2 × 4.8e6 × 0.0156 × 1e-3 ≈ 149.
  const double lambda = std::sqrt(kEp * 1e-4 / p);
  ASSERT_LT(lambda, kSpan);
  const double f3 = std::exp(-(0.01 * 2.0 + 0.2 * 0.3));
  const double f4 = std::exp(-(0.01 * 7.9 + 0.2 * 0.3));
  // At the anchor the wobble alone sets the slope: p = σ0·k, λ ≈ 4.03 m.
  const double p_anchor = 0.01 * p0 / kAp;
  // The slope is 0.01 × 1.2e8 = 1.2e6, so the loss at the anchor itself is 2 × 1.2e6 × 4.03 × 1e-3
  // ≈ 9.7e3, the largest along the tendon.
  const double lambda_anchor = std::sqrt(kEp * 1e-4 / p_anchor);
  // A 1.5 m tendon, shorter than λ ≈ 2.0 m: the slip reaches its dead end.
  const double short_tendon = 1.5;
  ASSERT_LT(short_tendon, lambda);
  // When the slip reaches the dead end, the loss still falls at slope 2p from the anchor, but its
  // area over the length L must equal ep·delta. That gives p·L + ep·delta / L at the anchor, less
  // 2p·s at the section: 7.2e6 + 1.3e7 - 9.6e6 = 1.06e7. The slope p can be reused because that
  // case has the same one, (0.2 × 0.15 + 0.01 × 1) × 1.2e8 / 1 = 4.8e6.
  const double full_length = p * short_tendon + kEp * 1e-4 / short_tendon - 2.0 * p * 1.0;
  // The initialisers are positional: p0, mu, alpha, k, s, delta, expected, then the optional
  // length. The negative alpha in the first case checks that friction uses its absolute value. In
  // the uniform case nothing limits the slip but the length, so the loss is 1.95e11 × 2e-3 / 8 ×
  // 1e-3 = 48750 and 71250 remains.
  const Case cases[] = {
      {"friction only", p0, 0.2, -0.3, 0.01, 5.0, 0.0, p0 * std::exp(-(0.05 + 0.06))},
      {"uniform set-back", p0, 0.0, 0.0, 0.0, 3.0, 2e-3, p0 - kEp * 2e-3 / kSpan * kAp, kSpan},
      {"set-back within lambda", p0, 0.2, 0.3, 0.01, 2.0, 1e-4, p0 * f3 - 2.0 * p * (lambda - 2.0) * kAp},
      {"beyond lambda", p0, 0.2, 0.3, 0.01, 7.9, 1e-4, p0 * f4},
      {"at the anchor", p0, 0.2, 0.0, 0.01, 0.0, 1e-4, p0 * std::exp(-0.2 * 0.0) - 2.0 * p_anchor * lambda_anchor * kAp},
      {"slip to the dead end", p0, 0.2, 0.15, 0.01, 1.0, 1e-4,
       p0 * std::exp(-(0.01 * 1.0 + 0.2 * 0.15)) - full_length * kAp, short_tendon},
      {"p0 = 0 takes the force", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, kForce},
  };
  for (const Case& k : cases) {
    SimpleBar t;
    TendonLosses l = tracked();
    l.p0 = k.p0;
    l.mu = k.mu;
    l.alpha = k.alpha;
    l.k = k.k;
    l.s = k.s;
    l.delta = k.delta;
    l.length = k.length;
    if (std::string(k.name) == "beyond lambda") {
      // λ for s = 7.9 with the same friction inputs.
      const double p7 = (0.2 * 0.3 + 0.01 * 7.9) * (p0 / kAp) / 7.9;
      // Here λ = √(1.95e7 / 2.11e6) ≈ 3.04, far short of the section at 7.9. That is why the
      // expected force holds friction alone, with no set-back term.
      ASSERT_LT(std::sqrt(kEp * 1e-4 / p7), 7.9);
    }
    // The tendon carries 1e5 while most cases set p0 to 1.2e5, so the expected values also show
    // that a non-zero p0 replaces the tendon's own force. The last case, with p0 at 0, falls back
    // to 1e5.
    apply_all(t.run, {E{E::PrestressLosses{{{straight(1, 0.0), l}}}}});
    const LiveTendon& live = t.run.live_tendons.at(0);
    EXPECT_NEAR(live.force, k.expected, 1e-9 * k.expected) << k.name;
    EXPECT_NEAR(live.losses.sigma_pi, live.force / kAp, 1e-3) << k.name;
    EXPECT_EQ(live.t0, 28.0);
  }
}

TEST(PhasagePrestress, ElasticShorteningOfLiveTendons) {
  SimpleBar t;
  const double p2 = 4e4;
  apply_all(t.run, {E{E::PrestressLosses{{{straight(1, 0.0), tracked()}}}}});
  ASSERT_EQ(t.run.live_tendons[0].force, kForce);
  apply_all(t.run, {E{E::Prestress{{straight(1, 0.0, p2)}}}});
  // The second tendon compresses the concrete by p2 / (E·A), and the first, already live, follows
  // that strain and loses ep·ap times it. The tendon being tensioned does not shorten itself, so
  // it must keep p2 exactly.
  EXPECT_NEAR(t.run.live_tendons[0].force, kForce - kEp * kAp * p2 / (kE * kA), 1e-6);
  EXPECT_EQ(t.run.live_tendons[1].force, p2);
  // A constant-force tendon never loses.
  apply_all(t.run, {E{E::Prestress{{straight(1, 0.0, p2)}}}});
  EXPECT_EQ(t.run.live_tendons[1].force, p2);
}

/// ρ of the class-2 law after `days` at `sigma_pi`.
double rho(double sigma_pi, double days) {
  // The result is a stress, since sigma_pi multiplies the whole law. At zero days the power of
  // zero is zero as long as mu stays below 1, so relaxation starts from nothing at tensioning. A
  // negative number of days would give NaN, so intervals must not begin before 28 days.
  const double mu = sigma_pi / 1.86e9;
  return sigma_pi * 1.65 * std::exp(9.1 * mu) * std::pow(24.0 * days / 1000.0, 0.75 * (1.0 - mu)) * 1e-5;
}

/// ap (C + S + R) of a concentric tendon carrying `force` over [a, b], tensioned at 28 d.
double date_loss(const model::TimeDependentConcrete& c, double sigma_pi, double force, double a, double b) {
  const double ratio = c.creep_strain_ratio().first;
  // Creep over [a, b] is the difference of two coefficients both loaded at 28 days, not a
  // coefficient loaded at a. Shrinkage and relaxation are differenced in the same way, so for a
  // fixed force the losses of consecutive intervals add up to that of the whole interval.
  const double creep = (c.creep_coefficient(b, 28.0) - c.creep_coefficient(a, 28.0)) * kEp * ratio / kE * force / kA;
  const double shrink = kEp * (c.shrinkage(b) - c.shrinkage(a));
  const double relax = 5.0 / 6.0 * (rho(sigma_pi, b - 28.0) - rho(sigma_pi, a - 28.0));
  return kAp * (creep + shrink + relax);
}

TEST(PhasagePrestress, DeferredLossesEndToEnd) {
  SimpleBar t;
  apply_all(t.run, {E{E::PrestressLosses{{{straight(1, 0.0), tracked()}}}}});
  const double sigma_pi = kForce / kAp;
  double force = kForce;
  double clock = 28.0;
  // The second step starts from the force the first one left, while sigma_pi stays at its
  // tensioning value. The expected loss therefore has to be taken before clock moves on to the new
  // date.
  for (const double d : {100.0, 10000.0}) {
    apply_all(t.run, {E{E::Date{d}}});
    force -= date_loss(t.c, sigma_pi, force, clock, d);
    clock = d;
    EXPECT_NEAR(t.run.live_tendons[0].force, force, 1e-6 * kForce) << d;
    EXPECT_EQ(t.run.regime_stamps.back().first, "date-losses");
    EXPECT_NEAR(t.run.acc.bar_forces[0].force_at(ForceComponent::N, 0.5), -t.run.live_tendons[0].force, 1e-6);
  }
  // The copy is the base of a sum that must give back the accumulated state: each displacement a
  // Date adds has to be booked in one of the three ledgers.
  CaseState sum = t.run.ledger_g;
  accumulate(sum, t.run.ledger_po);
  accumulate(sum, t.run.ledger_dp);
  for (std::size_t k = 0; k < sum.u_full.size(); ++k) EXPECT_NEAR(sum.u_full[k], t.run.acc.u_full[k], 1e-15);
  // Losses relieve the concrete's compression, so the deferred ledger holds a positive N equal to
  // the force lost, while the prestress ledger keeps the initial compression.
  EXPECT_NEAR(t.run.ledger_dp.bar_forces[0].force_at(ForceComponent::N, 0.5), kForce - force, 1e-6);
}

TEST(PhasagePrestress, LossRatioCreditsTheNextDate) {
  SimpleBar t;
  apply_all(t.run, {E{E::PrestressLosses{{{straight(1, 0.0), tracked()}}}}});
  const double sigma_pi = kForce / kAp;
  // The ratio applies to the loss expected 36500 days after tensioning. A ratio of 0.25 takes a
  // quarter of it at once and records the same amount as credit against later dates.
  const double full = date_loss(t.c, sigma_pi, kForce, 28.0, 28.0 + 36500.0);
  apply_all(t.run, {E{E::PrestressLossRatio{{1}, 0.25}}});
  const LiveTendon& live = t.run.live_tendons[0];
  EXPECT_NEAR(live.manual_loss_credit, 0.25 * full, 1e-6);
  EXPECT_NEAR(live.force, kForce - 0.25 * full, 1e-6);
  EXPECT_EQ(t.run.regime_stamps.back().first, "loss-ratio");
  // The next Date's loss is smaller than the credit: it takes nothing and lowers the credit.
  const double credit = live.manual_loss_credit;
  // Copied by value because live refers to the element the next Date updates. The Date's own loss
  // is then worked out from this reduced force; it is smaller than the credit, so the force must
  // stay exactly equal and only the credit goes down.
  const double force = live.force;
  apply_all(t.run, {E{E::Date{30.0}}});
  const double own = date_loss(t.c, sigma_pi, force, 28.0, 30.0);
  ASSERT_LT(own, credit);
  EXPECT_EQ(t.run.live_tendons[0].force, force);
  EXPECT_NEAR(t.run.live_tendons[0].manual_loss_credit, credit - own, 1e-6);
}

TEST(PhasagePrestress, DetensionRemovesEveryTendonOfTheBar) {
  SimpleBar t(2);
  const auto volterra_run = [&] {
    return *PhasageRun::create(t.m, t.c, 28.0, CreepKernel{CreepKernel::Kind::Volterra, {}});
  };
  PhasageRun run = volterra_run();
  // The tendons are interleaved as bars 1, 2, 1, so the removal has to take entries on both sides
  // of the one that stays. The hereditary histories run parallel to live_tendons by index, and
  // removing from one list without the other would pair bar 2 with another tendon's history.
  apply_all(run, {E{E::Activate{{1, 2}, {1, 3}}},
                  E{E::PrestressLosses{{{straight(1, 0.1), tracked()}, {straight(2, 0.0), tracked()},
                                        {straight(1, -0.1), tracked()}}}},
                  E{E::Date{60.0}}});
  ASSERT_EQ(run.hereditary->tendon_histories.size(), 3u);
  const double kept = run.hereditary->tendon_histories[1].last_sigma;
  apply_all(run, {E{E::Detension{{1}}}});
  ASSERT_EQ(run.live_tendons.size(), 1u);
  EXPECT_EQ(run.live_tendons[0].bar, 2);
  ASSERT_EQ(run.hereditary->tendon_histories.size(), 1u);
  EXPECT_EQ(run.hereditary->tendon_histories[0].last_sigma, kept);
  const auto detensions = std::count_if(run.regime_stamps.begin(), run.regime_stamps.end(),
                                        [](const auto& s) { return s.first == "detension"; });
  // Two tendons leave bar 1, yet the event is stamped once.
  EXPECT_EQ(detensions, 1);

  // A constant-force tendon and its de-tensioning cancel.
  SimpleBar back;
  apply_all(back.run, {E{E::Prestress{{straight(1, 0.2)}}}, E{E::Detension{{1}}}});
  for (double v : back.run.acc.u_full) EXPECT_NEAR(v, 0.0, 1e-18);
  for (double f : back.run.acc.bar_forces[0].f_local) EXPECT_NEAR(f, 0.0, 1e-8);
  EXPECT_TRUE(back.run.live_tendons.empty());
}

TEST(PhasagePrestress, PretensionedStrandOnTheBenchAndReleased) {
  SimpleBar t;
  TendonLosses l = tracked();
  model::PretensionBond bond;
  bond.l_bt = 0.5;
  bond.state = model::BenchState::OnBench;
  l.pretension = bond;
  apply_all(t.run, {E{E::PrestressLosses{{{straight(1, 0.0), l}}}}});
  // On the bench the strand is held outside the concrete: it is recorded as live but loads nothing
  // and leaves no stamp until it is released.
  expect_zero(t.run.acc);
  EXPECT_TRUE(t.run.regime_stamps.empty());
  apply_all(t.run, {E{E::ReleaseBench{{1}}}});
  // Unlike a tendon tensioned against the hardened member, a released strand shortens with the
  // concrete it compresses and loses force at its own release. The loss is formed from the force
  // before release, and the prestress ledger receives the net force directly.
  const double loss = kEp * kAp * kForce / (kE * kA);
  EXPECT_EQ(t.run.regime_stamps.front(), (std::pair<std::string, AnalysisRegime>{"bench_release", AnalysisRegime::Linear}));
  EXPECT_NEAR(t.run.ledger_po.bar_forces[0].force_at(ForceComponent::N, 0.5), -(kForce - loss), 1e-6);
  EXPECT_NEAR(t.run.live_tendons[0].force, kForce - loss, 1e-6);
  expect_zero(t.run.ledger_g);
  const auto again = apply_event(t.run, E{E::ReleaseBench{{1}}});
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(),
            "phasage ReleaseBench event rejected: ReleaseBench: bar 1 carries no live on-bench "
            "pretensioned strand to release (tension a pretensioned strand on it first, or it was "
            "already released)");
}

TEST(PhasagePrestress, StrandWithFreeEndsLoadsThroughItsBond) {
  SimpleBar t;
  TendonLosses l = tracked();
  model::PretensionBond bond;
  bond.l_bt = 0.5;
  bond.state = model::BenchState::OnBench;
  bond.origin_transfer = true;
  bond.extremity_transfer = true;
  l.pretension = bond;
  apply_all(t.run, {E{E::PrestressLosses{{{straight(1, 0.1), l}}}}, E{E::ReleaseBench{{1}}}});
  // The developed bond is a self-equilibrated load set: the supports carry nothing.
  for (double r : t.run.acc.reactions) EXPECT_NEAR(r, 0.0, 1e-6);
  // The strand shortens the member, less than an end-anchored tendon would.
  EXPECT_LT(t.run.acc.u_full[6], 0.0);
  // The bound is the shortening under full force along the whole span. With a linear build-up over
  // 0.5 at both ends, the developed fraction integrates to 7.5 instead of 8, and the elastic loss
  // at release lowers the force further.
  EXPECT_GT(t.run.acc.u_full[6], -kForce * kSpan / (kE * kA));
}

TEST(PhasagePrestress, Refusals) {
  SimpleBar t(2);
  TendonLosses unbonded = tracked();
  unbonded.bonded = false;
  // Bar 1 gets a tendon without loss tracking and bar 2 an unbonded one with it. This makes each
  // refusal below reachable: bar 1 has no lossy tendon and cannot be grouted again, bar 2 has no
  // strand, and bar 3 has no tendon.
  apply_all(t.run, {E{E::Prestress{{straight(1, 0.0)}}}, E{E::PrestressLosses{{{straight(2, 0.0), unbonded}}}}});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto grout_text = [](GroutReason::Variant v) {
    return AnalysisError(AnalysisError::GroutRejected{GroutReason{std::move(v)}}).message();
  };
  const struct {
    PhaseEvent event;
    std::string text;
  } cases[] = {
      {E{E::PrestressLossRatio{{2}, 0.0}}, "phasage PrestressLossRatio event rejected: PrestressLossRatio: ratio 0 is not a real fraction in (0, 1] (a manual deferred-loss fraction must be > 0 and <= 1)"},
      {E{E::PrestressLossRatio{{2}, nan}}, AnalysisError(AnalysisError::PrestressLossRatioRejected{PrestressLossRatioReason{PrestressLossRatioReason::BadRatio{nan}}}).message()},
      {E{E::PrestressLossRatio{{2}, 1.5}}, AnalysisError(AnalysisError::PrestressLossRatioRejected{PrestressLossRatioReason{PrestressLossRatioReason::BadRatio{1.5}}}).message()},
      {E{E::PrestressLossRatio{{}, 0.5}}, "phasage PrestressLossRatio event rejected: PrestressLossRatio names no bar (empty list)"},
      {E{E::PrestressLossRatio{{2, 1}, 0.5}}, AnalysisError(AnalysisError::PrestressLossRatioRejected{PrestressLossRatioReason{PrestressLossRatioReason::NoLossyTendon{1}}}).message()},
      {E{E::Detension{{}}}, "phasage Detension event rejected: Detension names no bar (empty list)"},
      {E{E::Detension{{2, 3}}}, AnalysisError(AnalysisError::DetensionRejected{DetensionReason{DetensionReason::NoLiveTendon{3}}}).message()},
      {E{E::Grout{{}}}, grout_text(GroutReason::NoBar{})},
      {E{E::Grout{{1}}}, grout_text(GroutReason::AlreadyBonded{1})},
      {E{E::ReleaseBench{{}}}, "phasage ReleaseBench event rejected: ReleaseBench names no bar (empty list)"},
      {E{E::ReleaseBench{{2}}}, AnalysisError(AnalysisError::ReleaseBenchRejected{ReleaseBenchReason{ReleaseBenchReason::NoStrand{2}}}).message()},
  };
  const std::vector<LiveTendon> before = t.run.live_tendons;
  const std::size_t stamps = t.run.regime_stamps.size();
  for (const auto& k : cases) {
    const auto r = apply_event(t.run, k.event);
    ASSERT_FALSE(r.has_value()) << k.text;
    EXPECT_EQ(r.error().message(), k.text);
    EXPECT_EQ(t.run.regime_stamps.size(), stamps);
    // Some lists name a valid bar before the refused one, such as Detension on 2 then 3. The
    // unchanged count shows that bar 2 is not de-tensioned before bar 3 is refused.
    EXPECT_EQ(t.run.live_tendons.size(), before.size());
  }
  // Grout works bar by bar: bar 2 is grouted before bar 1 is refused.
  const auto r = apply_event(t.run, E{E::Grout{{2, 1}}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), grout_text(GroutReason::AlreadyBonded{1}));
  // The event returned an error, yet bar 2 stays grouted. A caller that gets a Grout refusal
  // cannot assume the run is as it was before.
  EXPECT_TRUE(t.run.live_tendons[1].losses.bonded);

  // Tensioning on an inactive bar.
  SimpleBar idle;
  apply_all(idle.run, {E{E::Deactivate{{1}, {}}}});
  const auto inactive = apply_event(idle.run, E{E::Prestress{{straight(1, 0.0)}}});
  ASSERT_FALSE(inactive.has_value());
  EXPECT_EQ(inactive.error().message(), AnalysisError(AnalysisError::LoadOnInactiveBar{1}).message());

  // A set-back the force cannot bear, one without friction nor length, a section beyond
  // the tendon's end, and a relaxation class that would be dropped or misread.
  const auto tension_text = [](const std::string& reason) {
    return AnalysisError(AnalysisError::TendonLossesRejected{1, reason}).message();
  };
  // Without friction the slope p is zero and λ has no finite value, so a draw-in can be spread
  // only over a given length.
  TendonLosses no_friction = tracked();
  no_friction.delta = 1e-3;
  TendonLosses far_slip = tracked();
  far_slip.k = 0.01;
  far_slip.delta = 0.2;
  const double far_p = 0.01 * kForce / kAp;
  // As a force this is 2 × 1e6 × 197.5 × 1e-3 ≈ 3.95e5, almost four times the 1e5 available.
  const double far_loss = 2.0 * far_p * (std::sqrt(kEp * 0.2 / far_p) - 0.0) * kAp;
  TendonLosses beyond_end = far_slip;
  // The draw-in is reduced to one the force can bear, which leaves the section at 3 on a tendon of
  // length 2 as the reason for refusal.
  beyond_end.delta = 1e-4;
  beyond_end.length = 2.0;
  beyond_end.s = 3.0;
  TendonLosses no_fpk = tracked();
  no_fpk.fpk = 0.0;
  TendonLosses no_ap = tracked();
  no_ap.ap = 0.0;
  TendonLosses unit_mix = tracked();
  unit_mix.fpk = 1860.0;
  TendonLosses nan_delta = tracked();
  nan_delta.delta = nan;
  TendonLosses infinite_mu = tracked();
  infinite_mu.mu = -std::numeric_limits<double>::infinity();
  TendonLosses pushing_mu = tracked();
  pushing_mu.mu = -0.19;
  TendonLosses pushing_k = tracked();
  pushing_k.k = -0.005;
  TendonLosses modulus_without_area = tracked();
  // The relaxation class is removed first, because its own demand for a steel area has a different
  // message. What remains tests the demand that comes from the modulus.
  modulus_without_area.relaxation.reset();
  modulus_without_area.ap = 0.0;
  const struct {
    TendonLosses losses;
    std::string text;
  } tension_cases[] = {
      {no_friction, tension_text("draw-in delta = 0.001 on a tendon without friction spreads over the whole tendon: "
                                 "give the tendon's length")},
      // p = 0.01·σ0 with σ0 = 1e8, λ = √(ep·δ/p) ≈ 197 m: 2pλ ≈ 3.9e8 against σ0.
      {far_slip, tension_text("the anchorage set-back loss " + text::real(far_loss) +
                              " exceeds the force 100000 that friction leaves at s = 0 (a set-back cannot make the "
                              "tendon push: check delta, ep and ap and their units)")},
      {beyond_end, tension_text("the section's distance from the anchor s = 3 lies beyond the tendon's length 2")},
      {no_fpk, tension_text("a relaxation class needs the steel's strength fpk > 0 (got fpk = 0)")},
      {no_ap, tension_text("a relaxation class needs the steel area ap > 0 (got ap = 0)")},
      {unit_mix, tension_text("sigma_pi / fpk = 100000000 / 1860 exceeds 1 (stress and strength in different units, "
                              "or a stress above the steel's strength)")},
      // Read as "no draw-in", "no friction" and "no elastic shortening" if let through.
      {nan_delta, tension_text("delta = NaN is not finite")},
      {infinite_mu, tension_text("mu = -inf is not finite")},
      // Friction that would raise the force above the jacking force.
      {pushing_mu, tension_text("mu = -0.19 is negative: friction only takes force from a tendon, "
                                "P = P0·e^(−(mu·|alpha| + k·s)) with mu, k >= 0")},
      {pushing_k, tension_text("k = -0.005 is negative: friction only takes force from a tendon, "
                               "P = P0·e^(−(mu·|alpha| + k·s)) with mu, k >= 0")},
      {modulus_without_area, tension_text("the steel modulus ep = " + text::real(modulus_without_area.ep) +
                                          " asks for the set-back, creep and shrinkage losses, which need the "
                                          "steel area ap > 0 (got ap = 0)")},
  };
  for (const auto& k : tension_cases) {
    SimpleBar fresh;
    const auto refused = apply_event(fresh.run, E{E::PrestressLosses{{{straight(1, 0.0), k.losses}}}});
    ASSERT_FALSE(refused.has_value()) << k.text;
    EXPECT_EQ(refused.error().message(), k.text);
    EXPECT_TRUE(fresh.run.live_tendons.empty());
  }

  // A non-finite tendon input is refused by the solve, never accumulated.
  SimpleBar bad;
  const auto r2 = apply_event(bad.run, E{E::Prestress{{straight(1, 0.0, nan)}}});
  ASSERT_FALSE(r2.has_value());
  for (double v : bad.run.acc.u_full) EXPECT_EQ(v, 0.0);
  // A non-finite eccentricity is named at tensioning, whoever built the tendon.
  SimpleBar off_profile;
  const auto r3 = apply_event(off_profile.run, E{E::Prestress{{straight(1, nan)}}});
  ASSERT_FALSE(r3.has_value());
  EXPECT_EQ(r3.error().message(), tension_text("e_start = NaN is not finite"));
  EXPECT_TRUE(off_profile.run.live_tendons.empty());
}

// A tendon pulls: a force or jacking force that is negative, not finite, or absent (0 with p0
// not set) is refused at tensioning naming the bar, the force and its sign, before any loss is
// formed; a positive one, given as the force or as p0, tensions the bar to the same closed form.
TEST(PhasagePrestress, AForceThatIsNotATensionIsRefusedNamingIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string pulls = " is negative: a tendon's force is its tension, > 0, which it delivers to the concrete "
                            "as a compression";
  const auto refused = [](const std::string& reason) {
    return AnalysisError(AnalysisError::TendonLossesRejected{1, reason}).message();
  };
  // Friction and a draw-in, as a tendon jacked with its losses is given: the sign is named
  // before the set-back is formed, with or without the tendon's length.
  TendonLosses lossy = tracked();
  lossy.k = 0.001;
  lossy.delta = 1e-3;
  TendonLosses bounded = lossy;
  bounded.length = kSpan;
  // The order of the checks shows in the texts: when both values are negative, p0 is named. A
  // negative force is refused even beside a valid p0, and a valid force does not excuse a negative
  // p0. There is no tolerance around zero, since -1e-7 is refused as negative, while -0.0 counts
  // as zero and is reported as absent.
  const struct {
    double force;
    double p0;
    TendonLosses losses;
    std::string text;
  } cases[] = {
      {-1e7, -1e7, lossy, refused("the jacking force p0 = -10000000" + pulls)},
      {-1e7, -1e7, bounded, refused("the jacking force p0 = -10000000" + pulls)},
      {-1e7, 0.0, lossy, refused("force = -10000000" + pulls)},
      {-1e7, 1e7, TendonLosses{}, refused("force = -10000000" + pulls)},
      {1e5, -1e5, TendonLosses{}, refused("the jacking force p0 = -100000" + pulls)},
      {-kForce * 1e-12, 0.0, TendonLosses{}, refused("force = " + text::real(-kForce * 1e-12) + pulls)},
      {0.0, 0.0, TendonLosses{}, refused("force = 0 and no jacking force p0: a tendon is tensioned at a force > 0 "
                                         "(give the tendon its force, or p0)")},
      {-0.0, -0.0, TendonLosses{}, refused("force = 0 and no jacking force p0: a tendon is tensioned at a force > 0 "
                                           "(give the tendon its force, or p0)")},
      {nan, 0.0, TendonLosses{}, refused("force = NaN is not finite")},
      {inf, 0.0, TendonLosses{}, refused("force = inf is not finite")},
      {1e5, -inf, TendonLosses{}, refused("the jacking force p0 = -inf is not finite")},
  };
  for (const auto& k : cases) {
    SimpleBar t;
    TendonLosses l = k.losses;
    l.p0 = k.p0;
    const auto r = apply_event(t.run, E{E::PrestressLosses{{{straight(1, 0.0, k.force), l}}}});
    ASSERT_FALSE(r.has_value()) << k.text;
    EXPECT_EQ(r.error().message(), k.text);
    EXPECT_TRUE(t.run.live_tendons.empty());
    for (double v : t.run.acc.u_full) EXPECT_EQ(v, 0.0);
  }
  // Without losses, Prestress is refused alike.
  SimpleBar pushed;
  const auto r = apply_event(pushed.run, E{E::Prestress{{straight(1, 0.0, -kForce)}}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), refused("force = -100000" + pulls));

  // The accepted side: the force, or p0 over a tendon whose force is 0 or the smallest positive
  // one, and p0 = -0 read as "not set".
  const struct {
    double force;
    double p0;
  } accepted[] = {{kForce, 0.0}, {0.0, kForce}, {std::numeric_limits<double>::denorm_min(), kForce}, {kForce, -0.0}};
  for (const auto& k : accepted) {
    SimpleBar t;
    TendonLosses l;
    l.p0 = k.p0;
    // The losses event is used even though no loss is set, because p0 belongs to TendonLosses.
    // With neither friction nor draw-in, the live force must equal the chosen one exactly, and the
    // smallest positive force must give way to p0 as zero does.
    apply_all(t.run, {E{E::PrestressLosses{{{straight(1, 0.0, k.force), l}}}}});
    ASSERT_EQ(t.run.live_tendons.size(), 1u);
    EXPECT_EQ(t.run.live_tendons[0].force, kForce);
    EXPECT_NEAR(t.run.acc.bar_forces[0].force_at(ForceComponent::N, 0.5), -kForce, 1e-6);
  }
}

}  // namespace
}  // namespace ksn::analysis
