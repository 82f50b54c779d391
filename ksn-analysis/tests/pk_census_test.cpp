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
#include "../src/wind/still_air.hpp"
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

  FlutterBranch follow(std::size_t mode, Complex root) const { return follow({mode, root, false, {}}); }

  FlutterBranch follow(FlutterBranch from) const {
    detail::FrozenSpectra spectra;
    return detail::follow_pk_branch(strips, groups, derivs, omega_hat, zeta, q, floor, spectra, std::move(from));
  }

  // Each candidate settled as the sweep settles it: from its shape where it was read.
  std::vector<FlutterBranch> settle(std::span<const detail::FrozenRoot> candidates, std::size_t mode) const {
    std::vector<FlutterBranch> out;
    for (const detail::FrozenRoot& r : candidates) {
      out.push_back(follow(detail::frozen_root_start(strips, groups, derivs, omega_hat, zeta, q, floor, r, mode)));
    }
    return out;
  }

  double floor = 1e-3 * 0.5;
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
    const auto settle = [&](std::span<const detail::FrozenRoot> candidates) {
      std::vector<FlutterBranch> out;
      for (const detail::FrozenRoot& r : candidates) {
        const std::vector<FlutterBranch> one = Sections::settle({&r, 1}, r.root.imag() < 0.75 ? 0 : 1);
        out.push_back(one.front());
      }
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
    const auto settle = [&](std::span<const detail::FrozenRoot> candidates) { return Sections::settle(candidates, 0); };
    std::vector<Complex> out;
    for (const FlutterBranch& b : detail::pk_census(strips, groups, derivs, omega_hat, zeta, q, lo, hi, merged, held, settle)) {
      if (std::ranges::none_of(held, [&](const Complex& h) { return std::abs(b.root - h) <= merged * std::abs(h); })) {
        out.push_back(b.root);
      }
    }
    return out;
  }
};

bool found(const std::vector<Complex>& roots, Complex root) {
  return std::ranges::any_of(roots, [&](const Complex& r) { return std::abs(r - root) <= 1e-8 * std::abs(root); });
}

// Whether every root of `roots` is one of `allowed`.
bool only(const std::vector<Complex>& roots, const std::vector<Complex>& allowed) {
  return std::ranges::all_of(roots, [&](const Complex& r) { return found(allowed, r); });
}

// Its p-k roots: the heave's, lightly damped; the twist's, damped hard by the air; and a third,
// damped harder still near 0.22, where a path of the two modes meets its own frequency too.
struct LightTwistRoots {
  Complex heave;
  Complex twist;
  Complex third;
};
LightTwistRoots light_twist_roots(const LightTwist& section) {
  const FlutterBranch heave = section.follow(0, {0.0, 0.5});
  EXPECT_TRUE(heave.converged);
  const std::vector<Complex> rest = section.census({heave.root}, 0.25, 2.0);
  EXPECT_EQ(rest.size(), 1u);
  const Complex twist = rest.empty() ? Complex{} : rest[0];
  EXPECT_LT(twist.real(), 20.0 * heave.root.real());
  const std::vector<Complex> more = section.census({heave.root, twist}, 0.1, 0.6);
  EXPECT_EQ(more.size(), 1u);
  const Complex third = more.empty() ? Complex{} : more[0];
  EXPECT_LT(third.real(), twist.real());
  EXPECT_LT(third.imag(), 0.25);
  return {heave.root, twist, third};
}

TEST(PkCensus, ARootTurningRealOverACellIsFoundUnlessHeld) {
  const LightTwist section(20.0);
  const auto [heave, twist, third] = light_twist_roots(section);
  // The band drawn coarse and fine, and wide: the cells the heave's root turns real over differ.
  for (const auto& [lo, hi] : {std::pair{0.25, 2.0}, std::pair{0.3, 0.6}, std::pair{0.1, 8.0}, std::pair{0.01, 2.0}}) {
    EXPECT_TRUE(only(section.census({heave, twist}, lo, hi), {third})) << lo << " " << hi;
    EXPECT_TRUE(only(section.census({twist}, lo, hi), {heave, third})) << lo << " " << hi;
    EXPECT_TRUE(found(section.census({twist}, lo, hi), heave)) << lo << " " << hi;
  }
}

// The twist is overdamped where the matrices are read well below its frequency: its roots there
// are real, and its path enters the band within a cell, where no root of the cell's start shows
// it, to meet its own frequency near 0.5.
TEST(PkCensus, ARootEnteringTheBandOverACellIsFoundUnlessHeld) {
  const LightTwist section(20.0);
  const auto [heave, twist, third] = light_twist_roots(section);
  for (const auto& [lo, hi] : {std::pair{0.1, 0.6}, std::pair{0.15, 0.7}, std::pair{0.2, 0.55}, std::pair{0.12, 0.52},
                               std::pair{0.05, 0.8}, std::pair{0.3, 1.0}, std::pair{0.1, 8.0}}) {
    EXPECT_TRUE(only(section.census({heave, twist}, lo, hi), {third})) << lo << " " << hi;
    EXPECT_TRUE(only(section.census({heave}, lo, hi), {twist, third})) << lo << " " << hi;
    EXPECT_TRUE(found(section.census({heave}, lo, hi), twist)) << lo << " " << hi;
  }
}

// Each root a candidate is read as starts its settle on its own path: the third root, near
// 0.22, was found in no band, its candidates settling onto the heave's and the twist's roots.
TEST(PkCensus, ARootBesideTheHeldOnesIsFoundOnItsOwnPath) {
  const LightTwist section(20.0);
  const auto [heave, twist, third] = light_twist_roots(section);
  for (const auto& [lo, hi] : {std::pair{0.1, 0.6}, std::pair{0.15, 0.7}, std::pair{0.2, 0.55}, std::pair{0.12, 0.52},
                               std::pair{0.05, 0.8}, std::pair{0.1, 8.0}}) {
    const std::vector<Complex> roots = section.census({heave, twist}, lo, hi);
    ASSERT_EQ(roots.size(), 1u) << lo << " " << hi;
    EXPECT_LT(std::abs(roots[0] - third), 1e-8 * std::abs(third)) << roots[0];
  }
}

// Six heave modes of a 100 m deck 10 m wide, within 5 % of 1 Hz (sines along it, read by 40
// strips), in a wind of u: a family of nearly equal frequencies, 0.01 apart.
struct Family : Sections {
  Family(double mass, double u) : Sections({0.95, 0.96, 0.97, 0.98, 0.99, 1.0}, strips_of(mass, u)) {}

  static std::vector<AeroStrip> strips_of(double mass, double u) {
    const double pi = 3.141592653589793;
    std::vector<AeroStrip> out;
    for (int k = 0; k < 40; ++k) {
      const double x = (k + 0.5) * 2.5;
      AeroStrip strip{{}, std::vector<double>(6, 0.0), u, 10.0, 1.225, 2.5};
      for (int j = 1; j <= 6; ++j) strip.h.push_back(std::sqrt(2.0 / (mass * 100.0)) * std::sin(j * pi * x / 100.0));
      out.push_back(std::move(strip));
    }
    return out;
  }
};

TEST(PkCensus, TheRootAFamilyOfNearlyEqualFrequenciesLeavesUnheldIsFound) {
  // Light and heavy (100 and 1,000 kg/m); its roots are followed from the modes in still air, and
  // the census is told of all but one. Settled from its root as read, without its shape, a
  // candidate took a neighbour's root; and a root's nearest at a cell's end, taken for its own
  // path's end where the family shifts by a spacing over the cell, let a neighbour's held root
  // vouch for it: the census missed the root left in 17 of these 24 cases.
  for (const auto& [mass, u] :
       {std::pair{100.0, 1.0}, std::pair{100.0, 20.0}, std::pair{1000.0, 1.0}, std::pair{1000.0, 20.0}}) {
    const Family family(mass, u);
    std::vector<Complex> roots;
    for (FlutterBranch b : detail::still_air_branches(family.strips, family.groups, family.derivs,
                                                      family.omega_hat, family.zeta, family.q)) {
      b = family.follow(std::move(b));
      ASSERT_TRUE(b.converged) << mass << " " << u;
      roots.push_back(b.root);
    }
    ASSERT_EQ(roots.size(), 6u);
    const auto settle = [&](std::span<const detail::FrozenRoot> candidates) { return family.settle(candidates, 0); };
    // Told of every root, it finds none beside them.
    for (const FlutterBranch& b : detail::pk_census(family.strips, family.groups, family.derivs, family.omega_hat,
                                                    family.zeta, family.q, 0.1, 1.0, merged, roots, settle)) {
      EXPECT_TRUE(found(roots, b.root)) << mass << " kg/m, " << u << " m/s: " << b.root;
    }
    for (std::size_t left = 0; left < roots.size(); ++left) {
      std::vector<Complex> held = roots;
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(left));
      const std::vector<FlutterBranch> census = detail::pk_census(
          family.strips, family.groups, family.derivs, family.omega_hat, family.zeta, family.q, 0.1, 1.0, merged,
          held, settle);
      const auto is_left = [&](const FlutterBranch& b) {
        return std::abs(b.root - roots[left]) <= 1e-8 * std::abs(roots[left]);
      };
      EXPECT_TRUE(std::ranges::any_of(census, is_left)) << mass << " kg/m, " << u << " m/s, root " << left;
    }
  }
}

}  // namespace
