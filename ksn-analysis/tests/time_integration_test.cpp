// Direct and modal time integration against single-DOF closed forms, modal against direct
// on a 3-D frame, the force histories, the bar force history and the refusals in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <numbers>

#include "frame_fixture.hpp"
#include "ksn/analysis/force_histories.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/analysis/modal_transient.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/analysis/time_integration.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/text/number.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// Checks linear time integration on a bar with a known closed form, then the modal route, the
// force histories and the bar forces against results obtained another way. The oscillator has one
// free DOF with omega = sqrt(K / M) = 15.708 rad/s, a period of 0.4 s, so 400 steps of 1e-3 s are
// one full cycle. Data runs from force rows over the free DOFs through time_integrate to
// displacements, and bar_force_history turns rows of that layout into end forces. The modal route
// takes and returns the full layout of six entries per node instead.
constexpr double kStiffness = 246740.11002723392;  // EA / L
constexpr double kMass = 1000.0;                    // rho A L / 3
const double kOmega = std::sqrt(kStiffness / kMass);

// Dereferences the result without a check, so the word and alpha must be ones from_keyword
// accepts; tests of a refused keyword call from_keyword themselves.
NewmarkScheme scheme(std::string_view word, double alpha = 0.0) { return *NewmarkScheme::from_keyword(word, alpha); }

std::vector<std::vector<double>> constant_force(std::size_t rows, double f) {
  return std::vector<std::vector<double>>(rows, std::vector<double>{f});
}

TEST(NewmarkScheme, Keywords) {
  const NewmarkScheme hht = scheme("HHT", -0.1);
  // For alpha = -0.1 this gives gamma = 0.6 and beta = 0.25 * 1.21 = 0.3025. The comparison is
  // exact, so these expressions must round the same way as the implementation.
  EXPECT_EQ(hht.gamma, 0.5 * (1.0 - 2.0 * -0.1));
  EXPECT_EQ(hht.beta, 0.25 * (1.1 * 1.1));
  EXPECT_EQ(hht.alpha, -0.1);
  // Alpha belongs to hht alone: 7.0 is outside its range, yet here it is dropped and not refused.
  // Upper and lower case are not told apart.
  EXPECT_EQ(scheme("Average_Acceleration", 7.0).alpha, 0.0);
  EXPECT_EQ(scheme("linear").beta, 1.0 / 6.0);
  EXPECT_EQ(NewmarkScheme::from_keyword("Newmark", 0.0).error().message(), "unknown scheme 'newmark'");
  EXPECT_EQ(NewmarkScheme::from_keyword(" average", 0.0).error().message(), "unknown scheme ' average'");
}

// HHT alpha holds its stability and accuracy in [-1/3, 0] only: both ends taken, just past them
// refused, by the keyword and by the integration of a scheme built by hand.
TEST(NewmarkScheme, HhtAlphaRange) {
  EXPECT_EQ(scheme("hht", -1.0 / 3.0).alpha, -1.0 / 3.0);
  EXPECT_EQ(scheme("hht", 0.0).alpha, 0.0);
  const std::string range = "hht alpha must lie in [-1/3, 0] (unconditionally stable, second-order accurate), got ";
  EXPECT_EQ(NewmarkScheme::from_keyword("hht", 1e-9).error().message(), range + "0.000000001");
  EXPECT_EQ(NewmarkScheme::from_keyword("hht", std::nextafter(-1.0 / 3.0, -1.0)).error().message(),
            range + "-0.33333333333333337");
  EXPECT_EQ(NewmarkScheme::from_keyword("hht", std::nan("")).error().message(), range + "NaN");
  const NewmarkScheme amplifying{0.0, 0.5625, 0.5};
  EXPECT_EQ(time_integrate(oscillator(), 1e-3, constant_force(3, 0.0), {}, {}, 0, 0, amplifying).error().message(),
            "assembly error: unsupported: time_integrate: the scheme needs finite gamma and beta and alpha in "
            "[-1/3, 0], got gamma = 0, beta = 0.5625, alpha = 0.5");
}

TEST(TimeIntegrate, FreeVibrationKeepsPeriodAndEnergy) {
  const model::Model m = oscillator();
  const std::vector<double> u0 = {0.01};
  // 401 rows are 400 steps, one whole period, so the mass must be back at its start value of 0.01.
  const auto r = time_integrate(m, 1e-3, constant_force(401, 0.0), u0, {}, 0.0, 0.0, scheme("average"));
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->displacements.size(), 401u);
  EXPECT_NEAR(r->displacements[400][0], 0.01, 1e-6);
  const double e0 = r->energy[0];
  // At rest at u0 the energy is all elastic: 0.5 * 246740.11 * 0.01 * 0.01 = 12.337. The average
  // acceleration rule conserves it for an undamped linear system without load, so the loop holds
  // every step to the first value.
  EXPECT_NEAR(e0, 0.5 * kStiffness * 1e-4, 1e-9 * e0);
  for (double e : r->energy) EXPECT_NEAR(e, e0, 1e-9 * e0);
  // With alpha = 0 the hht formulas give gamma = 0.5 and beta = 0.25, the average acceleration
  // pair, so the two runs must agree bit for bit.
  const auto hht = time_integrate(m, 1e-3, constant_force(401, 0.0), u0, {}, 0.0, 0.0, scheme("hht", 0.0));
  EXPECT_EQ(hht->displacements, r->displacements);
  EXPECT_EQ(hht->energy, r->energy);
  // Ten periods without Rayleigh damping: the loss of energy comes from the scheme, whose negative
  // alpha damps numerically.
  const auto damped = time_integrate(m, 1e-3, constant_force(4001, 0.0), u0, {}, 0.0, 0.0, scheme("hht", -0.1));
  EXPECT_LT(damped->energy.back(), damped->energy.front());
}

TEST(TimeIntegrate, StepLoadPeaksAtTwiceTheStaticDeflection) {
  const double f = 1000.0;
  const auto r = time_integrate(oscillator(), 1e-3, constant_force(401, f), {}, {}, 0.0, 0.0, scheme("average"));
  ASSERT_TRUE(r);
  double peak = 0.0;
  for (const auto& u : r->displacements) peak = std::max(peak, u[0]);
  // An undamped mass under a suddenly applied constant force swings between 0 and 2 F / K = 2000 /
  // 246740.11 = 8.106e-3. The run lasts one period, so the peak falls near its middle, around step
  // 200.
  EXPECT_NEAR(peak / (2.0 * f / kStiffness), 1.0, 1e-4);
  EXPECT_EQ(r->accelerations[0][0], f / kMass);
}

TEST(TimeIntegrate, RayleighDampingDecaysPeaksByTheLogDecrement) {
  const double xi = 0.05;
  // Only the mass term is used. It gives xi = a / (2 omega), so a = 2 * 0.05 * 15.708 = 1.571
  // stands for 5 % damping.
  const auto r = time_integrate(oscillator(), 1e-3, constant_force(2001, 0.0), std::vector<double>{0.01}, {},
                                2.0 * xi * kOmega, 0.0, scheme("average"));
  ASSERT_TRUE(r);
  std::vector<double> peaks;
  for (std::size_t k = 1; k + 1 < r->displacements.size(); ++k) {
    const double u = r->displacements[k][0];
    // Strict on the left and not on the right, so a top made of two equal samples counts once. The
    // loop starts at step 1, which leaves the imposed start value out of the peaks.
    if (u > r->displacements[k - 1][0] && u >= r->displacements[k + 1][0] && u > 0.0) peaks.push_back(u);
  }
  ASSERT_GE(peaks.size(), 3u);
  // The logarithmic decrement of a damped oscillator: for xi = 0.05 each peak is about 0.730 of
  // the one before.
  const double expected = std::exp(-2.0 * std::numbers::pi * xi / std::sqrt(1.0 - xi * xi));
  for (std::size_t i = 1; i < peaks.size(); ++i) EXPECT_NEAR(peaks[i] / peaks[i - 1], expected, 1e-3);
}

TEST(TimeIntegrate, EdgeSamplesAndRefusalsInOrder) {
  const model::Model m = oscillator();
  // Without force rows the result holds the initial state alone, and its acceleration follows from
  // M a = -K u0, here -2.467.
  const auto empty = time_integrate(m, 1e-3, {}, std::vector<double>{0.01}, {}, 0.0, 0.0, scheme("average"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->displacements.size(), 1u);
  EXPECT_DOUBLE_EQ(empty->accelerations[0][0], -kStiffness * 0.01 / kMass);
  const auto rest = time_integrate(m, 1e-3, constant_force(5, 0.0), {}, {}, 0.0, 0.0, scheme("average"));
  for (double e : rest->energy) EXPECT_EQ(e, 0.0);

  const std::string prefix = "assembly error: unsupported: time_integrate: ";
  // Row 2 is one entry too long and stays so while u0 and v0 are put right call by call: u0 is
  // named first, then v0, then the force row.
  std::vector<std::vector<double>> bad_rows = constant_force(3, 0.0);
  bad_rows[2].push_back(1.0);
  const std::vector<double> two = {0.0, 0.0};
  EXPECT_EQ(time_integrate(m, 1e-3, bad_rows, two, two, 0, 0, scheme("average")).error().message(),
            prefix + "u0 has 2 entries, expected 1 free DOFs");
  EXPECT_EQ(time_integrate(m, 1e-3, bad_rows, {}, two, 0, 0, scheme("average")).error().message(),
            prefix + "v0 has 2 entries, expected 1 free DOFs");
  EXPECT_EQ(time_integrate(m, 1e-3, bad_rows, {}, {}, 0, 0, scheme("average")).error().message(),
            prefix + "force row 2 has 2 entries, expected 1 free DOFs");
  const std::vector<double> nan_one = {std::nan("")};
  std::vector<std::vector<double>> nan_rows = constant_force(3, 1.0);
  nan_rows[2][0] = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(time_integrate(m, 1e-3, nan_rows, {}, {}, 0, 0, scheme("average")).error().message(),
            prefix + "force at step 2 on free DOF 0 is non-finite, got -inf");
  EXPECT_EQ(time_integrate(m, 1e-3, {}, {}, {}, std::nan(""), 0, scheme("average")).error().message(),
            prefix + "Rayleigh coefficient a must be finite, got NaN");
  EXPECT_EQ(time_integrate(m, 1e-3, {}, {}, nan_one, 0, 0, scheme("average")).error().message(),
            prefix + "v0[0] is non-finite, got NaN");
  model::Model massless = oscillator();
  // Without a density the bar gives no mass, so there is no positive-definite matrix to solve for
  // the initial acceleration.
  massless.materials[0].rho.reset();
  EXPECT_EQ(time_integrate(massless, 1e-3, {}, {}, {}, 0, 0, scheme("average")).error().message(),
            prefix + "mass matrix not positive-definite");
  // A strongly negative stiffness-proportional damping makes M + c1 C + c2 K indefinite.
  EXPECT_EQ(time_integrate(m, 1.0, {}, {}, {}, 0, -10.0, scheme("average")).error().message(),
            prefix + "effective matrix not positive-definite");
  for (const double dt : {-1.0, 0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(time_integrate(m, dt, {}, {}, {}, 0, 0, scheme("average")).error().message(),
              prefix + "dt must be a finite time step > 0 (s), got " + text::real(dt));
  }
  model::Model cabled = oscillator();
  // The bar is also bound to material 9, and the cable is still what the refusal names.
  cabled.bars[0].material = 9;
  cabled.cables.push_back(model::CableElement{1, 1, 2, 1.0, 1.0, 1.0});
  EXPECT_NE(time_integrate(cabled, 1e-3, {}, {}, {}, 0, 0, scheme("average"))
                .error()
                .message()
                .find("which linear time-history integration (Newmark/HHT) cannot represent"),
            std::string::npos);
}

/// A small 3-D frame without load cases.
model::Model frame3d() {
  model::Model m = grid_frame(1, 1, 2);
  m.load_cases.clear();
  return m;
}

TEST(ForceHistories, SeismicRowsCarryTheTotalMass) {
  const model::Model m = frame3d();
  const std::vector<double> accel = {0.0, 1.5, -2.0};
  const auto f = seismic_force_history(m, 0, accel);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->size(), 3u);
  // The total mass along x from the modal analysis is the reference. A ground acceleration a loads
  // the structure with -M a, so the x entries of row k must add up to -total * accel[k].
  const double total = modal_analysis(m, {})->total_mass[0];
  const auto dofs = assembly::DofMap::build(m, *m.validate()).value();
  for (std::size_t k = 0; k < 3; ++k) {
    double sum = 0.0;
    // The map holds six entries per node, so steps of 6 from 0 visit the x translations. A blocked
    // one has no equation and no entry in the force row.
    for (std::size_t p = 0; p < dofs.eq.size(); p += 6) {
      if (dofs.eq[p]) sum += (*f)[k][*dofs.eq[p]];
    }
    EXPECT_NEAR(sum, -total * accel[k], 1e-9 * total * 2.0);
  }
  EXPECT_TRUE(seismic_force_history(m, 5, {})->empty());
  model::Model invalid = m;
  // The model is changed as well, and the direction is still named first.
  invalid.bars[0].section = 42;
  EXPECT_EQ(seismic_force_history(invalid, 6, accel).error().message(),
            "assembly error: unsupported: seismic_force_history dir=6 must be a global direction in 0..5");
}

TEST(ForceHistories, Harmonic) {
  const model::Model m = frame3d();
  const auto f = harmonic_force_history(m, 1101, 1, 2.0, 3.0, 0.1, 4);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->size(), 5u);
  const auto dofs = assembly::DofMap::build(m, *m.validate()).value();
  const std::size_t eq = *dofs.eq[6 * 7 + 1];  // node 1101 is the eighth node
  // Four steps give five rows, k = 0 to 4, each 2 sin(0.3 k). The product 3.0 * 0.1 is taken
  // first, because exact equality depends on the order of rounding.
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ((*f)[k][eq], std::sin(static_cast<double>(k) * (3.0 * 0.1)) * 2.0);
  EXPECT_EQ((*f)[0], std::vector<double>(dofs.n_free, 0.0));
  const std::string prefix = "assembly error: unsupported: harmonic_force_history: ";
  EXPECT_EQ(harmonic_force_history(m, 1101, 6, 1, 1, 1, 1).error().message(),
            prefix + "comp 6 must be a DOF in 0..5 (full_dof would alias the next node)");
  EXPECT_EQ(harmonic_force_history(m, 12, 0, 1, 1, 1, 1).error().message(), prefix + "missing node 12");
  EXPECT_EQ(harmonic_force_history(m, 1, 2, 1, 1, 1, 1).error().message(), prefix + "DOF (node 1, comp 2) is blocked");
  // A step that is not finite and > 0 comes after the DOF: it would sample backwards, or all at 0.
  EXPECT_EQ(harmonic_force_history(m, 1, 2, 1, 1, -0.1, 1).error().message(), prefix + "DOF (node 1, comp 2) is blocked");
  for (const auto& [dt, shown] : {std::pair{-0.1, "-0.1"}, std::pair{0.0, "0"},
                                  std::pair{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                                  std::pair{std::numeric_limits<double>::infinity(), "inf"}}) {
    EXPECT_EQ(harmonic_force_history(m, 1101, 1, 1, 1, dt, 1).error().message(),
              prefix + "dt must be a finite time step > 0 (s), got " + shown);
  }
  // nsteps + 1 samples cannot be held: the last count wraps to zero, the other exceeds memory.
  for (std::uint64_t n : {std::numeric_limits<std::uint64_t>::max(), std::uint64_t{1} << 62}) {
    EXPECT_THROW((void)harmonic_force_history(m, 1101, 1, 1, 1, 1, n), std::bad_alloc) << n;
  }
}

/// Stations along a plane beam: nodes 1..5 at x = 0, 10, 20, 30, 40; node 3 blocked in dy.
struct Deck {
  model::Model model;
  assembly::DofMap dofs;
  // Takes the node number counted from 1 and needs its dy to be free: for node 3 there is no
  // equation to dereference.
  std::size_t eq(std::size_t node) const { return *dofs.eq[6 * (node - 1) + 1]; }
};

Deck deck() {
  model::Model m = straight_beam(40.0, 4);
  m.option = model::AnalysisOption::Plane;
  add_support(m, 1, {true, false, false, false, false, false});
  add_support(m, 3, {false, true, false, false, false, false});
  const auto dofs = assembly::DofMap::build(m, *m.validate()).value();
  return {std::move(m), dofs};
}

TEST(ForceHistories, ConvoyLumping) {
  const Deck d = deck();
  const std::vector<std::pair<model::Id, double>> path = {{1, 0}, {2, 10}, {3, 20}, {4, 30}, {5, 40}};
  // Speed 0 and a step count of 0 leave one row, the convoy standing at r0.
  const auto one = [&](std::vector<ConvoyAxle> axles, std::vector<ConvoyBlock> blocks, double r0) {
    return (*moving_convoy_force_history(d.model, path, axles, blocks, 0.0, 1, r0, 1.0, 0))[0];
  };
  // Axle on a station: all of it there (station 0 directly, others through a zero share).
  EXPECT_EQ(one({{0.0, -8.0}}, {}, 0.0)[d.eq(1)], -8.0);
  const auto on2 = one({{0.0, -8.0}}, {}, 10.0);
  EXPECT_EQ(on2[d.eq(2)], -8.0);
  EXPECT_EQ(on2[d.eq(1)], 0.0);
  // Between stations 2 and 3 (blocked): only station 2's linear share remains.
  const auto toward_blocked = one({{0.0, -8.0}}, {}, 15.0);
  // 15 lies midway between 10 and 20, so each station gets half of -8. The -4 of the blocked
  // station is dropped and not moved to a neighbour, which is why the sum below is -4 and not -8.
  EXPECT_EQ(toward_blocked[d.eq(2)], -4.0);
  double sum = 0.0;
  for (double v : toward_blocked) sum += v;
  EXPECT_EQ(sum, -4.0);
  // Off the deck: nothing.
  for (double v : one({{0.0, -8.0}}, {}, 40.5)) EXPECT_EQ(v, 0.0);
  // A short block between stations loads the station whose tributary length holds it; a long
  // one gives full tributary widths.
  const auto short_block = one({}, {{{11.0, 2.0, 4.0}}}, 0.0);
  // A total of 4 over a length of 2. The block lies within 5 to 15, the tributary length of
  // station 2, which takes it whole.
  EXPECT_EQ(short_block[d.eq(2)], 4.0);
  EXPECT_EQ(short_block[d.eq(1)] + short_block[d.eq(4)] + short_block[d.eq(5)], 0.0);
  // 80 over a length of 40 is 2 per unit length. The end stations hold 5 each and get 10, the
  // inner ones hold 10 and get 20; the share of blocked station 3 is dropped.
  const auto wide = one({}, {{{0.0, 40.0, 80.0}}}, 0.0);
  EXPECT_EQ(wide[d.eq(1)], 10.0);
  EXPECT_EQ(wide[d.eq(2)], 20.0);
  EXPECT_EQ(wide[d.eq(4)], 20.0);
  EXPECT_EQ(wide[d.eq(5)], 10.0);
  // Steps advance the reference by speed dt.
  const auto moving = moving_convoy_force_history(d.model, path, std::vector<ConvoyAxle>{{0.0, 1.0}}, {}, 5.0, 1, 0.0,
                                                  2.0, 2);
  // The axle moves 5.0 * 2.0 = 10 per step. At 10 it stands on station 2; at 20 it stands on the
  // blocked station 3, so its load vanishes and neither neighbour gets a share.
  EXPECT_EQ(moving->size(), 3u);
  EXPECT_EQ((*moving)[1][d.eq(2)], 1.0);
  EXPECT_EQ((*moving)[2][d.eq(2)], 0.0);
  EXPECT_EQ((*moving)[2][d.eq(4)], 0.0);
  // One-station path: axles only exactly on it, blocks never.
  const std::vector<std::pair<model::Id, double>> single = {{2, 10}};
  const auto lone = [&](std::vector<ConvoyAxle> axles, std::vector<ConvoyBlock> blocks) {
    return (*moving_convoy_force_history(d.model, single, axles, blocks, 0.0, 1, 0.0, 1.0, 0))[0][d.eq(2)];
  };
  EXPECT_EQ(lone({{10.0, 3.0}}, {}), 3.0);
  EXPECT_EQ(lone({{10.5, 3.0}}, {}), 0.0);
  EXPECT_EQ(lone({}, {{{0.0, 40.0, 80.0}}}), 0.0);
  const std::string prefix = "assembly error: unsupported: moving_convoy_force_history: ";
  const std::vector<std::pair<model::Id, double>> flat = {{1, 0}, {2, 0}};
  const std::vector<std::pair<model::Id, double>> down = {{1, 10}, {2, 0}};
  const std::vector<std::pair<model::Id, double>> missing = {{1, 0}, {77, 10}};
  EXPECT_EQ(moving_convoy_force_history(d.model, flat, {}, {}, 1, 1, 0, 1, 1).error().message(),
            prefix + "path stations must be strictly ascending in s");
  EXPECT_EQ(moving_convoy_force_history(d.model, down, {}, {}, 1, 1, 0, 1, 1).error().message(),
            prefix + "path stations must be strictly ascending in s");
  EXPECT_EQ(moving_convoy_force_history(d.model, missing, {}, {}, 1, 1, 0, 1, 1).error().message(),
            prefix + "missing node 77");
  EXPECT_EQ(moving_convoy_force_history(d.model, path, {}, {}, 1, 6, 0, 1, 1).error().message(),
            prefix + "comp 6 must be a DOF in 0..5");
  // The largest count plus one wraps to 0, and must end in bad_alloc rather than in an empty
  // history.
  EXPECT_THROW((void)moving_convoy_force_history(d.model, path, {}, {}, 1, 1, 0, 1,
                                                 std::numeric_limits<std::uint64_t>::max()),
               std::bad_alloc);
}

std::vector<double> full_layout(const std::vector<double>& free, const assembly::DofMap& dofs) {
  std::vector<double> out(dofs.eq.size(), 0.0);
  for (std::size_t p = 0; p < dofs.eq.size(); ++p) {
    if (dofs.eq[p]) out[p] = free[*dofs.eq[p]];
  }
  return out;
}

TEST(TimeHistoryModal, EqualsDirectIntegrationWithRayleighDamping) {
  const model::Model m = frame3d();
  const auto dofs = assembly::DofMap::build(m, *m.validate()).value();
  std::vector<double> accel;
  // The excitation lasts 60 samples, 0.3 s, and is zero after that, so forced and free vibration
  // are both compared.
  for (int k = 0; k < 150; ++k) accel.push_back(std::sin(0.3 * k) * (k < 60 ? 2.0 : 0.0));
  const auto force = seismic_force_history(m, 1, accel).value();
  const double ra = 0.3;
  const double rb = 2e-4;
  const double dt = 5e-3;
  const auto direct = time_integrate(m, dt, force, {}, {}, ra, rb, scheme("average")).value();
  const ModalResult modes = modal_analysis(m, {}).value();
  std::vector<double> xis;
  // Rayleigh damping C = a M + b K is diagonal in the modes, with the ratio a / (2 omega) + b
  // omega / 2 in each. Other ratios would make the two routes solve different problems.
  for (const ModalMode& mode : modes.modes) xis.push_back(ra / (2.0 * mode.omega) + rb * mode.omega / 2.0);
  std::vector<std::vector<double>> full_force;
  for (const auto& row : force) full_force.push_back(full_layout(row, dofs));
  const auto modal = time_history_modal(modes, dt, full_force, xis, scheme("average"));
  ASSERT_TRUE(modal) << modal.error().message();
  double scale = 0.0;
  for (const auto& u : direct.displacements)
    for (double v : u) scale = std::max(scale, std::abs(v));
  ASSERT_GT(scale, 0.0);
  for (std::size_t k = 0; k < force.size(); ++k) {
    const std::vector<double> expected = full_layout(direct.displacements[k], dofs);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Both routes apply the same scheme and step, so they share the time-stepping error and only
      // rounding should remain. That needs modes that span all free DOFs; a cut basis would miss
      // part of the motion. The tolerance is relative to the largest displacement, since blocked
      // DOFs stay at zero.
      ASSERT_NEAR(modal->displacements[k][i], expected[i], 1e-9 * scale) << k << " " << i;
    }
  }
  // "hht" with alpha 0 is "average" bit for bit.
  EXPECT_EQ(time_history_modal(modes, dt, full_force, xis, scheme("hht"))->displacements, modal->displacements);
}

TEST(TimeHistoryModal, EdgeCasesAndRefusals) {
  const model::Model m = oscillator();
  const ModalResult modes = modal_analysis(m, {}).value();
  const std::vector<double> xi = {0.02};
  const auto none = time_history_modal(modes, 0.01, {}, xi, scheme("average"));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->displacements, (std::vector<std::vector<double>>{std::vector<double>(12, 0.0)}));
  std::vector<double> row(12, 0.0);
  // Entry 6 is the x translation of the second node. From rest, stiffness and damping add nothing
  // to the first step, so the acceleration is 500 / 1000 = 0.5.
  row[6] = 500.0;
  const auto one = time_history_modal(modes, 0.01, std::vector<std::vector<double>>{row}, xi, scheme("average"));
  EXPECT_NEAR(one->accelerations[0][6], 500.0 / kMass, 1e-12);

  const std::string prefix = "assembly error: unsupported: time_history_modal: ";
  const std::vector<double> nan_xi = {std::nan("")};
  EXPECT_EQ(time_history_modal(modes, 0.01, {}, {}, scheme("average")).error().message(),
            prefix + "0 damping ratios for 1 modes");
  EXPECT_EQ(time_history_modal(modes, 0.01, {}, nan_xi, scheme("average")).error().message(),
            prefix + "xis[0] is non-finite");
  EXPECT_EQ(time_history_modal(modes, INFINITY, {}, xi, scheme("average")).error().message(),
            prefix + "dt = inf must be finite");
  std::vector<std::vector<double>> rows = {row, std::vector<double>(11, 0.0)};
  EXPECT_EQ(time_history_modal(modes, 0.01, rows, xi, scheme("average")).error().message(),
            prefix + "force row 1 has 11 entries, expected 12 full DOFs");
  // Brings row 1 to the right length of 12, so that the check of the values is reached and names
  // entry 11.
  rows[1].push_back(std::nan(""));
  EXPECT_EQ(time_history_modal(modes, 0.01, rows, xi, scheme("average")).error().message(),
            prefix + "force[1][11] is non-finite");
}

TEST(HistoryEnvelope, EarliestStepAndNaN) {
  // Column 1 runs 5, 7, 7, -2. The maximum 7 is reported at step 1, its first occurrence, and the
  // minimum -2 at step 3. The companions are the whole row of the step reported.
  const std::vector<std::vector<double>> steps = {{1, 5}, {1, 7}, {1, 7}, {1, -2}};
  const auto env = time_history_envelope(steps, 1);
  ASSERT_TRUE(env);
  EXPECT_EQ(env->first.value, 7.0);
  EXPECT_EQ(env->first.step, 1u);
  EXPECT_EQ(env->first.companions, (std::vector<double>{1, 7}));
  EXPECT_EQ(env->second.value, -2.0);
  EXPECT_EQ(env->second.step, 3u);
  EXPECT_FALSE(time_history_envelope({}, 0));
  // A NaN after the first step is passed over: the maximum is the 3 at step 2 and the minimum the
  // 1 at step 0.
  const std::vector<std::vector<double>> with_nan = {{1}, {std::nan("")}, {3}};
  EXPECT_EQ(time_history_envelope(with_nan, 0)->first.step, 2u);
  EXPECT_EQ(time_history_envelope(with_nan, 0)->second.step, 0u);
  // A component past the end of the rows reads as 0 and is no error.
  const auto beyond = time_history_envelope(steps, 9);
  EXPECT_EQ(beyond->first.value, 0.0);
  EXPECT_EQ(beyond->second.step, 0u);
  // A NaN in the first step stays, unlike a later one: no value compares greater than NaN, so
  // nothing replaces it.
  const std::vector<std::vector<double>> nan_first = {{std::nan("")}, {3}};
  EXPECT_TRUE(std::isnan(time_history_envelope(nan_first, 0)->first.value));
}

/// Portal frame in the X-Z plane with nodal loads only.
model::Model portal() {
  model::Model m = empty_frame();
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 0, 0, 4);
  add_node(m, 3, 6, 0, 4);
  add_node(m, 4, 6, 0, 0);
  add_bar(m, 1, 1, 2);
  add_bar(m, 2, 2, 3, 0.3);
  add_bar(m, 3, 3, 4);
  add_support(m, 1, kFixed);
  add_support(m, 4, kFixed);
  // The loads act at nodes only, so the end forces follow from the displacements alone and the
  // static results can serve as the reference.
  add_case(m, 1, {model::Nodal{2, 5e4, 2e4, -1e5, 1e3, 0, 0}, model::Nodal{3, 0, 0, -3e4, 0, 2e3, 5e2}});
  return m;
}

TEST(BarForceHistory, ReproducesStaticEndForces) {
  const model::Model m = portal();
  const Results stat = solve_static(m).value();
  const auto dofs = assembly::DofMap::build(m, *m.validate()).value();
  // Picks the free DOFs out of the static u_full, the inverse of full_layout.
  std::vector<double> u(dofs.n_free);
  for (std::size_t p = 0; p < dofs.eq.size(); ++p) {
    if (dofs.eq[p]) u[*dofs.eq[p]] = stat.cases[0].u_full[p];
  }
  for (model::Id bar : {1, 2, 3}) {
    const auto h = bar_force_history(m, std::vector<std::vector<double>>{u, u}, bar);
    ASSERT_TRUE(h) << h.error().message();
    const auto& expected = stat.cases[0].bar_forces[static_cast<std::size_t>(bar - 1)].f_local;
    double scale = 0.0;
    for (double v : expected) scale = std::max(scale, std::abs(v));
    for (std::size_t i = 0; i < 12; ++i) {
      EXPECT_NEAR((*h)[0][i], expected[i], 1e-9 * scale) << bar << " " << i;
      // The same step was given twice, so equal results show that nothing carries over from one
      // step to the next.
      EXPECT_EQ((*h)[1][i], (*h)[0][i]);
    }
  }
  EXPECT_TRUE(bar_force_history(m, {}, 2)->empty());
  std::vector<double> shorter = u;
  shorter.pop_back();
  const std::string prefix = "assembly error: unsupported: bar_force_history: ";
  EXPECT_EQ(bar_force_history(m, std::vector<std::vector<double>>{u, shorter}, 2).error().message(),
            prefix + "step 1 has " + std::to_string(shorter.size()) + " entries, expected " +
                std::to_string(u.size()) + " free DOFs");
  // A longer step, and the full layout of the modal results, would be read at the wrong places.
  std::vector<double> longer = u;
  longer.push_back(123.0);
  EXPECT_EQ(bar_force_history(m, std::vector<std::vector<double>>{longer}, 2).error().message(),
            prefix + "step 0 has " + std::to_string(longer.size()) + " entries, expected " +
                std::to_string(u.size()) + " free DOFs");
  const std::vector<double>& full = stat.cases[0].u_full;
  // Four nodes of six entries make 24, a length the refusal recognises and explains.
  EXPECT_EQ(bar_force_history(m, std::vector<std::vector<double>>{u, full}, 2).error().message(),
            prefix + "step 1 has 24 entries, expected " + std::to_string(u.size()) +
                " free DOFs (24 is the full six-per-node layout; pass the free-DOF rows of time_history)");
  EXPECT_EQ(bar_force_history(m, {}, 9).error().message(), prefix + "unknown bar 9");
  // Refusals in the order ART, EXC, ROT.
  model::Model odd = portal();
  // Two bars break two rules each. Bar 2 has a release and an eccentricity, and the release is
  // named. Bar 3 has an eccentricity and a rotated support at node 4, and the eccentricity is
  // named until it is reset below.
  odd.bars[1].releases.rz_or = true;
  odd.bars[1].ecc_or = model::Vec3{0, 0, 0.2};
  odd.supports[1].rot_alpha = 0.3;
  odd.bars[2].ecc_ex = model::Vec3{0, 0, 0.1};
  EXPECT_NE(bar_force_history(odd, {}, 2).error().message().find("bar 2 has ART moment releases"), std::string::npos);
  EXPECT_NE(bar_force_history(odd, {}, 3).error().message().find("bar 3 has an eccentric rigid link (EXC)"),
            std::string::npos);
  odd.bars[2].ecc_ex.reset();
  EXPECT_EQ(bar_force_history(odd, {}, 3).error().message(),
            prefix + "bar 3 has a rotated support frame (ROT) at an end node — out of the v1 elastic time-history "
                     "recovery scope");
}

TEST(TimeIntegrate, BitIdenticalAcrossThreadCounts) {
  const model::Model m = frame3d();
  std::vector<double> accel(40, 0.0);
  accel[3] = 1.0;
  const auto force = seismic_force_history(m, 0, accel).value();
  const auto run = [&] { return time_integrate(m, 0.01, force, {}, {}, 0.1, 1e-3, scheme("hht", -0.05)).value(); };
  // One thread against the default number. Floating-point sums depend on their order, so exact
  // equality requires an order that does not change with the thread count.
  const TimeHistoryResult one = pool::with_threads(1, run);
  const TimeHistoryResult all = run();
  EXPECT_EQ(one.displacements, all.displacements);
  EXPECT_EQ(one.energy, all.energy);
}

}  // namespace
}  // namespace ksn::analysis
