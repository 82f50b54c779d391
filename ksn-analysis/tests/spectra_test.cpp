// Response spectra against the code formulas, the response-spectrum analysis on a one-DOF
// oscillator and on hand-made modal results, and the modal combinations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame_fixture.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/analysis/response_spectrum.hpp"
#include "ksn/analysis/spectrum.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::nan("");

Spectrum elastic(double ag, double s, double tb, double tc, double td, double eta) {
  return Spectrum{Spectrum::Ec8Elastic{ag, s, tb, tc, td, eta}};
}

Spectrum ps92(const char* site, double ag, double q, bool design) {
  const Ps92Site p = *ps92_site_parameters(site);
  return Spectrum{Spectrum::Ps92{design, ag, p.tb, p.tc, p.td, p.ra, p.rm, q}};
}

TEST(Spectrum, CodeFormulas) {
  struct Case {
    Spectrum spectrum;
    double t;
    double sa;
  };
  const Spectrum ec8 = elastic(3, 1.2, 0.15, 0.5, 2, 1);
  const Spectrum design{Spectrum::Ec8Design{1, 1, 0.15, 0.5, 2, 1.5, 0.2}};
  const std::vector<Case> cases = {
      {ec8, 0.1, 7.2},        {ec8, 0.3, 9.0},           {ec8, 1.0, 4.5},           {ec8, 3.0, 1.0},
      {ec8, -1.0, 3.6},       {ec8, kNan, 3.6},          {ec8, kInf, 0.0},          {design, 100.0, 0.2},
      {design, kInf, 0.2},    {design, 0.0, 2.0 / 3.0},  {ps92("S2", 1, 1, false), 0.0, 0.9},
      {ps92("S2", 1, 1, false), 0.3, 2.25},              {ps92("S2", 1, 1, false), 0.6, 2.25},
      {ps92("S2", 1, 1, false), 1.2, 1.125},             {ps92("S2", 1, 2, true), 0.0, 1.125},
      {ps92("S2", 1, 2, true), 0.3, 2.25},               {ps92("S2", 1, 2, true), kInf, 0.0},
      {ps92("S1", 2, 5, false), kInf, 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(spectral_acceleration(c.spectrum, c.t), c.sa, 1e-15 * (1 + c.sa)) << c.t;
  // The design tail decays with the exponents 2/3 and 5/3.
  const double tail = spectral_acceleration(ps92("S2", 1, 2, true), 5.0);
  EXPECT_DOUBLE_EQ(tail, 2.25 * std::pow(0.6 / 3.85, 2.0 / 3.0) * std::pow(3.85 / 5.0, 5.0 / 3.0));
  // q only floors the rising branch of the design variant; the elastic one ignores it.
  EXPECT_EQ(spectral_acceleration(ps92("S0", 1, 1.5, false), 0.1), spectral_acceleration(ps92("S0", 1, 9, false), 0.1));
  // TB = 0 at T = 0: 0/0, except through the design maximum that skips it.
  EXPECT_TRUE(std::isnan(spectral_acceleration(elastic(1, 1, 0, 0.5, 2, 1), 0.0)));
  const Spectrum tb0{Spectrum::Ps92{true, 1.0, 0.0, 0.6, 3.85, 0.9, 2.25, 2.0}};
  EXPECT_EQ(spectral_acceleration(tb0, 0.0), 1.125);
}

TEST(Spectrum, Tables) {
  const auto table = [](std::vector<std::pair<double, double>> p) { return Spectrum{Spectrum::Table{std::move(p)}}; };
  EXPECT_EQ(spectral_acceleration(table({}), 1.0), 0.0);
  const Spectrum t = table({{0.0, 1.0}, {1.0, 3.0}});
  EXPECT_EQ(spectral_acceleration(t, 0.5), 2.0);
  EXPECT_EQ(spectral_acceleration(t, -1.0), 1.0);
  EXPECT_EQ(spectral_acceleration(t, 7.0), 3.0);
  EXPECT_EQ(spectral_acceleration(t, kNan), 3.0);
  EXPECT_EQ(spectral_acceleration(t, kInf), 3.0);
  EXPECT_EQ(spectral_acceleration(table({{0.5, 4.0}}), 9.0), 4.0);
  // An earlier bracketing pair serves a repeated period; a zero-width pair yields its left value.
  EXPECT_EQ(spectral_acceleration(table({{0.0, 1.0}, {0.5, 2.0}, {0.5, 6.0}, {1.0, 8.0}}), 0.5), 2.0);
  EXPECT_EQ(spectral_acceleration(table({{0.0, 1.0}, {kNan, 2.0}, {0.5, 6.0}, {0.5, 7.0}, {1.0, 8.0}}), 0.5), 6.0);
  // Not ascending: the first bracketing pair in list order, the last value when none brackets.
  EXPECT_EQ(spectral_acceleration(table({{0.0, 1.0}, {1.0, 5.0}, {0.5, 6.0}, {2.0, 9.0}}), 1.5), 8.0);
  EXPECT_EQ(spectral_acceleration(table({{0.0, 1.0}, {kNan, 5.0}, {3.0, 9.0}}), 1.0), 9.0);
}

TEST(Spectrum, Ps92Sites) {
  for (const char* ok : {"S0", "s0", " s1 ", "S3\n", "\u00a0S2\u3000"}) EXPECT_TRUE(ps92_site_parameters(ok)) << ok;
  for (const char* bad : {"S4", "S 1", "S01", "", " ", "X1"}) EXPECT_FALSE(ps92_site_parameters(bad)) << bad;
  EXPECT_EQ(ps92_site_parameters("s3")->td, 4.44);
}

TEST(ResponseSpectrum, OneDegreeOfFreedom) {
  const ModalResult modes = modal_analysis(oscillator(), {}).value();
  ASSERT_NEAR(modes.modes[0].period, 0.4, 1e-12);
  const Spectrum ec8 = elastic(3, 1.2, 0.15, 0.5, 2, 1);
  const ResponseSpectrumResult srss = response_spectrum(modes, 0, ec8, 0.05, CombinationRule::Srss).value();
  EXPECT_NEAR(srss.base_shear, 9000.0, 1e-9);
  EXPECT_NEAR(srss.displacements[6], 0.036475626111241596, 1e-15);
  EXPECT_EQ(srss.displacements[0], 0.0);
  const ResponseSpectrumResult cqc = response_spectrum(modes, 0, ec8, 0.05, CombinationRule::Cqc).value();
  EXPECT_EQ(cqc.base_shear, srss.base_shear);
  EXPECT_EQ(cqc.displacements, srss.displacements);
  EXPECT_EQ(response_spectrum(ModalResult{}, 0, ec8, 0.05, CombinationRule::Cqc)->base_shear, 0.0);
}

/// Hand-made modes: omegas, participations (2, 3, ... unless given), effective masses and their
/// ratios to the X total, two-entry shapes.
ModalResult modes_of(std::vector<double> omegas, std::vector<double> participations = {}) {
  ModalResult r;
  for (std::size_t i = 0; i < omegas.size(); ++i) {
    ModalMode m;
    m.omega = omegas[i];
    m.period = m.omega > 1e-12 ? kTwoPi / m.omega : kInf;
    m.participation[0] = i < participations.size() ? participations[i] : 2.0 + static_cast<double>(i);
    m.effective_mass[0] = m.participation[0] * m.participation[0];
    m.shape = {0.1 * static_cast<double>(i + 1), -0.3};
    r.total_mass[0] += m.effective_mass[0];
    r.modes.push_back(m);
  }
  for (ModalMode& m : r.modes) m.mass_ratio[0] = m.effective_mass[0] / r.total_mass[0];
  return r;
}

TEST(ResponseSpectrum, Combinations) {
  const Spectrum flat{Spectrum::Table{{{0.0, 2.0}}}};
  // Equal frequencies under CQC add up.
  const ModalResult twins = modes_of({10.0, 10.0});
  const auto cqc = response_spectrum(twins, 0, flat, 0.05, CombinationRule::Cqc).value();
  EXPECT_NEAR(cqc.base_shear, std::abs(cqc.modal_base_shears[0] + cqc.modal_base_shears[1]), 1e-12);
  // With xi = 0 distinct frequencies are uncorrelated.
  const ModalResult apart = modes_of({5.0, 11.0, 30.0});
  const auto s = response_spectrum(apart, 0, flat, 0.05, CombinationRule::Srss).value();
  const auto c0 = response_spectrum(apart, 0, flat, 0.0, CombinationRule::Cqc).value();
  EXPECT_DOUBLE_EQ(c0.base_shear, s.base_shear);
  for (std::size_t k = 0; k < 2; ++k) EXPECT_DOUBLE_EQ(c0.displacements[k], s.displacements[k]);
  // Modal damping with SRSS ignores the ratios.
  const std::vector<double> xis = {0.02, 0.3, -1.0};
  const auto sm = response_spectrum_modal_damping(apart, 0, flat, xis, CombinationRule::Srss).value();
  EXPECT_EQ(sm.base_shear, s.base_shear);
  EXPECT_EQ(sm.displacements, s.displacements);
  EXPECT_THROW(response_spectrum_modal_damping(apart, 0, flat, std::vector<double>{0.1}, CombinationRule::Cqc),
               std::logic_error);
  // A rigid mode that carries no mass in the direction contributes nothing whatever the
  // spectrum gives at its period.
  const ModalResult rigid = modes_of({0.0, 8.0}, {0.0, 3.0});
  const auto rr = response_spectrum(rigid, 0, flat, 0.05, CombinationRule::Cqc).value();
  EXPECT_EQ(rr.modal_base_shears[0], 0.0);
  EXPECT_EQ(rr.modal_displacements[0], (std::vector<double>{0.0, -0.0}));
  EXPECT_DOUBLE_EQ(rr.base_shear, std::abs(rr.modal_base_shears[1]));
}

// Without a named rule, CQC as soon as two modes carrying mass in the direction lie closer than
// T_j <= 0.9 T_i; modes without mass and rigid modes do not count.
TEST(ResponseSpectrum, DefaultRuleFollowsTheSeparationOfTheModesCarryingMass) {
  const struct {
    std::vector<double> omegas;
    std::vector<double> participations;
    CombinationRule rule;
  } cases[] = {
      {{10.0}, {}, CombinationRule::Srss},
      {{10.0, 10.0}, {}, CombinationRule::Cqc},
      {{10.0, 10.0}, {3.0, 0.0}, CombinationRule::Srss},
      {{10.0, 10.0}, {3.0, 9e-5}, CombinationRule::Srss},  // a mass ratio of 9e-10, under the threshold
      {{10.0, 10.0}, {3.0, 2e-4}, CombinationRule::Cqc},
      {{10.0, 11.0}, {}, CombinationRule::Cqc},   // T_2 / T_1 = 0.909
      {{10.0, 11.2}, {}, CombinationRule::Srss},  // 0.893
      {{10.0, 10.5, 30.0}, {2.0, 0.0, 3.0}, CombinationRule::Srss},
      {{10.0, 20.0, 21.0}, {2.0, 3.0, 1.0}, CombinationRule::Cqc},
      {{0.0, 10.0, 30.0}, {0.0, 2.0, 3.0}, CombinationRule::Srss},
  };
  for (const auto& c : cases) {
    const ModalResult modes = modes_of(c.omegas, c.participations);
    EXPECT_EQ(default_combination_rule(modes, 0), c.rule) << c.omegas.size() << " " << c.omegas.back();
    // No mode carries Y mass: SRSS.
    EXPECT_EQ(default_combination_rule(modes, 1), CombinationRule::Srss);
  }
  const Spectrum flat{Spectrum::Table{{{0.0, 2.0}}}};
  EXPECT_EQ(response_spectrum(modes_of({10.0, 10.0}), 0, flat, 0.05, CombinationRule::Cqc)->rule, CombinationRule::Cqc);
  EXPECT_EQ(response_spectrum(modes_of({10.0, 10.0}), 0, flat, 0.05, CombinationRule::Srss)->rule,
            CombinationRule::Srss);
}

// A rigid mode (omega up to omega_max sqrt(n eps)) that carries mass in the direction is refused,
// naming the direction and the motion; one that carries none is combined as before.
TEST(ResponseSpectrum, RigidModesCarryingMassAreRefused) {
  const Spectrum flat{Spectrum::Table{{{0.0, 2.0}}}};
  const double bound = 30.0 * std::sqrt(3 * std::numeric_limits<double>::epsilon());
  EXPECT_EQ(rigid_frequency_bound(modes_of({0.0, 10.0, 30.0})), bound);
  EXPECT_EQ(rigid_frequency_bound(modes_of({0.0, 1e-3})), 1e-9);
  ModalResult modes = modes_of({0.9 * bound, 10.0, 30.0}, {4.0, 2.0, 1.0});
  modes.modes[0].mass_ratio[1] = 0.5;
  for (CombinationRule rule : {CombinationRule::Srss, CombinationRule::Cqc}) {
    const auto r = response_spectrum(modes, 0, flat, 0.05, rule);
    ASSERT_FALSE(r.has_value());
    const auto& e = std::get<RigidBodyMode>(r.error().value);
    EXPECT_EQ(e.mode, 0u);
    EXPECT_EQ(e.direction, 0u);
    EXPECT_EQ(r.error().message(),
              text::format("response spectrum in X: mode 0 has zero frequency (ω = {} rad/s, within the eigen "
                           "solution's rounding bound {} rad/s) and carries 76.19 % of the X mass: the structure is "
                           "free to move as a rigid body (translation along X: 76.19 % of the X mass, translation "
                           "along Y: 50.00 % of the Y mass); add the support or spring that restrains it (its "
                           "spectral response would read as zero)",
                           0.9 * bound, bound));
  }
  // Just above the bound the mode is an ordinary one.
  EXPECT_TRUE(response_spectrum(modes_of({1.1 * bound, 10.0, 30.0}), 0, flat, 0.05, CombinationRule::Srss));
}

// A spectrum whose value at a mode's period is NaN or infinite (non-finite parameters) is
// refused, naming the first such mode and its period, instead of combining to a clamped 0.
TEST(ResponseSpectrum, NonFiniteSpectralValuesAreRefused) {
  const ModalResult modes = modes_of({5.0, 11.0});
  const double period_0 = modes.modes[0].period;
  const struct {
    Spectrum spectrum;
    double value;
  } cases[] = {
      {elastic(3, 1.2, 0.15, 0.5, 2, kNan), kNan},
      {elastic(3, 1.2, 0.15, 0.5, 2, kInf), kInf},
      {Spectrum{Spectrum::Table{{{0.0, -kInf}}}}, -kInf},
  };
  for (const auto& c : cases) {
    for (CombinationRule rule : {CombinationRule::Srss, CombinationRule::Cqc}) {
      const auto equal = response_spectrum(modes, 0, c.spectrum, 0.05, rule);
      const auto per_mode = response_spectrum_modal_damping(modes, 0, c.spectrum, std::vector<double>{0.05, 0.05}, rule);
      for (const auto* r : {&equal, &per_mode}) {
        ASSERT_FALSE(r->has_value());
        const auto& e = std::get<NonFiniteSpectralValue>(r->error().value);
        EXPECT_EQ(e.mode, 0u);
        EXPECT_EQ(e.period, period_0);
        EXPECT_EQ(r->error().message(),
                  ksn::text::format("response spectrum: the spectral acceleration of mode 0 (period {} s) is {}, not a "
                                    "finite value (check the spectrum's parameters)",
                                    period_0, c.value));
      }
    }
  }
}

TEST(CqcCorrelation, UnequalDampingFollowsDerKiureghian) {
  const std::vector<double> w = {10.0, 12.0};
  const std::vector<double> xi = {0.02, 0.10};
  const std::vector<double> rho = cqc_correlation_modal_damping(w, xi);
  EXPECT_EQ(rho[0], 1.0);
  EXPECT_EQ(rho[3], 1.0);
  EXPECT_NEAR(rho[1], 0.23775957752922014, 1e-15);
  EXPECT_NEAR(rho[2], 0.23775957752922014, 1e-15);
  // Equal ratios reduce to the equal-damping coefficients.
  const std::vector<double> w3 = {3.0, 3.3, 9.0};
  const std::vector<double> same = {0.05, 0.05, 0.05};
  const std::vector<double> a = cqc_correlation_modal_damping(w3, same);
  const std::vector<double> b = cqc_correlation(w3, 0.05);
  for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(a[k], b[k], 1e-15);
  const std::vector<double> zero = {0.0, 5.0};
  EXPECT_EQ(cqc_correlation(zero, 0.05), (std::vector<double>{1, 0, 0, 1}));
}

TEST(Combinations, StandAloneRules) {
  EXPECT_EQ(srss(std::vector<double>{3, 4}), 5.0);
  EXPECT_EQ(srss(std::vector<double>{}), 0.0);
  EXPECT_EQ(cqc_combination(std::vector<double>{-3}, std::vector<double>{7}, 0.05), 3.0);
  EXPECT_EQ(cqc_combination(std::vector<double>{}, std::vector<double>{}, 0.05), 0.0);
  EXPECT_EQ(combine_ten_percent(std::vector<double>{3, 4}, std::vector<double>{10, 10.5}), 7.0);
  EXPECT_EQ(combine_ten_percent(std::vector<double>{3, 4}, std::vector<double>{10, 11.5}), 5.0);
  EXPECT_EQ(combine_ten_percent(std::vector<double>{3, 4}, std::vector<double>{kNan, 10}), 7.0);
  EXPECT_EQ(combine_ten_percent(std::vector<double>{3, 4}, std::vector<double>{0, 0}), 5.0);
  EXPECT_DOUBLE_EQ(combine_directional_30pct(std::vector<double>{1, 2, 3}), 3.9);
  EXPECT_EQ(combine_directional_30pct(std::vector<double>{5}), 5.0);
  EXPECT_EQ(combine_directional_30pct(std::vector<double>{1, kNan}), 0.0);
  const std::vector<double> v = {3, 4, 12};
  const std::vector<double> w = {2, 5, 9};
  const std::vector<double> x = {0.05, 0.05, 0.05};
  EXPECT_EQ(double_sum_combination(v, w, x, 0.0), 13.0);
  EXPECT_EQ(double_sum_combination(v, std::vector<double>{2, 2, 9}, x, -1.0), std::sqrt(49.0 + 144.0));
  EXPECT_GT(double_sum_combination(v, w, x, 10.0), 13.0);
  EXPECT_EQ(double_sum_combination(v, std::vector<double>{-1, 5, 9}, x, 10.0),
            double_sum_combination(v, std::vector<double>{-2, 5, 9}, x, 10.0));
  EXPECT_THROW(double_sum_combination(v, w, std::vector<double>{0.05}, 1.0), std::logic_error);
}

}  // namespace
}  // namespace ksn::analysis
