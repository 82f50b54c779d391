// The Date event: creep and shrinkage under the three kernels against the creep law's
// closed forms, the clock checks, the deferred tendon losses and the continuity moment
// collected after a change of the static system.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_hereditary.hpp"
#include "ksn/scheduler/pool.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;

// In SI units: the elastic shortening kP kL / (kEc kAc) is 1e5 * 10 / (3e10 * 0.5) = 6.67e-5 m,
// the figure the creep terms scale.
constexpr double kEc = 3e10;
constexpr double kAc = 0.5;
constexpr double kL = 10.0;
constexpr double kP = 1e5;

/// The law of the axial member: EC2, fck 40 MPa, RH 70 %.
model::TimeDependentConcrete law() {
  model::TimeDependentConcrete c = c40();
  c.rh = 70.0;
  return c;
}

/// A concrete member along X fixed at node 1; bar 2 (when asked) continues it and is of
/// material 2.
model::Model axial_member(bool second_bar = false) {
  // The total length doubles with the bar count, so each bar stays kL long and node 2 stays at x =
  // kL: bar 1's closed forms hold in both variants.
  model::Model m = straight_beam(second_bar ? 2.0 * kL : kL, second_bar ? 2 : 1);
  m.materials[0].e = kEc;
  model::Props p;
  p.sx = kAc;
  p.ix = 0.02;
  p.iy = 0.04;
  p.iz = 0.01;
  m.sections[0] = model::Section{1, std::nullopt, model::Constant{p}};
  if (second_bar) {
    // Copied after the modulus is set, so both bars are equally stiff and differ in material id
    // alone, which is what the law's material filter tells apart.
    m.materials.push_back(m.materials[0]);
    m.materials.back().id = 2;
    m.bars[1].material = 2;
  }
  add_support(m, 1, kFixed);
  return m;
}

// Starts a run with its clock at 28 days. A refused create is thrown with its message, so the test
// fails there instead of reading a value that is not present.
PhasageRun run_on(const model::Model& m, const model::TimeDependentConcrete& c,
                  CreepKernel k = CreepKernel{}) {
  auto run = PhasageRun::create(m, c, 28.0, std::move(k));
  if (!run) throw std::logic_error(run.error().message());
  return std::move(*run);
}

// Compression at node 2. With six degrees of freedom per node, that node's X displacement is
// u_full[6], the entry the axial tests read.
const model::Load kTipLoad = model::Nodal{2, -kP, 0, 0};

// The factor on the creep coefficient when creep strain is written as a multiple of the elastic
// strain at kEc; equally, kEc divided by it is the modulus the creep coefficient refers to.
double ratio(const model::TimeDependentConcrete& c) { return c.creep_strain_ratio().first; }
// Free shortening at node 2, negative along X. Shrinkage up to day 28 is subtracted because the
// run's clock starts there, so that part never enters its displacements.
double shrink_disp(const model::TimeDependentConcrete& c, double t) {
  return -kL * (c.shrinkage(t) - c.shrinkage(28.0));
}

TEST(PhasageDate, AxialMemberCreepsByTheLaw) {
  const model::Model m = axial_member();
  const auto c = law();
  PhasageRun run = run_on(m, c);
  apply_all(run, {E{E::Activate{{1}, {1}}}, E{E::Charg{{kTipLoad}}}, E{E::Etat{"28"}},
                  E{E::Date{100.0}}, E{E::Etat{"100"}}, E{E::Date{10000.0}}, E{E::Etat{"10000"}}});
  const double elastic = -kP * kL / (kEc * kAc);
  // The first snapshot is taken before any Date moves the clock, so it holds the elastic
  // displacement alone, -6.67e-5 m.
  EXPECT_NEAR(run.etats[0].second.u_full[6], elastic, 1e-15);
  for (const auto& [i, t] : {std::pair{1, 100.0}, std::pair{2, 10000.0}}) {
    const CaseState& s = run.etats[i].second;
    // The force is constant, so the two increments add up to the creep from day 28 to t: phi(100,
    // 28), then phi(10000, 28) - phi(100, 28). The intermediate Date leaves no trace in the second
    // snapshot.
    const double expected = elastic * (1.0 + ratio(c) * c.creep_coefficient(t, 28.0)) + shrink_disp(c, t);
    EXPECT_NEAR(s.u_full[6], expected, 1e-12 * std::abs(expected)) << t;
    // The member is statically determinate: creep and shrinkage change its length but must leave
    // its axial force at the applied load.
    EXPECT_NEAR(s.bar_forces[0].force_at(ForceComponent::N, 0.5), -kP, 1e-6) << t;
  }
  using Stamps = std::vector<std::pair<std::string, AnalysisRegime>>;
  // One stamp for the load and one for each Date that moves the clock; activating bars and taking
  // snapshots leave none.
  EXPECT_EQ(run.regime_stamps, (Stamps{{"charg", AnalysisRegime::Linear},
                                       {"date-creep", AnalysisRegime::Linear},
                                       {"date-creep", AnalysisRegime::Linear}}));
  EXPECT_EQ(run.date, 10000.0);
  // Compared exactly: the next Date takes its shrinkage increment from this stored value, so it
  // must be the law's own value at the clock.
  EXPECT_EQ(run.shr_prev, c.shrinkage(10000.0));
}

model::KelvinChain fitted(const model::TimeDependentConcrete& c) {
  auto chain = model::KelvinChain::fit_default(c);
  if (!chain) throw std::logic_error(chain.error().message());
  return std::move(*chain);
}

/// Tip displacement at t of the member loaded at `load_day` (activated at 28).
double tip_at(const model::Model& m, const model::TimeDependentConcrete& c, CreepKernel k,
              double load_day, std::vector<double> dates) {
  PhasageRun run = run_on(m, c, std::move(k));
  std::vector<PhaseEvent> events{E{E::Activate{{1}, {1}}}};
  // A Date before the load moves the clock to the loading day. The member is already active, so it
  // shrinks over that interval without load, and the tip still carries the shrinkage since day 28.
  if (load_day > 28.0) events.push_back(E{E::Date{load_day}});
  events.push_back(E{E::Charg{{kTipLoad}}});
  for (double d : dates) events.push_back(E{E::Date{d}});
  apply_all(run, events);
  return run.acc.u_full[6];
}

TEST(PhasageDate, LoadingAgeOfEachKernel) {
  const model::Model m = axial_member();
  const auto c = law();
  const double elastic = -kP * kL / (kEc * kAc);
  const double r = ratio(c);
  const CreepKernel one_shot{};
  const CreepKernel volterra{CreepKernel::Kind::Volterra, {}};
  for (const double t : {100.0, 10000.0}) {
    // Loaded on the activation day the kernels agree.
    const double a = tip_at(m, c, one_shot, 28.0, {t});
    EXPECT_NEAR(tip_at(m, c, volterra, 28.0, {t}), a, 1e-12 * std::abs(a)) << t;
    // Loaded at 60 d: one_shot keeps the activation age, volterra takes the loading day.
    const double one = elastic * (1.0 + r * (c.creep_coefficient(t, 28.0) - c.creep_coefficient(60.0, 28.0)));
    // The loading age is 60 here, while the one_shot value takes the tail of the curve that began
    // at 28. The two differ because the creep coefficient depends on the age at loading, not just
    // on the time elapsed.
    const double vol = elastic * (1.0 + r * c.creep_coefficient(t, 60.0));
    EXPECT_NEAR(tip_at(m, c, one_shot, 60.0, {t}), one + shrink_disp(c, t), 1e-12 * std::abs(one)) << t;
    EXPECT_NEAR(tip_at(m, c, volterra, 60.0, {t}), vol + shrink_disp(c, t), 1e-12 * std::abs(vol)) << t;
  }
}

// Each unit of the chain approaches its target exponentially, and exponential steps compose
// exactly. Under a constant force, four Dates must therefore give the same tip as one, to
// rounding.
TEST(PhasageDate, KelvinChainDatesSplitFreely) {
  const model::Model m = axial_member();
  const auto c = law();
  const CreepKernel kelvin{CreepKernel::Kind::KelvinChain, fitted(c)};
  const double one = tip_at(m, c, kelvin, 28.0, {1000.0});
  const double split = tip_at(m, c, kelvin, 28.0, {40.0, 100.0, 365.0, 1000.0});
  EXPECT_NEAR(split, one, 1e-12 * std::abs(one));
  const double elastic = -kP * kL / (kEc * kAc);
  // The expected value uses the chain's own compliance, not the law's creep coefficient: the chain
  // is a fit to the law, and the fit's error would swamp a tolerance of 1e-12.
  const double chain_phi = kelvin.chain->compliance(1000.0, 28.0);
  EXPECT_NEAR(one, elastic * (1.0 + ratio(c) * chain_phi) + shrink_disp(c, 1000.0), 1e-12 * std::abs(one));
}

// Checks the bank, which carries a fixed-size state per unit, against the explicit sum over all
// recorded force steps. Both must give the same creep for the same history.
TEST(PhasageDate, RateBankMatchesTheHereditarySum) {
  const auto c = law();
  const CreepKernel kelvin{CreepKernel::Kind::KelvinChain, fitted(c)};
  HereditaryState h = HereditaryState::create(1, kelvin.chain->taus.size());
  BarState bar;
  bar.bar = 7;
  bar.length = 4.0;
  bar.f_local = {-3e5, 1e4, 2e3, 0, -5e3, 8e3, 3e5, -1e4, -2e3, 0, 1e3, 3e4};
  // The first record stores the whole force as a step at day 28. Later records store the change
  // from what is already held.
  h.record_forces(std::span(&bar, 1), 28.0);
  h.rate_bank->advance(*kelvin.chain, h.bar_histories, 28.0, 60.0);
  // The step at day 60 is thus half the first one: the first component goes from -3e5 to -4.5e5, a
  // change of -1.5e5.
  for (double& f : bar.f_local) f *= 1.5;
  h.record_forces(std::span(&bar, 1), 60.0);
  ASSERT_EQ(h.bar_histories[0].size(), 2u);
  // The forces have not changed since day 60, so this record must add neither a step nor a day.
  h.record_forces(std::span(&bar, 1), 61.0);
  EXPECT_EQ(h.bar_histories[0].size(), 2u);
  EXPECT_EQ(h.days, (std::vector<double>{28.0, 60.0}));

  // The step bound read from the bank: sum over steps of dphi(a, b) |df| for a later interval.
  h.rate_bank->absorb(*kelvin.chain, h.bar_histories);
  // The bank stands at day 60 while the interval runs from 100 to 400, so the weights must also
  // account for the 40 days between.
  const auto w = HereditaryState::KelvinRateBank::unit_weights(*kelvin.chain, 60.0, 100.0, 400.0);
  const std::array<double, 12> spread = h.rate_bank->magnitude_creep(0, w);
  for (std::size_t k = 0; k < 12; ++k) {
    double want = 0.0;
    double size = 0.0;
    for (const auto& s : h.bar_histories[0]) {
      const double dphi = kernel_phi(kelvin, c, 400.0, s.applied_at) - kernel_phi(kelvin, c, 100.0, s.applied_at);
      // Absolute values keep steps of opposite sign from cancelling, which makes the sum a bound
      // on the creep rather than the creep itself.
      want += dphi * std::abs(s.delta_forces[k]);
      size += std::abs(s.delta_forces[k]);
    }
    // The added 1.0 keeps the tolerance above zero for the components that carry no force, such as
    // the fourth.
    EXPECT_NEAR(spread[k], want, 1e-12 * (want + 1.0)) << k;
    EXPECT_DOUBLE_EQ(h.rate_bank->magnitudes[0][k], size) << k;
  }
  const auto bank = h.rate_bank->advance(*kelvin.chain, h.bar_histories, 60.0, 400.0);
  const Rigidities rig{1.5e10, 2e9, 3e9};
  const double r = ratio(c);
  const auto load = hereditary_creep_load(bar, h.bar_histories[0], rig, kelvin, c, 60.0, 400.0, r, 0.0);
  ASSERT_TRUE(load.has_value());
  // The bank returns end forces already weighted by the creep increment. Put on a bar of the same
  // length, they must give the section strains that the hereditary sum gives at the start, middle
  // and end.
  BarState pseudo;
  pseudo.length = bar.length;
  pseudo.f_local = bank[0];
  const model::Strain4* got[3] = {&load->e0, &load->emid, &load->e1};
  for (int i = 0; i < 3; ++i) {
    const model::Strain4 want = section_strain_at(pseudo, rig, r, 1.0, 0.0, 0.5 * i);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR((*got[i])[k], want[k], 1e-12 * (std::abs(want[k]) + 1e-9)) << i << k;
  }
}

TEST(PhasageDate, ShrinkageOnlyAndTheMaterialFilter) {
  model::Model m = axial_member(/*second_bar=*/true);
  auto c = law();
  c.material = 1;
  PhasageRun run = run_on(m, c);
  // The Date equals the starting clock, so the interval is empty and no stamp may appear.
  apply_all(run, {E{E::Activate{{1, 2}, {1}}}, E{E::Date{28.0}}});
  EXPECT_TRUE(run.regime_stamps.empty());
  apply_all(run, {E{E::Date{200.0}}});
  // Bar 1 shortens freely; bar 2, of another material, neither shrinks nor creeps.
  EXPECT_NEAR(run.acc.u_full[6], shrink_disp(c, 200.0), 1e-18);
  // Node 3 moves exactly as far as node 2: bar 2 keeps its length and is carried along by bar 1's
  // shortening.
  EXPECT_NEAR(run.acc.u_full[12], shrink_disp(c, 200.0), 1e-18);
  for (const BarState& b : run.acc.bar_forces) {
    for (double f : b.f_local) EXPECT_NEAR(f, 0.0, 1e-6);
  }
  // A Date at the clock makes and stamps nothing.
  const auto stamps = run.regime_stamps.size();
  apply_all(run, {E{E::Date{200.0}}});
  EXPECT_EQ(run.regime_stamps.size(), stamps);

  // With nothing active the clock and the shrinkage still advance.
  PhasageRun idle = run_on(m, c);
  apply_all(idle, {E{E::Date{90.0}}});
  EXPECT_EQ(idle.date, 90.0);
  EXPECT_EQ(idle.shr_prev, c.shrinkage(90.0));
  EXPECT_TRUE(idle.regime_stamps.empty());
}

TEST(PhasageDate, ClockRefusals) {
  const model::Model m = axial_member();
  const auto c = law();
  PhasageRun run = run_on(m, c);
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double t;
    std::string text;
  } cases[] = {
      // NaN fails the order test too, but it is no date before the clock: it is named as no number.
      {std::numeric_limits<double>::quiet_NaN(),
       "phasage timeline date NaN is not finite (creep/shrinkage dates must be finite and non-decreasing)"},
      {-inf, "phasage timeline date -inf goes backward from the current clock 28 (creep/shrinkage "
             "dates must be non-decreasing)"},
      {27.5, "phasage timeline date 27.5 goes backward from the current clock 28 (creep/shrinkage "
             "dates must be non-decreasing)"},
      {inf, "phasage timeline date inf is not finite (creep/shrinkage dates must be finite and "
            "non-decreasing)"},
  };
  for (const auto& k : cases) {
    const auto r = apply_event(run, E{E::Date{k.t}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), k.text);
    // A refused date leaves the clock where it was, which is also what lets all the cases share
    // one run.
    EXPECT_EQ(run.date, 28.0);
  }
  // Day 30 would be a valid date on this clock, so the active cable is what causes the refusal.
  run.active_cables[4] = 2.0;
  const auto r = apply_event(run, E{E::Date{30.0}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            AnalysisError(AnalysisError::CableEventRejected{CableEventError{CableEventError::DateWithCables{30.0}}}).message());
}

// Under second_order the default kernel is refused, while the pair of kelvin_chain and
// second_order is left out because the next test runs it. No bar is active, so the refusal does
// not depend on there being anything to creep.
TEST(PhasageDate, NonlinearRegimesRefuseTheDate) {
  const model::Model m = axial_member();
  const auto c = law();
  const auto guard = [](std::string regime) {
    return AnalysisError(AnalysisError::RegimeGuard{RegimeError{RegimeError::EventUnderRegime{"Date", std::move(regime)}}}).message();
  };
  for (const auto& [kernel, regime, word] :
       {std::tuple{CreepKernel{}, AnalysisRegime::SecondOrder, "second_order"},
        std::tuple{CreepKernel{CreepKernel::Kind::KelvinChain, fitted(c)}, AnalysisRegime::Corotational, "corotational"},
        std::tuple{CreepKernel{}, AnalysisRegime::Corotational, "corotational"}}) {
    PhasageRun run = run_on(m, c, kernel);
    run.regime = regime;
    const auto r = apply_event(run, E{E::Date{30.0}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), guard(word));
    EXPECT_EQ(run.date, 28.0);
  }
}

TEST(PhasageDate, SecondOrderKelvinDateEqualsTheLinearOne) {
  // A member under an axial load and a lateral tip load: the rate-type arm's creep strains
  // equal the linear kernel's, and on a pure axial member the second-order increment adds
  // nothing to the axial shortening, so both tips agree to rounding.
  const model::Model m = axial_member();
  const auto c = law();
  const CreepKernel kelvin{CreepKernel::Kind::KelvinChain, fitted(c)};
  const auto timeline = [&](bool second_order, std::vector<double> dates) {
    PhasageRun run = run_on(m, c, kelvin);
    // The first Date is solved in the linear regime in every timeline, so the second-order steps
    // have to continue from a creep state built up under the other regime.
    apply_all(run, {E{E::Activate{{1}, {1}}}, E{E::Charg{{kTipLoad}}}, E{E::Date{60.0}}});
    if (second_order) apply_all(run, {E{E::SetRegime{AnalysisRegime::SecondOrder}}});
    for (double d : dates) apply_all(run, {E{E::Date{d}}});
    return run;
  };
  const PhasageRun linear = timeline(false, {1000.0});
  const PhasageRun nonlinear = timeline(true, {1000.0});
  const PhasageRun split = timeline(true, {100.0, 365.0, 1000.0});
  const double want = linear.acc.u_full[6];
  EXPECT_NEAR(nonlinear.acc.u_full[6], want, 1e-12 * std::abs(want));
  EXPECT_NEAR(split.acc.u_full[6], want, 1e-12 * std::abs(want));
  const double elastic = -kP * kL / (kEc * kAc);
  EXPECT_NEAR(want, elastic * (1.0 + ratio(c) * kelvin.chain->compliance(1000.0, 28.0)) + shrink_disp(c, 1000.0),
              1e-12 * std::abs(want));
  EXPECT_NEAR(nonlinear.acc.bar_forces[0].force_at(ForceComponent::N, 0.5), -kP, 1e-6);
  using Stamps = std::vector<std::pair<std::string, AnalysisRegime>>;
  // Changing the regime leaves no stamp of its own; it shows in the regime recorded with the next
  // Date.
  EXPECT_EQ(nonlinear.regime_stamps, (Stamps{{"charg", AnalysisRegime::Linear},
                                             {"date-creep", AnalysisRegime::Linear},
                                             {"date-creep", AnalysisRegime::SecondOrder}}));
  EXPECT_EQ(nonlinear.date, 1000.0);
  EXPECT_EQ(nonlinear.shr_prev, c.shrinkage(1000.0));
  EXPECT_FALSE(linear.ledger_invalidated_by.has_value());
  // Asserted, not expected, because the next check reads the value and that needs one to be
  // present.
  ASSERT_TRUE(nonlinear.ledger_invalidated_by.has_value());
  EXPECT_EQ(*nonlinear.ledger_invalidated_by,
            "Date creep solved under the second_order regime at date 1000 (ledger weighting is a "
            "superposition construct — linear-regime timelines only; the raw ledgers "
            "stay readable and their sum still reproduces the master state)");
}

/// A live loss-bearing tendon along the member's axis carrying `p0`, tensioned at 28 d.
LiveTendon axial_tendon(model::Id bar, double p0) {
  LiveTendon t;
  t.bar = bar;
  t.force = p0;
  t.t0 = 28.0;
  // A stress loss becomes a force loss through ap: 1e6 Pa over 1e-3 m2 takes 1000 N off the
  // tendon.
  t.losses.ep = 1.95e11;
  t.losses.ap = 1e-3;
  t.losses.relaxation = model::RelaxationClass::Class2;
  // Relaxation is reckoned from this stress, not from the force carried: kP over ap would be just
  // 1e8 Pa. The expected value in rho uses the same 1.4e9 over 1.86e9.
  t.losses.sigma_pi = 1.4e9;
  t.losses.fpk = 1.86e9;
  return t;
}

// Relaxation loss in Pa after `days` under tension. The power law runs on thousands of hours, so
// 72 days enter as 24 * 72 / 1000 = 1.728.
double rho(double days) {
  const double mu = 1.4e9 / 1.86e9;
  return 1.4e9 * 1.65 * std::exp(9.1 * mu) * std::pow(24.0 * days / 1000.0, 0.75 * (1.0 - mu)) * 1e-5;
}

TEST(PhasageDate, DeferredLossesOfALiveTendon) {
  model::Model m = axial_member(/*second_bar=*/true);
  auto c = law();
  c.material = 1;
  // Tensioned on the loading day, the tendon loses as much under volterra as under one_shot.
  for (const CreepKernel& kernel : {CreepKernel{}, CreepKernel{CreepKernel::Kind::Volterra, {}}}) {
    SCOPED_TRACE(kernel.word());
    PhasageRun run = run_on(m, c, kernel);
    // The tendon's own compression, applied as its anchor force at the far end of bar 1.
    apply_all(run, {E{E::Activate{{1, 2}, {1}}}, E{E::Charg{{model::Nodal{2, -kP, 0, 0}}}}});
    // The tendons are placed directly in the run, so no Prestress event applies their forces; the
    // concrete is compressed by the nodal load alone.
    run.live_tendons = {axial_tendon(1, kP), axial_tendon(2, kP), axial_tendon(2, kP)};
    run.live_tendons[2].manual_loss_credit = 1e9;
    apply_all(run, {E{E::Date{100.0}}});
    const double sigma_c = -kP / kAc;
    // The concrete stress is -1e5 / 0.5 = -2e5 Pa; its sign is turned so that compression gives a
    // positive loss. The tendon follows the concrete's creep strain, hence the ratio of the two
    // moduli.
    const double creep = c.creep_coefficient(100.0, 28.0) * 1.95e11 / (kEc / ratio(c)) * -sigma_c;
    const double shrink = 1.95e11 * (c.shrinkage(100.0) - c.shrinkage(28.0));
    // The tendon was tensioned at day 28, so at day 100 it has relaxed for 72 days.
    const double relax = 5.0 / 6.0 * rho(72.0);
    EXPECT_NEAR(run.live_tendons[0].force, kP - 1e-3 * (creep + shrink + relax), 1e-6);
    // Bar 2 is of another material: relaxation only.
    EXPECT_NEAR(run.live_tendons[1].force, kP - 1e-3 * relax, 1e-6);
    // The credit withholds the whole loss and shrinks by it.
    EXPECT_EQ(run.live_tendons[2].force, kP);
    EXPECT_NEAR(run.live_tendons[2].manual_loss_credit, 1e9 - 1e-3 * relax, 1e-3);
    // The loss step follows the creep step within a Date, so its stamp is the last one.
    EXPECT_EQ(run.regime_stamps.back().first, "date-losses");
    // The loss increment is booked in S(ΔP) alone.
    EXPECT_NEAR(run.ledger_dp.u_full[6], run.acc.u_full[6] - run.ledger_g.u_full[6], 1e-18);
    // Without this, the check above would also pass if no loss had been booked anywhere.
    EXPECT_NE(run.ledger_dp.u_full[6], 0.0);

    // A later Date relaxes from the previous clock on.
    const double before = run.live_tendons[1].force;
    apply_all(run, {E{E::Date{1000.0}}});
    // From day 100 to day 1000 the time under tension goes from 72 to 972 days, and the increment
    // is the difference of the two values. Using rho(900) would restart the relaxation, which is
    // fastest at the beginning, and overstate the loss.
    EXPECT_NEAR(run.live_tendons[1].force, before - 1e-3 * 5.0 / 6.0 * (rho(972.0) - rho(72.0)), 1e-6);
  }
}

TEST(PhasageDate, TendonOnADeactivatedBar) {
  model::Model m = axial_member(/*second_bar=*/true);
  const auto c = law();
  PhasageRun run = run_on(m, c);
  apply_all(run, {E{E::Activate{{1, 2}, {1}}}});
  run.live_tendons = {axial_tendon(2, kP)};
  // The tendon stays live on the bar being switched off; the conflict is reported by the next
  // Date, when losses would have to accrue.
  apply_all(run, {E{E::Deactivate{{2}, {}}}});
  const auto r = apply_event(run, E{E::Date{100.0}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "phasage Date(100) with a live prestress tendon on DEACTIVATED bar 2: deferred losses "
            "cannot accrue on an inactive bar (deactivating a tensioned tendon's bar across Date "
            "events is rejected)");
  // Refused in the loss step, after the creep increment was booked.
  ASSERT_FALSE(run.regime_stamps.empty());
  // The creep stamp remains although the event failed, so a caller cannot take the run to be as it
  // was before the Date.
  EXPECT_EQ(run.regime_stamps.back().first, "date-creep");
}

/// The middle reaction of two spans of length l under q, the middle support added on the
/// deflected beam at 28 d, after creep to 10000 d through `dates`.
double middle_reaction(const std::vector<double>& dates, double l, double q) {
  model::Model m = straight_beam(2.0 * l, 2);
  add_support(m, 1, {true, true, true, true, false, false});
  add_support(m, 2, kRoller);
  add_support(m, 3, kRoller);
  const auto c = c40();
  PhasageRun run = make_run(m, c);
  const model::Load w1 = model::BarUniform{model::LoadFrame::Global, 1, 0, 0, -q};
  const model::Load w2 = model::BarUniform{model::LoadFrame::Global, 2, 0, 0, -q};
  // Support 2 exists in the model but is activated after the load, so the beam first deflects as
  // one span of 2l. The new support starts without reaction, and whatever it carries later comes
  // from creep.
  std::vector<PhaseEvent> events{E{E::Activate{{1, 2}, {1, 3}}}, E{E::Charg{{w1, w2}}},
                                 E{E::Activate{{}, {2}}}};
  for (double d : dates) events.push_back(E{E::Date{d}});
  apply_all(run, events);
  const auto stamps = std::count_if(run.regime_stamps.begin(), run.regime_stamps.end(),
                                    [](const auto& s) { return s.first == "date-creep"; });
  EXPECT_EQ(static_cast<std::size_t>(stamps), dates.size());
  // Node 2's six reaction components start at index 6; the third is the vertical one.
  return run.acc.reactions[6 + 2];
}

TEST(PhasageDate, SupportAddedUnderLoadCollectsItsCreepShare) {
  const double l = 5.0;
  const double q = 2e4;
  const auto c = c40();
  // The reaction had the support been there from the start: 5 * 2e4 * 5 / 4 = 125 kN. Creep moves
  // the beam towards this value without reaching it.
  const double full = 5.0 * q * l / 4.0;
  const double expected = (1.0 - std::exp(-ratio(c) * c.creep_coefficient(10000.0, 28.0))) * full;
  std::vector<double> cut;
  // Geometric spacing, each date about 1.28 times the one before (28, 35.8, 45.7 and so on), puts
  // short steps early, where creep is fastest.
  for (int i = 1; i <= 24; ++i) cut.push_back(28.0 * std::pow(10000.0 / 28.0, i / 24.0));
  // The power may round to just beside 10000; both timelines must end on the same day.
  cut.back() = 10000.0;
  for (const auto& dates : {std::vector<double>{10000.0}, cut}) {
    const double r2 = middle_reaction(dates, l, q);
    EXPECT_GT(r2, 0.0);
    EXPECT_LT(r2, full);
    // The exponential formula is an approximation, so the tolerance is 4 % and not rounding. It
    // has to hold for one long step as well as for 24 short ones.
    EXPECT_NEAR(r2, expected, 0.04 * expected) << dates.size();
  }
}

TEST(PhasageDate, KernelsAreThreadCountInvariant) {
  const int n = 20000;
  model::Model m = straight_beam(n, n);
  for (int i = 0; i <= n; i += 10) add_support(m, i + 1, i == 0 ? kPinned : kRoller);
  std::vector<model::Id> bars(n);
  std::vector<model::Id> supports;
  for (int i = 0; i < n; ++i) bars[i] = i + 1;
  for (const model::Support& s : m.supports) supports.push_back(s.node);
  std::vector<model::Load> loads;
  // Loading every third bar under supports ten bars apart makes the forces differ from bar to bar,
  // so a mixed-up contribution would show.
  for (int i = 1; i <= n; i += 3) loads.push_back(model::BarUniform{model::LoadFrame::Global, i, 0, 0, -1e4});
  const auto c = c40();
  for (const CreepKernel& k : {CreepKernel{}, CreepKernel{CreepKernel::Kind::Volterra, {}},
                               CreepKernel{CreepKernel::Kind::KelvinChain, fitted(c)}}) {
    const auto run_once = [&] {
      PhasageRun run = run_on(m, c, k);
      apply_all(run, {E{E::Activate{bars, supports}}, E{E::Charg{loads}}, E{E::Date{28.01}}});
      return run.acc;
    };
    // The same run on one thread and on the default number, compared exactly: a floating-point sum
    // whose order depended on the thread count would differ in its last bits.
    const CaseState one = pool::with_threads(1, run_once);
    const CaseState all = run_once();
    EXPECT_EQ(one.u_full, all.u_full) << k.word();
    EXPECT_EQ(one.reactions, all.reactions) << k.word();
  }
}


TEST(PhasageDate, RateBankRampEqualsItsFineStaircase) {
  // A force change growing linearly over [60, 160] days, absorbed as one ramp, against the
  // same change added in 40000 equal parts at the middles of 40000 sub-steps; and the creep
  // a step would add, read without stepping, is the step's to the bit.
  const auto c = law();
  const CreepKernel kelvin{CreepKernel::Kind::KelvinChain, fitted(c)};
  const model::KelvinChain& chain = *kelvin.chain;
  const std::size_t units = chain.taus.size();
  const std::array<double, 12> df = {-3e5, 1e4, 2e3, 0, -5e3, 8e3, 3e5, -1e4, -2e3, 0, 1e3, 3e4};
  // Taken once, at the middle of the interval, and used by both banks, so that ageing within the
  // interval plays no part in the comparison.
  const std::vector<double> coeffs = chain.coeffs_at(110.0);
  // Both banks carry a load applied at 28 days.
  const std::vector<std::vector<HereditaryState::ForceStep>> held{{{{1e3, 2e3, 0, 0, 4e3, -5e3}, 28.0}}};
  HereditaryState ramp = HereditaryState::create(1, units);
  HereditaryState stairs = HereditaryState::create(1, units);
  for (HereditaryState* h : {&ramp, &stairs}) h->rate_bank->advance(chain, held, 28.0, 60.0);
  // The argument is a length of 100 days, not a date. The preview must come before the advance,
  // which moves the state it reads.
  const auto preview = ramp.rate_bank->creep_over(chain, 100.0);
  const auto stepped = ramp.rate_bank->advance(chain, held, 60.0, 160.0);
  EXPECT_EQ(preview, stepped);
  const auto fractions = HereditaryState::KelvinRateBank::ramp_fractions(chain, 100.0);
  // The advance has already carried the older load over the interval; this adds the creep of the
  // ramp alone, so the two parts sum to the whole.
  const std::array<double, 12> added = ramp.rate_bank->absorb_ramp(0, coeffs, fractions, df);
  EXPECT_EQ(added, HereditaryState::KelvinRateBank::ramp_creep(coeffs, fractions, df));

  const int n = 40000;
  std::array<double, 12> total{};
  for (int i = 0; i < n; ++i) {
    const double a = 60.0 + 100.0 * i / n;
    const double b = 60.0 + 100.0 * (i + 1) / n;
    // Each sub-step lasts 0.0025 days and is split in two so that the force part lands in its
    // middle. The held load is passed on every call but must count once.
    const auto first = stairs.rate_bank->advance(chain, held, a, 0.5 * (a + b));
    for (std::size_t k = 0; k < units; ++k) {
      // The part is added straight to the units' targets. After all n sub-steps each target has
      // risen by coeffs[k] * df[j], the same as under the ramp.
      for (std::size_t j = 0; j < 12; ++j) stairs.rate_bank->unit_targets[0][k][j] += coeffs[k] * df[j] / n;
    }
    const auto second = stairs.rate_bank->advance(chain, held, 0.5 * (a + b), b);
    for (std::size_t j = 0; j < 12; ++j) total[j] += first[0][j] + second[0][j];
  }
  for (std::size_t j = 0; j < 12; ++j) {
    const double want = total[j];
    EXPECT_NEAR(stepped[0][j] + added[j], want, 1e-6 * (std::abs(want) + 1e3)) << j;
    for (std::size_t k = 0; k < units; ++k) {
      // The units' final state is compared as well as the creep, since later steps start from it.
      EXPECT_NEAR(ramp.rate_bank->unit_strains[0][k][j], stairs.rate_bank->unit_strains[0][k][j],
                  1e-6 * (std::abs(stairs.rate_bank->unit_strains[0][k][j]) + 1e3));
      // The targets are plain sums without any time discretisation, so just the rounding of 40000
      // additions separates them and the tolerance can be tighter.
      EXPECT_NEAR(ramp.rate_bank->unit_targets[0][k][j], stairs.rate_bank->unit_targets[0][k][j],
                  1e-9 * (std::abs(stairs.rate_bank->unit_targets[0][k][j]) + 1.0));
    }
  }
}

}  // namespace
}  // namespace ksn::analysis
