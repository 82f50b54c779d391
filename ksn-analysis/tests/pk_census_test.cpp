// The census of a speed's p-k roots on twin sections: two equal heave-twist sections in one wind,
// each seen by its own strip, so that every p-k root is a double root of two independent shapes.
// A held root vouches for one of the two only. And on a section lighter in twist than the air it
// carries, whose twisting root turns real where the matrix is read above its own frequency.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <utility>
#include <vector>

#include "../src/wind/pk_census.hpp"
#include "../src/wind/pk_root.hpp"
#include "../src/wind/strip_groups.hpp"

namespace {

using namespace ksn::analysis;
using Complex = std::complex<double>;

// Merged roots, as the sweep reads them (relative).
constexpr double merged = 1e-7;

// Heave-twist sections in one wind at speed u, each seen by its own strip: unit modal masses of
// 10 m sections 20 m wide, the band normalised to 1 Hz at the top mode.
struct Sections {
  std::vector<double> omega_hat;
  double zeta = 0.005;
  double q = 2.0 * 3.141592653589793;
  AeroDerivatives derivs{FlatPlateDerivatives{}};
  std::vector<AeroStrip> strips;
  detail::StripGroups groups;

  Sections(std::vector<double> omega, std::vector<AeroStrip> seen)
      : omega_hat(std::move(omega)), strips(std::move(seen)), groups(detail::group_strips(strips)) {}

  FlutterBranch follow(std::size_t mode, Complex root) const {
    detail::FrozenSpectra spectra;
    return detail::follow_pk_branch(strips, groups, derivs, omega_hat, zeta, q, 1e-3 * 0.5, spectra,
                                    {mode, root, false, {}});
  }
};

// The heave (twist) of a unit modal mass on a 10 m section of `per_metre` t/m (t m^2/m).
double unit_modal(double per_metre) { return 1.0 / std::sqrt(1.0e3 * per_metre * 10.0); }

// Modes 0 and 1 heave and twist the first section, 2 and 3 the second, alike: 10 t/m and
// 100 t m^2/m.
struct Twins : Sections {
  explicit Twins(double u)
      : Sections({0.5, 1.0, 0.5, 1.0},
                 {{{unit_modal(10.0), 0.0, 0.0, 0.0}, {0.0, unit_modal(100.0), 0.0, 0.0}, u, 10.0, 1.225, 10.0},
                  {{0.0, 0.0, unit_modal(10.0), 0.0}, {0.0, 0.0, 0.0, unit_modal(100.0)}, u, 10.0, 1.225, 10.0}}) {}

  std::vector<FlutterBranch> census(const std::vector<Complex>& held) const {
    const auto settle = [&](std::span<const Complex> candidates) {
      std::vector<FlutterBranch> out;
      for (const Complex& r : candidates) out.push_back(follow(r.imag() < 0.75 ? 0 : 1, r));
      return out;
    };
    return detail::pk_census(strips, groups, derivs, omega_hat, zeta, q, 0.25, 2.0, merged, held, settle);
  }
};

TEST(PkCensus, EachRootOfATwinPairIsAccountedForByAHeldRootOfItsOwn) {
  const Twins twins(20.0);
  // The p-k roots of the two sections, each reached from its structural root.
  const FlutterBranch heave = twins.follow(0, {0.0, 0.5});
  const FlutterBranch twist = twins.follow(1, {0.0, 1.0});
  ASSERT_TRUE(heave.converged && twist.converged);
  ASSERT_LT(heave.root.real(), 0.0);
  ASSERT_LT(twist.root.real(), 0.0);
  const FlutterBranch heave_twin = twins.follow(2, {0.0, 0.5});
  ASSERT_LT(std::abs(heave_twin.root - heave.root), merged * std::abs(heave.root));

  // Both roots of both pairs held: nothing is left to find.
  EXPECT_TRUE(twins.census({heave.root, heave.root, twist.root, twist.root}).empty());
  // One root of a pair held once: the census finds the other, of the same value.
  for (const auto& [held, missing] : {std::pair{std::vector<Complex>{heave.root, twist.root, twist.root}, heave.root},
                                      std::pair{std::vector<Complex>{heave.root, heave.root, twist.root}, twist.root}}) {
    const std::vector<FlutterBranch> found = twins.census(held);
    ASSERT_FALSE(found.empty()) << missing;
    for (const FlutterBranch& b : found) {
      EXPECT_LT(std::abs(b.root - missing), 1e-8 * std::abs(missing)) << b.root << " for " << missing;
    }
  }
}

// A heave-twist section of 10 t/m whose polar inertia, 1 t m^2/m, is a fifth of the flat plate's
// added one at its 20 m width: read well above their own frequencies, its roots turn real (the
// air's added mass grows with the frequency), the heave's over the band's first cell.
struct LightTwist : Sections {
  explicit LightTwist(double u)
      : Sections({0.5, 1.0}, {{{unit_modal(10.0), 0.0}, {0.0, unit_modal(1.0)}, u, 10.0, 1.225, 10.0}}) {}

  // The census over [lo, hi] of the roots that `held` leaves, the held ones it hands back again
  // set aside.
  std::vector<Complex> census(const std::vector<Complex>& held, double lo, double hi) const {
    const auto settle = [&](std::span<const Complex> candidates) {
      std::vector<FlutterBranch> out;
      for (const Complex& r : candidates) out.push_back(follow(0, r));
      return out;
    };
    std::vector<Complex> out;
    for (const FlutterBranch& b : detail::pk_census(strips, groups, derivs, omega_hat, zeta, q, lo, hi, merged, held, settle)) {
      if (std::ranges::none_of(held, [&](const Complex& h) { return std::abs(b.root - h) <= merged * std::abs(h); })) {
        out.push_back(b.root);
      }
    }
    return out;
  }
};

// Its two p-k roots: the heave's, lightly damped, and the twist's, damped hard by the air.
struct LightTwistRoots {
  Complex heave;
  Complex twist;
};
LightTwistRoots light_twist_roots(const LightTwist& section) {
  const FlutterBranch heave = section.follow(0, {0.0, 0.5});
  EXPECT_TRUE(heave.converged);
  const std::vector<Complex> rest = section.census({heave.root}, 0.25, 2.0);
  EXPECT_EQ(rest.size(), 1u);
  const Complex twist = rest.empty() ? Complex{} : rest[0];
  EXPECT_LT(twist.real(), 20.0 * heave.root.real());
  return {heave.root, twist};
}

TEST(PkCensus, ARootTurningRealOverACellIsFoundUnlessHeld) {
  const LightTwist section(20.0);
  const auto [heave, twist] = light_twist_roots(section);
  // The band drawn coarse and fine, and wide: the cells the heave's root turns real over differ.
  for (const auto& [lo, hi] : {std::pair{0.25, 2.0}, std::pair{0.3, 0.6}, std::pair{0.1, 8.0}, std::pair{0.01, 2.0}}) {
    EXPECT_TRUE(section.census({heave, twist}, lo, hi).empty()) << lo << " " << hi;
    const std::vector<Complex> found = section.census({twist}, lo, hi);
    ASSERT_EQ(found.size(), 1u) << lo << " " << hi;
    EXPECT_LT(std::abs(found[0] - heave), 1e-8 * std::abs(heave)) << found[0];
  }
}

// The twist is overdamped where the matrices are read well below its frequency: its roots there
// are real, and its path enters the band within a cell, where no root of the cell's start shows
// it, to meet its own frequency near 0.5.
TEST(PkCensus, ARootEnteringTheBandOverACellIsFoundUnlessHeld) {
  const LightTwist section(20.0);
  const auto [heave, twist] = light_twist_roots(section);
  for (const auto& [lo, hi] : {std::pair{0.1, 0.6}, std::pair{0.15, 0.7}, std::pair{0.2, 0.55}, std::pair{0.12, 0.52},
                               std::pair{0.05, 0.8}, std::pair{0.3, 1.0}, std::pair{0.1, 8.0}}) {
    EXPECT_TRUE(section.census({heave, twist}, lo, hi).empty()) << lo << " " << hi;
    const std::vector<Complex> found = section.census({heave}, lo, hi);
    ASSERT_EQ(found.size(), 1u) << lo << " " << hi;
    EXPECT_LT(std::abs(found[0] - twist), 1e-8 * std::abs(twist)) << found[0];
  }
}

}  // namespace
