// Flutter: flat-plate derivatives, table checks and interpolation, the polynomial tools, a
// torsional deck against its closed-form onset, stable and unstable sweeps, the branches' p-k
// roots against the state matrix and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "wind_fixture.hpp"
#include "ksn/analysis/flutter.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/text/number.hpp"

namespace ksn::analysis {
namespace {

using testing::add_bar;
using testing::add_node;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;

template <class T>
std::string error_text(const std::expected<T, WindError>& r) {
  return r ? std::string("(success)") : r.error().message();
}

void expect_4_digits(double got, double want) { EXPECT_NEAR(got, want, std::abs(want) * 6e-4) << want; }

TEST(FlutterDerivatives, FlatPlateWorkedValues) {
  const std::complex<double> c1 = theodorsen(0.5);
  expect_4_digits(c1.real(), 0.5979);
  expect_4_digits(c1.imag(), -0.1507);
  // Scanlan's published flat-plate forms at k = K / 2 = 0.5, h down and nose-up: H2 = -pi/(4k)
  // (1 + F + 2G/k), H3 = -pi/(2k^2) (F - kG/2), A1 = pi F/(4k), A4 = -pi G/(4k). The coupling
  // terms had the opposite signs, those of h and twist both up, while the strips take h along
  // the lift and the twist nose-down.
  const auto d1 = flutter_derivatives_at({FlatPlateDerivatives{}}, 1.0);
  const double want1[8] = {-3.757, -1.563, -3.994, 0.6239, 0.9392, -0.3946, 1.048, 0.2367};
  for (int i = 0; i < 8; ++i) expect_4_digits(d1[static_cast<std::size_t>(i)], want1[i]);
  const std::complex<double> c2 = theodorsen(1.0);
  expect_4_digits(c2.real(), 0.5394);
  expect_4_digits(c2.imag(), -0.1003);
  const auto d2 = flutter_derivatives_at({FlatPlateDerivatives{}}, 2.0);
  expect_4_digits(d2[0], -1.695);
  expect_4_digits(d2[3], 1.256);
  expect_4_digits(d2[4], 0.4237);
  expect_4_digits(d2[6], 0.2806);
  // The large-argument branch of the Bessel approximations joins the small one at k = 3.
  EXPECT_NEAR(theodorsen(2.9999999).real(), theodorsen(3.0).real(), 1e-6);
}

TEST(FlutterDerivatives, TableInterpolationAndChecks) {
  const AeroDerivatives t{TabulatedDerivatives{{{0.5, 1, 2, 3, 4, 5, 6, 7, 8}, {1.5, 3, 4, 5, 6, 7, 8, 9, 10}}}};
  EXPECT_EQ(flutter_derivatives_at(t, 0.1)[0], 1.0);
  EXPECT_EQ(flutter_derivatives_at(t, 9.0)[7], 10.0);
  EXPECT_EQ(flutter_derivatives_at(t, 1.0)[0], 2.0);
  EXPECT_EQ(flutter_derivatives_at(t, 1.5)[3], 6.0);
  const AeroDerivatives one{TabulatedDerivatives{{{2.0, 1, 2, 3, 4, 5, 6, 7, 8}}}};
  EXPECT_EQ(flutter_derivatives_at(one, 7.0), flutter_derivatives_at(one, 0.01));

  const auto check = [](std::vector<FlutterDerivativeRow> rows) {
    return error_text(tabulated_flutter_derivatives({TabulatedDerivatives{std::move(rows)}}));
  };
  const std::string prefix = "wind: Scanlan flutter-derivative table invalid - ";
  EXPECT_EQ(check({}), prefix + "flutter-derivative table is empty");
  EXPECT_EQ(check({{0.5, 0, 0, 0, 0, 0, 0, 0, 0}, {0.5, 0, 0, 0, 0, 0, 0, 0, 0}}),
            prefix + "reduced-frequency column must be strictly ascending (row 1 K = 0.5 <= previous 0.5)");
  EXPECT_EQ(check({{0.5, 0, 0, 0, 0, 0, 0, 0, 0}, {1.0, 0, 0, 0, 0, 0, 0, 0, nan}}),
            prefix + "row 1 has a non-finite value");
  EXPECT_EQ(check({{0.0, 0, 0, 0, 0, 0, 0, 0, 0}}), prefix + "row 0 reduced frequency K = 0 must be > 0");
  EXPECT_TRUE(tabulated_flutter_derivatives({FlatPlateDerivatives{}}));
}

TEST(StabilityPolynomial, CoefficientsRootsAndVerdict) {
  EXPECT_EQ(characteristic_polynomial(Eigen::MatrixXd::Constant(1, 1, 7.0), Eigen::MatrixXd::Constant(1, 1, 3.0)),
            (std::vector<double>{1.0, 3.0, 7.0}));
  // det(l^2 I + l C + K) for 2 x 2 K, C expanded by hand.
  Eigen::MatrixXd k(2, 2), c(2, 2);
  k << 4, 1, 2, 9;
  c << 1, 0.5, 0.25, 2;
  const std::vector<double> p = characteristic_polynomial(k, c);
  const double want[5] = {1.0, 3.0, 4 + 9 + 1 * 2 - 0.5 * 0.25, 1 * 9 + 4 * 2 - 0.5 * 2 - 1 * 0.25, 4 * 9 - 1 * 2};
  ASSERT_EQ(p.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(p[static_cast<std::size_t>(i)], want[i], 1e-12);

  EXPECT_TRUE(bezout_stability_test(std::vector{1.0, 3.0, 2.0}));
  EXPECT_FALSE(bezout_stability_test(std::vector{1.0, 1.0, -2.0}));
  EXPECT_FALSE(bezout_stability_test(std::vector{1.0, 0.0, 1.0}));
  EXPECT_TRUE(bezout_stability_test(p));

  const auto r = durand_kerner_roots(std::vector{1.0, 3.0, 2.0});
  EXPECT_NEAR(r[0].real(), -1.0, 1e-12);
  EXPECT_NEAR(r[1].real(), -2.0, 1e-12);
  const auto i = durand_kerner_roots(std::vector{1.0, 0.0, 1.0});
  EXPECT_NEAR(i[0].imag(), -1.0, 1e-12);
  EXPECT_NEAR(i[1].imag(), 1.0, 1e-12);
  EXPECT_NEAR(std::abs(i[0].real()) + std::abs(i[1].real()), 0.0, 1e-12);
}

// A damped system of 35 modes from 0.02 to 1 rad/s, coupled by an orthogonal change of basis
// (which keeps det(l^2 I + l C + K)): the roots are -zeta w +- i w sqrt(1 - zeta^2) to
// rounding. Its characteristic polynomial's coefficients span some sixty orders of magnitude
// (det K = 1e-60), past any root finder working from them.
TEST(StateMatrixRoots, ManyCoupledModesToRounding) {
  const std::vector<std::complex<double>> one =
      state_matrix_roots(Eigen::MatrixXd::Constant(1, 1, 7.0), Eigen::MatrixXd::Constant(1, 1, 3.0));
  ASSERT_EQ(one.size(), 2u);
  EXPECT_NEAR(one[0].real(), -1.5, 1e-14);
  EXPECT_NEAR(one[0].imag(), -std::sqrt(19.0) / 2.0, 1e-14);
  EXPECT_NEAR(one[1].real(), -1.5, 1e-14);
  EXPECT_NEAR(one[1].imag(), std::sqrt(19.0) / 2.0, 1e-14);

  const Eigen::Index n = 35;
  const double zeta = 0.01;
  Eigen::VectorXd omega(n);
  for (Eigen::Index i = 0; i < n; ++i) omega(i) = 0.02 * std::pow(50.0, static_cast<double>(i) / (n - 1));
  Eigen::MatrixXd seed(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = 0; j < n; ++j) seed(i, j) = std::sin(1.0 + 3.0 * i + 7.0 * j * j);
  }
  const Eigen::MatrixXd qm = Eigen::HouseholderQR<Eigen::MatrixXd>(seed).householderQ();
  const Eigen::MatrixXd k = qm * omega.cwiseProduct(omega).asDiagonal() * qm.transpose();
  const Eigen::MatrixXd c = qm * (2.0 * zeta * omega).asDiagonal() * qm.transpose();
  const std::vector<std::complex<double>> roots = state_matrix_roots(k, c);
  ASSERT_EQ(roots.size(), static_cast<std::size_t>(2 * n));
  for (std::size_t i = 1; i < roots.size(); ++i) EXPECT_LE(roots[i - 1].imag(), roots[i].imag());
  // Ascending frequency: the upper half holds the modes in order.
  for (Eigen::Index i = 0; i < n; ++i) {
    const std::complex<double> r = roots[static_cast<std::size_t>(n + i)];
    const double w = omega(i);
    EXPECT_NEAR(r.real(), -zeta * w, 1e-12) << i;
    EXPECT_NEAR(r.imag(), w * std::sqrt(1.0 - zeta * zeta), 1e-12) << i;
    const std::complex<double> lower = roots[static_cast<std::size_t>(n - 1 - i)];
    EXPECT_NEAR(lower.imag(), -r.imag(), 1e-12) << i;
  }

  Eigen::MatrixXd poisoned = k;
  poisoned(3, 4) = nan;
  for (const auto& r : state_matrix_roots(poisoned, c)) EXPECT_TRUE(std::isnan(r.real()) && std::isnan(r.imag()));
}

constexpr double kB = 10.0;
constexpr double kZeta = 0.01;


WindField wind() {
  WindField w{WindProfile{PowerProfile{30.0, 10.0, 0.1}}};
  w.direction = {0.0, 1.0, 0.0};
  w.default_aero = AeroSection{kB, {{0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0}}};
  return w;
}

// Only A2, linear in K, A2(K) = a2_star (3 - 2K): the torsional damping vanishes at K* = 1.
AeroDerivatives a2_table(double a2_star) {
  return {TabulatedDerivatives{
      {{0.25, 0, 0, 0, 0, 0, 2.5 * a2_star, 0, 0}, {1.75, 0, 0, 0, 0, 0, -0.5 * a2_star, 0, 0}}}};
}

// The root mean square of the bar's strip twists per unit modal amplitude: its two strips sit at
// 1/2 -+ 1/sqrt(6) of it, each over half of it, where the twist is that fraction of the free end's,
// so their mean square is (1/2 + 1/3) / 2 = 5/12 of the end's square.
double strip_twist(const ModalMode& mode) { return mode.shape[6 + 3] * std::sqrt(5.0 / 12.0); }

TEST(Flutter, TorsionalOnsetMatchesClosedForm) {
  const model::Model m = testing::one_dof_deck(3);
  const ModalResult modes = *modal_analysis(m, {});
  ASSERT_EQ(modes.modes.size(), 1u);
  const double omega = modes.modes[0].omega;
  const double a = strip_twist(modes.modes[0]);
  const double a2_star = 4.0 * kZeta / (1.225 * 20.0 * std::pow(kB, 4) * a * a);
  const double u_cr = kB * omega / 1.0;
  for (std::uint64_t n : {1u, 10u, 100u}) {
    const auto r = flutter_speed(m, modes, wind(), a2_table(a2_star), kZeta, {0.5 * u_cr, 2.0 * u_cr, n});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_NEAR(r->u_cr, u_cr, 1e-9 * u_cr) << n;
    EXPECT_NEAR(r->omega, omega, 1e-6 * omega);
    EXPECT_EQ(r->freq, r->omega / kTwoPi);
    EXPECT_EQ(r->mode, 0u);
    EXPECT_NEAR(r->damping_ratio, 0.0, 1e-9);
  }
  // Starting above the onset: unstable at the lower bound.
  EXPECT_EQ(error_text(flutter_speed(m, modes, wind(), a2_table(a2_star), kZeta, {1.5 * u_cr, 2.0 * u_cr, 4})),
            "wind: the structure is already aeroelastically unstable at the sweep lower bound u_min = " +
                text::real(1.5 * u_cr) +
                " m/s - no stable->unstable crossing can be bracketed from below; lower u_min so the sweep starts in "
                "the stable regime");

  // Rigid modes come first in the basis and are counted by `mode`.
  ModalResult with_rigid = modes;
  ModalMode rigid;
  rigid.shape.assign(12, 0.0);
  with_rigid.modes.insert(with_rigid.modes.begin(), 2, rigid);
  const auto r = flutter_speed(m, with_rigid, wind(), a2_table(a2_star), kZeta, {0.5 * u_cr, 2.0 * u_cr, 10});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->mode, 2u);
  EXPECT_EQ(r->u_cr, flutter_speed(m, modes, wind(), a2_table(a2_star), kZeta, {0.5 * u_cr, 2.0 * u_cr, 10})->u_cr);
}

// The twisting bar diverges where its torsional stiffness equals the still plate's moment slope,
// U_d^2 = omega^2 / (1/2 rho L B^2 (pi/2) a^2), a the strips' twist per unit modal amplitude. A
// table with K^2 A3 = pi/2 at its first row (its other terms not stiffening the twist) diverges
// there too. The sweep that ends above it reports the divergence, one that ends below it finds no
// instability, and one that starts above it is unstable at its lower bound.
TEST(Flutter, StaticDivergenceOfTheTwistingBar) {
  const model::Model m = testing::one_dof_deck(3);
  const ModalResult modes = *modal_analysis(m, {});
  const double omega = modes.modes[0].omega;
  const double a = strip_twist(modes.modes[0]);
  const double u_d = omega / std::sqrt(0.5 * 1.225 * 20.0 * kB * kB * (kPi / 2.0) * a * a);
  const AeroDerivatives table{TabulatedDerivatives{
      {{0.5, -3.0, 0.0, -8.0, 0.4, 0.0, -0.2, 2.0 * kPi, 0.1}, {2.0, -1.5, 0.0, -1.0, 0.4, 0.0, -0.5, 0.125 * kPi, 0.1}}}};
  // The table's sweeps start at half the divergence speed: lower, the reduced frequency leaves the
  // table, whose last row then adds an air inertia some 3000 times the bar's.
  const std::pair<AeroDerivatives, double> cases[] = {{AeroDerivatives{FlatPlateDerivatives{}}, 0.2}, {table, 0.5}};
  for (const auto& [derivs, low] : cases) {
    for (std::uint64_t n : {1u, 7u, 40u}) {
      const auto r = flutter_speed(m, modes, wind(), derivs, kZeta, {low * u_d, 1.3 * u_d, n});
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_NEAR(r->u_cr, u_d, 1e-12 * u_d) << n;
      EXPECT_EQ(r->instability, Instability::Divergence);
      EXPECT_EQ(r->omega, 0.0);
      EXPECT_EQ(r->freq, 0.0);
      EXPECT_EQ(r->mode, 0u);
      EXPECT_EQ(r->damping_ratio, 0.0);
    }
    EXPECT_EQ(error_text(flutter_speed(m, modes, wind(), derivs, kZeta, {low * u_d, 0.999 * u_d, 6})),
              "wind: no flutter (no modal-damping zero-crossing) in the swept range [" + text::real(low * u_d) + ", " +
                  text::real(0.999 * u_d) +
                  "] m/s - the structure is stable across the whole sweep; widen the sweep / raise u_max to bracket "
                  "a crossing if a flutter speed is expected");
    EXPECT_EQ(error_text(flutter_speed(m, modes, wind(), derivs, kZeta, {1.001 * u_d, 2.0 * u_d, 6})),
              "wind: the structure is already aeroelastically unstable at the sweep lower bound u_min = " +
                  text::real(1.001 * u_d) +
                  " m/s - no stable->unstable crossing can be bracketed from below; lower u_min so the sweep starts "
                  "in the stable regime");
  }
}

TEST(FlutterDerivatives, StiffnessAtZeroFrequency) {
  // The flat plate's K^2 H3 and K^2 A3 tend to -2 pi and pi/2 (F -> 1, K G -> 0), its K^2 H4 and
  // K^2 A4 to 0; a table's are its first row's.
  const auto limit = static_flutter_stiffness({FlatPlateDerivatives{}});
  EXPECT_EQ(limit, (std::array<double, 4>{0.0, -2.0 * kPi, 0.0, kPi / 2.0}));
  const double k = 1e-6;
  const auto d = flutter_derivatives_at({FlatPlateDerivatives{}}, k);
  const std::array<double, 4> near_zero{k * k * d[3], k * k * d[2], k * k * d[7], k * k * d[6]};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(near_zero[i], limit[i], 1e-4) << i;
  const AeroDerivatives t{TabulatedDerivatives{{{0.5, 1, 2, 3, 4, 5, 6, 7, 8}, {1.5, 3, 4, 5, 6, 7, 8, 9, 10}}}};
  EXPECT_EQ(static_flutter_stiffness(t), (std::array<double, 4>{0.25 * 4, 0.25 * 3, 0.25 * 8, 0.25 * 7}));
}

TEST(Flutter, StableSweepsNameBothBounds) {
  const std::string no_flutter =
      "wind: no flutter (no modal-damping zero-crossing) in the swept range [5, 80] m/s - the structure is stable "
      "across the whole sweep; widen the sweep / raise u_max to bracket a crossing if a flutter speed is expected";
  const model::Model heave = testing::one_dof_deck(2);
  const ModalResult modes = *modal_analysis(heave, {});
  EXPECT_EQ(error_text(flutter_speed(heave, modes, wind(), {FlatPlateDerivatives{}}, kZeta, {5, 80, 15})), no_flutter);
  const AeroDerivatives zeros{TabulatedDerivatives{{{1.0, 0, 0, 0, 0, 0, 0, 0, 0}}}};
  const model::Model twist = testing::one_dof_deck(3);
  EXPECT_EQ(error_text(flutter_speed(twist, *modal_analysis(twist, {}), wind(), zeros, kZeta, {5, 80, 15})),
            no_flutter);
}

/// A model whose materials and sections the flutter tests set: bars of section `props`, mass
/// per length `rho` (area 1).
model::Model deck_model(const model::Props& props, double rho) {
  model::Model m;
  m.materials.push_back(model::Material{1, std::nullopt, 2.1e11, 0.3, rho, 9.81, 1.2e-5});
  m.sections.push_back(model::Section{1, std::nullopt, model::Constant{props}});
  return m;
}

/// The flat-plate wind of the multi-mode decks: along +Y, sections of width `b`.
WindField plate_wind(double b) {
  WindField w = wind();
  w.default_aero = AeroSection{b, {{0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0}}};
  return w;
}

/// `modes` restricted to the listed positions, in that order.
ModalResult only(const ModalResult& modes, std::initializer_list<std::size_t> keep) {
  ModalResult r = modes;
  r.modes.clear();
  for (std::size_t k : keep) r.modes.push_back(modes.modes[k]);
  return r;
}

// A two-degree-of-freedom section (heave and twist on springs, lumped masses, a stiff bar
// between its two supports) also has two antisymmetric bar modes, which no strip sees (each
// strip takes the mean of its ends). Those idle modes change nothing: the verdict at a speed
// takes every mode's root at its own frequency.
TEST(Flutter, AnIdleHighModeLeavesTheCriticalSpeed) {
  const double m_len = 20.0 * kPi * 1.225;  // mass ratio 20 on a 2 m plate
  const double i_len = 0.25 * m_len;         // radius of gyration b/2
  const double w_a = 2.0 * kPi;
  const double w_h = 0.5 * w_a;
  model::Props p;
  p.sx = 1.0;
  p.ix = 1e-4;
  p.iy = 1e-5;
  p.iz = 1.0;
  model::Model m = deck_model(p, 1e-9);
  add_node(m, 1, 0.0, 0.0, 10.0);
  add_node(m, 2, 2.0, 0.0, 10.0);
  add_bar(m, 1, 1, 2);
  std::vector<NodalMass> masses;
  for (model::Id n : {1, 2}) {
    m.supports.push_back({n, {true, true, false, false, true, true}, model::Rigid{}, std::nullopt});
    model::ElasticDiag springs;
    springs.k[2] = m_len * w_h * w_h;
    springs.k[3] = i_len * w_a * w_a;
    m.supports.push_back({n, {}, springs, std::nullopt});
    masses.push_back({n, {0.0, 0.0, m_len, i_len, 0.0, 0.0}});
  }
  const ModalResult modes = *modal_analysis(m, masses);
  ASSERT_EQ(modes.modes.size(), 4u);
  EXPECT_NEAR(modes.modes[0].omega, w_h, 1e-9 * w_h);
  EXPECT_NEAR(modes.modes[1].omega, w_a, 1e-9 * w_a);
  EXPECT_GT(modes.modes[2].omega, 40.0 * w_a);

  const AeroDerivatives plate{FlatPlateDerivatives{}};
  const auto all = flutter_speed(m, modes, plate_wind(2.0), plate, 1e-5, {1.0, 40.0, 40});
  const auto coupled = flutter_speed(m, only(modes, {0, 1}), plate_wind(2.0), plate, 1e-5, {1.0, 40.0, 40});
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_TRUE(coupled) << coupled.error().message();
  EXPECT_NEAR(all->u_cr, coupled->u_cr, 1e-7 * coupled->u_cr);
  EXPECT_NEAR(all->omega, coupled->omega, 1e-7 * coupled->omega);
  EXPECT_EQ(all->mode, coupled->mode);
  // Theodorsen's flat plate by the k-method (mass ratio 20, r^2 = 0.25, frequency ratio 0.5,
  // elastic axis at mid-chord, undamped): U = 12.6003 m/s at 4.4304 rad/s.
  EXPECT_NEAR(all->u_cr, 12.6003, 1e-3 * 12.6003);
  EXPECT_NEAR(all->omega, 4.4304, 1e-3 * 4.4304);
}

// A simply supported 300 m flat-plate deck with its lowest vertical and torsional modes
// (0.2, 0.8, 1.8 Hz and 0.5, 1.0, 1.5 Hz): the first vertical and first torsional modes share
// their spanwise shape and couple; the others are orthogonal to them along the span. The deck
// flutters at the speed of that pair, never "unstable at u_min".
TEST(Flutter, AMultiModeDeckFluttersAtItsCoupledPair) {
  const double span = 300.0;
  const int n_bars = 20;
  const double mass = 2.0e4;   // kg/m
  const double inertia = 2.0e6;  // kg·m²/m
  const double g = 2.1e11 / 2.6;
  model::Props p;
  p.sx = 1.0;
  p.iy = mass * std::pow(2.0 * kPi * 0.2 * span * span / (kPi * kPi), 2) / 2.1e11;
  p.iz = 100.0 * p.iy;
  p.ix = inertia * std::pow(2.0 * kPi * 0.5 * span / kPi, 2) / g;
  p.ipol = inertia / mass;
  model::Model m = deck_model(p, mass);
  for (int i = 0; i <= n_bars; ++i) add_node(m, i + 1, span * i / n_bars, 0.0, 10.0);
  for (int i = 1; i <= n_bars; ++i) add_bar(m, i, i, i + 1);
  // Lateral bending is held everywhere; the ends carry vertical and torsional fork supports.
  for (int i = 0; i <= n_bars; ++i) {
    const bool end = i == 0 || i == n_bars;
    m.supports.push_back({i + 1, {i == 0, true, end, end, false, true}, model::Rigid{}, std::nullopt});
  }
  const ModalResult modes = *modal_analysis(m, {});
  // Read at the quarter point, where the symmetric and the antisymmetric modes both move.
  const std::size_t quarter = 6 * static_cast<std::size_t>(n_bars / 4);
  const auto vertical = [&](std::size_t k) {
    return std::abs(modes.modes[k].shape[quarter + 2]) > std::abs(modes.modes[k].shape[quarter + 3]);
  };
  ASSERT_GE(modes.modes.size(), 6u);
  // Lowest six: V1 0.2, T1 0.5, V2 0.8, T2 1.0, T3 1.5, V3 1.8 Hz.
  const bool expected_family[6] = {true, false, true, false, false, true};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(vertical(k), expected_family[k]) << k;
  EXPECT_NEAR(modes.modes[0].frequency, 0.2, 0.002);
  EXPECT_NEAR(modes.modes[1].frequency, 0.5, 0.005);

  const AeroDerivatives plate{FlatPlateDerivatives{}};
  const FlutterSweep sweep{5.0, 300.0, 59};
  const auto pair = flutter_speed(m, only(modes, {0, 1}), plate_wind(30.0), plate, 0.005, sweep);
  ASSERT_TRUE(pair) << pair.error().message();
  for (std::size_t n : {3u, 5u, 6u}) {
    ModalResult lowest = modes;
    lowest.modes.resize(n);
    const auto r = flutter_speed(m, lowest, plate_wind(30.0), plate, 0.005, sweep);
    ASSERT_TRUE(r) << n << ": " << r.error().message();
    EXPECT_NEAR(r->u_cr, pair->u_cr, 0.01 * pair->u_cr) << n;
  }
}

// Twelve modes from 0.3 to 1 (normalised) under eight strips of a 30 m flat plate: every
// branch followed in steps of 10 m/s settles, at 60, 120 and 180 m/s, on a root of the state matrix built at that
// root's own frequency (the p-k fixed point), no two branches share a root, and the roots are
// the same bits on one thread and on several. Alike, the strips share one aerodynamic block;
// with each strip's air density doubled and length halved s times (the same air, exactly) they
// are each their own, and the matrices are built strip by strip.
class FlutterStrips : public ::testing::TestWithParam<bool> {};

TEST_P(FlutterStrips, BranchesSettleOnTheStateMatrixRootsAtTheirOwnFrequency) {
  const bool alike = GetParam();
  const std::size_t n = 12;
  std::vector<double> omega_hat;
  for (std::size_t k = 0; k < n; ++k) omega_hat.push_back(0.3 + 0.7 * static_cast<double>(k) / (n - 1));
  const double q = 2.0 * kPi;
  std::vector<AeroStrip> strips;
  for (int s = 0; s < 8; ++s) {
    const double scale = alike ? 1.0 : std::ldexp(1.0, s);
    AeroStrip strip{{}, {}, 1.0, 30.0, 1.225 * scale, 37.5 / scale};
    for (std::size_t k = 0; k < n; ++k) {
      // Mass-normalised amplitudes of a 2e4 kg/m, 2e6 kg m^2/m, 300 m deck.
      const double shape = std::sin((s + 0.5) * (static_cast<double>(k) / 2 + 1) * kPi / 8.0);
      strip.h.push_back((k % 2 == 0 ? 2e-4 : 5e-5) * shape);
      strip.alpha.push_back((k % 2 == 0 ? 5e-6 : 2e-5) * shape);
    }
    strips.push_back(std::move(strip));
  }
  const AeroDerivatives plate{FlatPlateDerivatives{}};
  const double zeta = 0.005;
  const std::vector<double> speeds = {60.0, 120.0, 180.0};
  const auto follow = [&] {
    std::vector<FlutterBranch> branches;
    for (std::size_t k = 0; k < n; ++k) {
      const double o = omega_hat[k];
      branches.push_back({k, {-zeta * o, o * std::sqrt(1.0 - zeta * zeta)}, false, {}});
    }
    std::vector<std::vector<FlutterBranch>> at;
    for (int u = 10; u <= 180; u += 10) {
      follow_flutter_branches(strips, plate, omega_hat, zeta, q, u, branches);
      if (u % 60 == 0) at.push_back(branches);
    }
    return at;
  };
  const auto one = pool::with_threads(1, follow);
  const auto several = pool::with_threads(3, follow);
  for (std::size_t step = 0; step < one.size(); ++step) {
    for (AeroStrip& s : strips) s.u = speeds[step];
    for (std::size_t k = 0; k < n; ++k) {
      const FlutterBranch& b = one[step][k];
      EXPECT_EQ(b.root, several[step][k].root) << step << " " << k;
      ASSERT_TRUE(b.converged) << step << " " << k;
      const FlutterMatrices m = flutter_modal_matrices(strips, plate, omega_hat, zeta, q, b.root.imag());
      double nearest = std::numeric_limits<double>::infinity();
      for (const auto& r : state_matrix_roots(m.k, m.c)) nearest = std::min(nearest, std::abs(r - b.root));
      EXPECT_LT(nearest, 1e-10) << step << " " << k;
      for (std::size_t j = 0; j < k; ++j) EXPECT_GT(std::abs(one[step][j].root - b.root), 1e-6) << step << " " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Flutter, FlutterStrips, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Alike" : "EachOwn"; });

TEST(Flutter, RefusalsInOrder) {
  const model::Model m = testing::one_dof_deck(3);
  const ModalResult modes = *modal_analysis(m, {});
  const AeroDerivatives plate{FlatPlateDerivatives{}};
  const AeroDerivatives empty{TabulatedDerivatives{}};
  WindField bad_rho = wind();
  bad_rho.rho = 0.0;
  WindField nowhere = wind();
  nowhere.default_aero.reset();
  WindField along = wind();
  along.direction = {1.0, 0.0, 0.0};
  WindField low = wind();
  low.profile = WindProfile{LogProfile{2.0, 20.0, 0.4}};
  ModalResult rigid_only = modes;
  rigid_only.modes[0].omega = 1e-9;
  model::Model three = m;
  three.nodes.push_back({3, {0.0, 5.0, 10.0}});
  three.supports.push_back({3, testing::kFixed, {}, std::nullopt});

  struct Case {
    const char* name;
    std::expected<FlutterResult, WindError> got;
    std::string text;
  };
  const std::string sweep = "wind: flutter wind-speed sweep invalid - ";
  const std::string basis = "wind: modal basis does not match the model - ";
  const std::string no_section =
      "wind: no bar carries an aerodynamic section - there is no buffeting excitation to project onto the modes "
      "(assign an AeroSection or set default_aero)";
  const std::vector<Case> cases = {
      {"table first", flutter_speed(m, modes, bad_rho, empty, 0.0, {-1, -2, 0}),
       "wind: Scanlan flutter-derivative table invalid - flutter-derivative table is empty"},
      {"u_min", flutter_speed(m, modes, bad_rho, plate, 0.0, {0, -2, 0}),
       sweep + "u_min must be finite and > 0 (got 0)"},
      {"u_max", flutter_speed(m, modes, bad_rho, plate, 0.0, {10, 10, 0}),
       sweep + "u_max must be finite and > u_min (got u_max = 10, u_min = 10)"},
      {"u_max below", flutter_speed(m, modes, bad_rho, plate, 0.0, {10, 5, 0}),
       sweep + "u_max must be finite and > u_min (got u_max = 5, u_min = 10)"},
      {"n_intervals", flutter_speed(m, modes, bad_rho, plate, 0.0, {5, 10, 0}), sweep + "n_intervals must be >= 1"},
      {"zeta", flutter_speed(m, modes, bad_rho, plate, 0.0, {5, 10, 1}),
       "wind: spectral-buffeting parameter invalid - modal damping zeta must be finite and > 0 (got 0)"},
      {"wind field", flutter_speed(m, {}, bad_rho, plate, kZeta, {5, 10, 1}),
       "wind: air density rho must be finite and > 0 (got 0); q = 1/2 rho v^2 is otherwise meaningless"},
      {"empty basis", flutter_speed(m, {}, wind(), plate, kZeta, {5, 10, 1}),
       basis + "the modal basis is empty (run modal_analysis first)"},
      {"shape length", flutter_speed(three, modes, wind(), plate, kZeta, {5, 10, 1}),
       basis + "mode 0 shape has 12 DOFs but the model has n_full = 18"},
      {"rigid only", flutter_speed(m, rigid_only, wind(), plate, kZeta, {5, 10, 1}),
       basis + "no elastic modes (all rigid-body / non-finite) - the flutter eigenproblem has no restoring stiffness"},
      {"no section", flutter_speed(m, modes, nowhere, plate, kZeta, {5, 10, 1}), no_section},
      {"wind along the bar", flutter_speed(m, modes, along, plate, kZeta, {5, 10, 1}), no_section},
      {"below z0", flutter_speed(m, modes, low, plate, kZeta, {5, 10, 1}),
       "wind: bar 1 mid height z = 10 is out of the profile's valid range (must exceed 20); the mean-velocity "
       "profile cannot be evaluated there"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(c.got), c.text) << c.name;
}

}  // namespace
}  // namespace ksn::analysis
