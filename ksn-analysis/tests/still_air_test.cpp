// Where the flutter branches start: the modes in still air, whose added mass lowers a light
// mode's frequency below the frequencies its frozen roots stay oscillating at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "../src/wind/pk_root.hpp"
#include "../src/wind/still_air.hpp"
#include "../src/wind/strip_groups.hpp"
#include "ksn/analysis/flutter_tools.hpp"

namespace {

using namespace ksn::analysis;
using Complex = std::complex<double>;

constexpr double pi = 3.141592653589793;

// Modes of a 100 m deck, 10 m wide, of 1 Hz times `omega_hat`, in heave or in twist (sines along
// the deck, the j-th with j half-waves, read by 40 strips at their midpoints, where the sines are
// orthogonal), at the speed where the lowest mode's reduced frequency is 100. The flat plate's
// added mass is pi rho B^2 / 4 in heave and pi rho B^4 / 128 in twist per metre.
struct Deck {
  std::vector<double> omega_hat;
  std::vector<bool> twists;
  double mass;  // kg/m in heave, kg m^2/m in twist
  double q = 2.0 * pi;
  double width = 10.0;
  double rho = 1.225;
  AeroDerivatives derivs{FlatPlateDerivatives{}};
  std::vector<AeroStrip> strips;

  Deck(std::vector<double> omega, std::vector<bool> twist, double m)
      : omega_hat(std::move(omega)), twists(std::move(twist)), mass(m) {
    const double length = 100.0;
    const int count = 40;
    const double u = width * q * *std::ranges::min_element(omega_hat) / 100.0;
    for (int k = 0; k < count; ++k) {
      const double x = (k + 0.5) * length / count;
      AeroStrip strip{{}, {}, u, width, rho, length / count};
      for (std::size_t j = 0; j < omega_hat.size(); ++j) {
        const double shape = std::sqrt(2.0 / (mass * length)) * std::sin(static_cast<double>(j + 1) * pi * x / length);
        strip.h.push_back(twists[j] ? 0.0 : shape);
        strip.alpha.push_back(twists[j] ? shape : 0.0);
      }
      strips.push_back(std::move(strip));
    }
  }

  // Mode j's frequency in still air: its own over sqrt(1 + added mass / own mass).
  double still(std::size_t j) const {
    const double added = twists[j] ? pi * rho * std::pow(width, 4) / 128.0 : pi * rho * width * width / 4.0;
    return omega_hat[j] / std::sqrt(1.0 + added / mass);
  }

  std::vector<FlutterBranch> start() const {
    return detail::still_air_branches(strips, detail::group_strips(strips), derivs, omega_hat, 0.0, q);
  }

  // How far `root` lies from the nearest root of the state matrix built at its own frequency.
  double miss(Complex root) const {
    const FlutterMatrices m = flutter_modal_matrices(strips, derivs, omega_hat, 0.0, q, root.imag());
    double out = std::numeric_limits<double>::infinity();
    for (const Complex& r : state_matrix_roots(m.k, m.c)) out = std::min(out, std::abs(r - root));
    return out;
  }
};

TEST(StillAir, ModesStartAtTheirAddedMassFrequencies) {
  // Heavy and light, in heave and in twist; six modes within 5 % of each other. The light ones'
  // air weighs 4.8 (heave) and 3.0 (twist) times their own mass: at their own frequency every
  // frozen root of the family is real, and a branch started at its structural root looked for
  // its p-k root there.
  const std::vector<double> family{0.95, 0.96, 0.97, 0.98, 0.99, 1.0};
  struct Case {
    const char* name;
    std::vector<bool> twists;
    double mass;
  };
  const std::vector<Case> cases{
      {"heavy heave", std::vector<bool>(6, false), 1000.0},
      {"light heave", std::vector<bool>(6, false), 20.0},
      {"heavy twist", std::vector<bool>(6, true), 10000.0},
      {"light twist", std::vector<bool>(6, true), 100.0},
      {"light heave and twist", {false, true, false, true, false, true}, 50.0},
  };
  for (const Case& c : cases) {
    const Deck deck(family, c.twists, c.mass);
    const std::vector<FlutterBranch> start = deck.start();
    ASSERT_EQ(start.size(), family.size()) << c.name;
    std::vector<double> expected;
    for (std::size_t j = 0; j < family.size(); ++j) expected.push_back(deck.still(j));
    std::ranges::sort(expected);
    // The family's spacing in still air: 0.4 % of a light heave's frequency.
    double spacing = std::numeric_limits<double>::infinity();
    for (std::size_t j = 1; j < expected.size(); ++j) spacing = std::min(spacing, expected[j] - expected[j - 1]);
    std::vector<Complex> settled;
    for (std::size_t j = 0; j < start.size(); ++j) {
      // Still air to within the circulation's share: a light mode's reduced frequency falls with
      // its frequency, to 38 for the twist of the mixed family, which the circulation still
      // moves by 1.2 %.
      EXPECT_NEAR(start[j].root.imag(), expected[j], 2e-2 * expected[j]) << c.name << " " << j;
      EXPECT_LT(start[j].root.real(), 0.0) << c.name << " " << j;
      // Each is followed to a p-k root of its own, a small share of the spacing away.
      detail::FrozenSpectra spectra;
      const FlutterBranch b = detail::follow_pk_branch(deck.strips, detail::group_strips(deck.strips), deck.derivs,
                                                       deck.omega_hat, 0.0, deck.q, 1e-3, spectra, start[j]);
      ASSERT_TRUE(b.converged) << c.name << " " << j;
      EXPECT_LT(std::abs(b.root - start[j].root), 0.05 * spacing) << c.name << " " << j;
      EXPECT_LT(deck.miss(b.root), 1e-9) << c.name << " " << j;
      for (const Complex& other : settled) EXPECT_GT(std::abs(b.root - other), 0.5 * spacing) << c.name << " " << j;
      settled.push_back(b.root);
    }
  }
}

TEST(StillAir, AirThatIsNoMassLeavesTheStructuralStart) {
  // A table whose highest row's H4 takes away more mass than a light mode has: no still-air
  // frequency exists, and the branches start from the structural roots as before.
  FlutterDerivativeRow row{1.0, 0.0, 0.0, 0.0, -5.0, 0.0, 0.0, 0.0, 0.0};
  Deck deck({0.95, 1.0}, {false, false}, 20.0);
  deck.derivs = AeroDerivatives{TabulatedDerivatives{{row}}};
  EXPECT_TRUE(deck.start().empty());
  row[4] = 5.0;
  deck.derivs = AeroDerivatives{TabulatedDerivatives{{row}}};
  EXPECT_EQ(deck.start().size(), 2u);
}

}  // namespace
