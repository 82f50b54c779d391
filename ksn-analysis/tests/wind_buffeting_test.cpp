// Spectral buffeting response: a one-mode deck against the background-plus-resonant
// estimate, the statistics and their consistency, the mean response, aerodynamic damping,
// the refusals in order, thread independence and the up-front size refusal.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "wind_fixture.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/analysis/wind_loadcase.hpp"
#include "ksn/analysis/wind_spectral_response.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {
namespace {

using testing::add_bar;
using testing::add_node;


// Runs spectral_buffeting on small decks whose answer can be worked out by hand, and compares the
// numbers, the exact refusal texts and the allocation failures. The builders give one shared
// setting: wind along +Y on a 2 m wide section with drag 1.5 and a lift slope chosen by the test.
// The modes are computed from a model and passed in beside it, so the two must match in size. Six
// DOFs per node put uy and uz of node 2 at indices 7 and 8.
AeroSection section(double cl_slope = 0.0) { return {2.0, {{0.0, 1.5, 0.0, 0.0, 0.0, cl_slope, 0.0}}}; }

WindField wind(double cl_slope = 0.0) {
  WindField w{WindProfile{PowerProfile{30.0, 10.0, 0.0}}};
  w.direction = {0.0, 1.0, 0.0};
  w.default_aero = section(cl_slope);
  return w;
}

// The u intensity gives sigma_u = 0.1 * 30 = 3 m/s. The grid covers three decades from 0.01 to 10
// Hz, so a test that integrates the narrow resonance peak against a formula needs many points,
// while one that compares runs or texts can take few.
TurbulenceField turbulence(std::uint64_t n_points = 8000) {
  TurbulenceField f;
  f.i_u = {ConstantTurbulence{0.1}};
  f.i_w = {ConstantTurbulence{0.05}};
  f.length_scales = {{{100.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {50.0, 0.0, 0.0}}};
  f.spectrum = SpectrumModel::VonKarman;
  f.c_y = 10.0;
  f.c_z = 10.0;
  f.grid = {0.01, 10.0, n_points};
  return f;
}

ModalResult modes_of(const model::Model& m) { return *modal_analysis(m, {}); }

template <class T>
std::string error_text(const std::expected<T, WindError>& r) {
  return r ? std::string("(success)") : r.error().message();
}

TEST(SpectralBuffeting, OneModeMatchesBackgroundPlusResonant) {
  const model::Model m = testing::one_dof_deck(1);
  const ModalResult modes = modes_of(m);
  ASSERT_EQ(modes.modes.size(), 1u);
  const double zeta = 0.01;
  const TurbulenceField tf = turbulence();
  const auto r = spectral_buffeting(m, modes.modes, tf, wind(), zeta, 600.0, false);
  ASSERT_TRUE(r) << r.error().message();

  // Independent S_Q(n): one station at mid-span with projection l phi / 2 on the drag.
  const double omega = modes.modes[0].omega;
  const double phi = modes.modes[0].shape[6 + 1];
  // Node 2 takes half of the uniform bar load, 20 * 0.5 = 10 m of it; the other half goes to the
  // clamped node 1 and does no work.
  const double proj = 20.0 * phi * 0.5;
  const double e = 0.5 * 1.225 * 30.0 * 30.0 * 2.0;
  // Drag goes with the square of the speed, so its slope is 2 / U times the force: e = 1102.5 N/m,
  // and 1.5 * 2 * 1102.5 / 30 = 110.25 N/m per m/s of gust.
  const double b_du = 1.5 * 2.0 * e / 30.0;
  const auto s_q = [&](double n) {
    const double su = *turbulence_auto_spectrum(SpectrumModel::VonKarman, VelocityComponent::U, n, 30.0, 3.0, 100.0);
    return proj * proj * b_du * b_du * su;
  };
  const std::vector<double>& f = r->frequencies;
  double background = 0.0;
  // The grid is spaced by equal ratios, so each interval needs its own width.
  for (std::size_t k = 1; k < f.size(); ++k) background += (f[k] - f[k - 1]) * 0.5 * (s_q(f[k]) + s_q(f[k - 1]));
  // Away from resonance the mode follows the load with stiffness omega^2, which gives 1 / omega^4;
  // the peak adds the integral of |H|^2 over n, 1 / (8 zeta omega^3). Both terms assume a mode of
  // unit modal mass, and phi^2 turns the modal variance into that of uy.
  const double estimate =
      phi * phi * (background / std::pow(omega, 4) + s_q(omega / kTwoPi) / (8.0 * zeta * std::pow(omega, 3)));
  const std::size_t uy = 6 + 1;
  const double sigma2 = r->rms[uy] * r->rms[uy];
  EXPECT_NEAR(sigma2 / estimate, 1.0, 0.05);

  // The trapezoid integral of every DOF's PSD is its variance.
  const std::vector<double> w = trapezoid_weights(f);
  for (std::size_t i = 0; i < 12; ++i) {
    double integral = 0.0;
    for (std::size_t k = 0; k < f.size(); ++k) integral += w[k] * r->psd[k * 12 + i];
    // The tolerance is scaled by the variance of uy, because held DOFs have variance 0 and a
    // relative one would vanish there.
    EXPECT_NEAR(integral, r->rms[i] * r->rms[i], 1e-12 * sigma2) << i;
  }
  // A single lightly damped mode crosses zero near its own frequency.
  EXPECT_NEAR(r->upcrossing_rate[uy], omega / kTwoPi, 0.1 * omega / kTwoPi);
  EXPECT_EQ(r->peak_factor[uy], gust_peak_factor(r->upcrossing_rate[uy], 600.0));
  EXPECT_EQ(r->peak[uy], r->rms[uy] * r->peak_factor[uy]);
  EXPECT_EQ(r->max[uy], r->mean[uy] + r->peak[uy]);
  EXPECT_EQ(r->min[uy], r->mean[uy] - r->peak[uy]);
  // Held DOFs have nothing.
  for (std::size_t i : {0u, 2u, 5u, 6u, 8u, 11u}) {
    EXPECT_EQ(r->rms[i], 0.0);
    EXPECT_EQ(r->peak_factor[i], 0.0);
    EXPECT_EQ(r->max[i], r->mean[i]);
  }

  // The mean is the static solve of the mean-wind load case.
  model::Model copy = m.without_loads();
  // With the model's own loads dropped, the wind case sits at index 0, which node_disp reads
  // below. Exact equality needs the response to take its mean by the same route.
  copy.load_cases.push_back(*wind_loadcase(m, wind()));
  const Results solved = *solve_static(copy);
  EXPECT_EQ(r->mean[uy], *solved.node_disp(0, 2, 1));
  EXPECT_GT(r->mean[uy], 0.0);

  EXPECT_EQ(*response_psd_at(*r, 2, 1), (std::vector<double>{[&] {
              std::vector<double> col;
              for (std::size_t k = 0; k < f.size(); ++k) col.push_back(r->psd[k * 12 + uy]);
              return col;
            }()}));
  EXPECT_FALSE(response_psd_at(*r, 2, 6));
  EXPECT_FALSE(response_psd_at(*r, 99, 0));
}

TEST(SpectralBuffeting, PeakFactorAndShortGustPeriod) {
  // 0.5 * 600 = 300 crossings give c = sqrt(2 ln 300) = 3.3775, and c + 0.5772 / c = 3.5484.
  EXPECT_EQ(gust_peak_factor(0.5, 600.0), 3.5484085209308027);
  // One expected crossing makes ln 1 = 0, where the formula would divide by zero, so the factor is
  // 0.
  EXPECT_EQ(gust_peak_factor(0.5, 2.0), 0.0);
  const model::Model m = testing::one_dof_deck(1);
  const auto r = spectral_buffeting(m, modes_of(m).modes, turbulence(200), wind(), 0.02, 0.5, false);
  ASSERT_TRUE(r);
  EXPECT_GT(r->rms[7], 0.0);
  EXPECT_EQ(r->peak_factor[7], 0.0);
  EXPECT_EQ(r->max, r->mean);
  EXPECT_EQ(r->min, r->mean);
}

TEST(SpectralBuffeting, AerodynamicDamping) {
  const model::Model m = testing::one_dof_deck(2);
  const ModalResult modes = modes_of(m);
  const TurbulenceField tf = turbulence(300);
  const auto plain = spectral_buffeting(m, modes.modes, tf, wind(), 0.01, 600.0, false);
  const auto zero_slopes = spectral_buffeting(m, modes.modes, tf, wind(), 0.01, 600.0, true);
  ASSERT_TRUE(plain && zero_slopes);
  EXPECT_EQ(plain->psd, zero_slopes->psd);
  EXPECT_EQ(plain->rms, zero_slopes->rms);

  // A positive lift slope damps the heaving mode, a large negative one undamps it.
  const auto damped = spectral_buffeting(m, modes.modes, tf, wind(5.0), 0.01, 600.0, true);
  ASSERT_TRUE(damped);
  // Both runs use slope 5, so the damping switch is their sole difference and the drop in rms
  // comes from it.
  EXPECT_LT(damped->rms[8], spectral_buffeting(m, modes.modes, tf, wind(5.0), 0.01, 600.0, false)->rms[8]);
  const auto unstable = spectral_buffeting(m, modes.modes, tf, wind(-50.0), 0.01, 600.0, true);
  EXPECT_EQ(error_text(unstable).rfind("wind: quasi-steady aerodynamic damping drove mode 0's total damping ratio to -",
                                       0),
            0u)
      << error_text(unstable);
  EXPECT_TRUE(spectral_buffeting(m, modes.modes, tf, wind(-50.0), 0.01, 600.0, false));

  // The closed form of the quasi-steady lift damping: rho U b l C_L' a_L^2 / (4 omega), the
  // bar's two strips lifting by a_L.
  const SpectralStation st{{{0.0, 0.4, 0.0}},
                           {{{0, 0, 10}, 30.0, 3, 1, 100, 50}, {1.5, 0, 0, 0, 5.0, 0}, 2.0, 1.225},
                           20.0,
                           1.0,
                           {{0.0, 0.4 / 20.0, 0.0, 0.0, 0.4 / 20.0, 0.0}}};
  const double a_l = 0.4 / 20.0;
  // With a_l = 0.02 and omega = 3 this is 1.225 * 30 * 2 * 20 * 5 * 0.0004 / 12 = 0.245.
  EXPECT_NEAR(aerodynamic_damping_ratios(std::vector{st}, std::vector{3.0, 0.0})[0],
              1.225 * 30.0 * 2.0 * 20.0 * 5.0 * a_l * a_l / 12.0, 1e-15);
  EXPECT_EQ(aerodynamic_damping_ratios(std::vector{st}, std::vector{3.0, 0.0})[1], 0.0);
}

// The quasi-steady damping of a simply supported 100 m beam's first heave, its lift slope -1,
// read from the refusal that names the total ratio: rho U b C_L' / (4 omega m) for the continuous
// beam. The bar's two strips read the heave through its cubic shapes, so the ratio converges as
// the fourth power of the bar length (2.1e-5 in 10 bars); the mean of each bar's end heaves
// read it 2.4 % low in 10 bars, converging as the square.
double heave_damping_error(int n_bars) {
  model::Model m = testing::empty_frame();
  auto& props = std::get<model::Constant>(m.sections[0].kind).props;
  // An area of 1 makes the mass per metre equal to kRho, which the closed form below relies on.
  props.sx = 1.0;
  // A small bending stiffness keeps omega low. The aerodynamic ratio grows as 1 / omega and has to
  // outweigh zeta = 0.01, or no refusal appears to read it from.
  props.iy = 1e-6;
  for (int i = 0; i <= n_bars; ++i) add_node(m, i + 1, 100.0 * i / n_bars, 0.0, 10.0);
  for (int i = 1; i <= n_bars; ++i) add_bar(m, i, i, i + 1);
  for (int i = 0; i <= n_bars; ++i) {
    const bool end = i == 0 || i == n_bars;
    // Each node holds ux, uy, rx and rz, and the two ends hold uz as well; ry stays free, so the
    // beam bends in the vertical plane and mode 0 is its first heave.
    testing::add_support(m, i + 1, {true, true, end, true, false, true});
  }
  const ModalResult modes = modes_of(m);
  const double zeta = 0.01;
  const std::string text = error_text(spectral_buffeting(m, modes.modes, turbulence(300), wind(-1.0), zeta, 600.0, true));
  const std::string head = "wind: quasi-steady aerodynamic damping drove mode 0's total damping ratio to ";
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  double total = 0.0;
  // Parsing starts right after the fixed text and stops at the blank behind the number. The error
  // for 40 bars is near 8e-8, so the message must print enough digits to show it.
  std::from_chars(text.data() + head.size(), text.data() + text.size(), total);
  // This uses the model's own omega and not the one of beam theory, so the mesh's frequency error
  // drops out and the damping error remains.
  const double closed = 1.225 * 30.0 * 2.0 * -1.0 / (4.0 * modes.modes[0].omega * testing::kRho);
  return (total - zeta) / closed - 1.0;
}

TEST(SpectralBuffeting, AerodynamicDampingConvergesAsTheFourthPowerOfTheBarLength) {
  // Halving the bar length divides the error by 2^4 = 16, giving about 2.1e-5, 1.3e-6 and 8.2e-8.
  const double errors[3] = {heave_damping_error(10), heave_damping_error(20), heave_damping_error(40)};
  EXPECT_NEAR(errors[0], 2.1e-5, 0.1e-5);
  EXPECT_NEAR(errors[0] / errors[1], 16.0, 0.3);
  EXPECT_NEAR(errors[1] / errors[2], 16.0, 0.3);
}

// The early cases carry later faults too, so the text shows which check runs first: the first one
// combines a negative density, a negative C_y, zeta 0, a negative period and an empty basis.
TEST(SpectralBuffeting, RefusalsInOrder) {
  const model::Model m = testing::one_dof_deck(1);
  const ModalResult modes = modes_of(m);
  TurbulenceField one_point = turbulence(1);
  WindField bad_rho = wind();
  bad_rho.rho = -1.0;
  TurbulenceField bad_cy = turbulence(10);
  bad_cy.c_y = -1.0;
  const std::vector<ModalMode> none;

  model::Model three = testing::one_dof_deck(1);
  three.nodes.push_back({3, {0.0, 5.0, 10.0}});
  // No bar reaches this node, so full support keeps its DOFs from being free without stiffness.
  // They still count: 18 values per shape here, 24 in the four-node model.
  three.supports.push_back({3, testing::kFixed, {}, std::nullopt});
  const ModalResult modes3 = modes_of(three);
  model::Model four_nodes = three;
  four_nodes.nodes.push_back({4, {0.0, 9.0, 10.0}});
  four_nodes.supports.push_back({4, testing::kFixed, {}, std::nullopt});

  WindField partial = wind();
  partial.default_aero.reset();
  partial.bar_aero.insert_or_assign(1, section());
  WindField nowhere = wind();
  nowhere.default_aero.reset();
  WindField along = wind();
  along.direction = {1.0, 0.0, 0.0};

  struct Case {
    const char* name;
    std::expected<WindSpectralResult, WindError> got;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"wind field first", spectral_buffeting(m, none, bad_cy, bad_rho, 0.0, -1.0, false),
       "wind: air density rho must be finite and > 0 (got -1); q = 1/2 rho v^2 is otherwise meaningless"},
      {"turbulence field", spectral_buffeting(m, none, bad_cy, wind(), 0.0, -1.0, false),
       "wind: Davenport coherence coefficient invalid - C_y must be finite and >= 0 (got -1)"},
      {"zeta", spectral_buffeting(m, none, one_point, wind(), 0.0, -600.0, false),
       "wind: spectral-buffeting parameter invalid - modal damping zeta must be finite and > 0 (got 0)"},
      {"gust period", spectral_buffeting(m, none, one_point, wind(), 0.01, -600.0, false),
       "wind: spectral-buffeting parameter invalid - gust reference period T must be finite and > 0 (got -600)"},
      {"one-point grid", spectral_buffeting(m, none, one_point, wind(), 0.01, 600.0, false),
       "wind: spectral-buffeting parameter invalid - frequency grid needs >= 2 points to integrate the response PSD "
       "(got 1)"},
      {"empty basis", spectral_buffeting(m, none, turbulence(10), wind(), 0.01, 600.0, false),
       "wind: modal basis does not match the model - the modal basis is empty (run modal_analysis first)"},
      {"shape length", spectral_buffeting(four_nodes, modes3.modes, turbulence(10), wind(), 0.01, 600.0, false),
       "wind: modal basis does not match the model - mode 0 shape has 18 DOFs but the model has n_full = 24"},
      {"no section anywhere", spectral_buffeting(m, modes.modes, turbulence(10), nowhere, 0.01, 600.0, false),
       "wind: no bar carries an aerodynamic section - there is no buffeting excitation to project onto the modes "
       "(assign an AeroSection or set default_aero)"},
      {"wind along every bar", spectral_buffeting(m, modes.modes, turbulence(10), along, 0.01, 600.0, false),
       "wind: no bar carries an aerodynamic section - there is no buffeting excitation to project onto the modes "
       "(assign an AeroSection or set default_aero)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(c.got), c.text) << c.name;

  // A bar without a section passes the spectral work and fails in the mean step.
  model::Model two_bars = m;
  add_node(two_bars, 3, 20.0, 20.0, 10.0);
  // Bar 2 runs along Y, parallel to the wind, and would carry no force. The mean step looks up its
  // section before it considers the direction, so the call still fails.
  add_bar(two_bars, 2, 2, 3);
  two_bars.supports.push_back({3, testing::kFixed, {}, std::nullopt});
  EXPECT_EQ(error_text(spectral_buffeting(two_bars, modes_of(two_bars).modes, turbulence(10), partial, 0.01, 600.0,
                                          false)),
            "wind: bar 2 has no aerodynamic section and no default was provided - its wind force is undefined "
            "(assign an AeroSection or set default_aero)");
}

// Equality is exact, so a sum whose order depended on the thread count could fail here. Comparing
// max also covers rms and peak factor, from which it is built.
TEST(SpectralBuffeting, SameBytesOnOneAndManyThreads) {
  const model::Model m = testing::one_dof_deck(1);
  const ModalResult modes = modes_of(m);
  const auto run = [&] { return *spectral_buffeting(m, modes.modes, turbulence(100), wind(), 0.01, 600.0, false); };
  const WindSpectralResult one = pool::with_threads(1, run);
  const WindSpectralResult many = pool::with_threads(4, run);
  EXPECT_EQ(one.psd, many.psd);
  EXPECT_EQ(one.mean, many.mean);
  EXPECT_EQ(one.max, many.max);
}

TEST(SpectralBuffeting, UnholdableTableIsRefusedBeforeAnyFrequency) {
  const model::Model m = testing::one_dof_deck(1);
  TurbulenceField huge = turbulence();
  // 12 * 2^62 is 3 * 2^64, which wraps to 0 in 64 bits, so an unchecked product would ask for an
  // empty table.
  huge.grid.n_points = std::uint64_t{1} << 62;  // times 12 DOFs overflows
  EXPECT_THROW((void)spectral_buffeting(m, modes_of(m).modes, huge, wind(), 0.01, 600.0, false), std::bad_alloc);
  // Countable but far beyond any memory: refused as one block, before any frequency.
  huge.grid.n_points = std::uint64_t{1} << 42;
  // 2^42 rows of 12 doubles come to 384 TiB.
  EXPECT_THROW((void)spectral_buffeting(m, modes_of(m).modes, huge, wind(), 0.01, 600.0, false), std::bad_alloc);
}

}  // namespace
}  // namespace ksn::analysis
