// The flutter sweep's step guards: the speed at which a branch reaches a table's knot, and the
// roots of the state matrix left to no branch when two branches share one.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <optional>
#include <vector>

#include "../src/wind/sweep_guards.hpp"

namespace {

using namespace ksn::analysis;
using Complex = std::complex<double>;

FlutterBranch at(Complex root) { return FlutterBranch{0, root, true, {}}; }

TEST(SweepGuards, AStepIsAimedAtTheFirstKnotItsBranchPasses) {
  // One strip of width 2 at a frequency scale of 0.5: K = w / u.
  const AeroDerivatives table{TabulatedDerivatives{{{0.5, 0, 0, 0, 0, 0, 0, 0, 0},
                                                    {1.0, 1, 0, 0, 0, 0, 0, 0, 0},
                                                    {2.0, 0, 0, 0, 0, 0, 0, 0, 0}}}};
  const std::vector<AeroStrip> strips{AeroStrip{{1.0}, {0.0}, 1.0, 2.0, 1.2, 1.0}};
  const detail::ReducedFrequencyKnots knots = detail::reduced_frequency_knots(table, strips, 0.5);
  struct Case {
    double w0, w1, u0, u1;
    std::optional<double> first;
  };
  const std::vector<Case> cases{
      {1.0, 1.0, 0.8, 1.6, 1.0},              // K from 1.25 to 0.625 passes the knot at 1
      {1.0, 1.0, 0.4, 2.4, 0.5},              // K from 2.5 to 0.42 passes 2, 1 and 0.5: 2 first
      {1.0, 1.2, 0.8, 1.6, 0.8 / 0.75},       // frequency linear in speed: 1 + (u - 0.8) / 4 = u
      {1.0, 1.0, 1.1, 1.6, std::nullopt},     // K from 0.91 to 0.625: no knot
      {1.0, 1.0, 0.8, 1.0 / (1.0 - 4e-4), std::nullopt},  // within a thousandth of 0.5 of the knot
  };
  for (const Case& c : cases) {
    const std::vector<FlutterBranch> from{at({-0.01, c.w0})};
    const std::vector<FlutterBranch> to{at({-0.01, c.w1})};
    const std::optional<double> got = detail::first_knot_passed(knots, from, to, c.u0, c.u1);
    ASSERT_EQ(got.has_value(), c.first.has_value()) << c.u0 << " " << c.u1;
    if (got) {
      EXPECT_NEAR(*got, *c.first, 1e-14) << c.u0 << " " << c.u1;
    }
  }
}

// Two modes apart: roots low = -0.01 + i sqrt(1 - 1e-4) and high = -0.012 + i sqrt(1.44 - 1.44e-4),
// with their conjugates, as the state matrix gives them.
const Complex low{-0.01, std::sqrt(1.0 - 1e-4)};
const Complex high{-0.012, std::sqrt(1.44 - 1.44e-4)};

std::vector<Complex> two_mode_roots() {
  FlutterMatrices mats{Eigen::MatrixXd::Zero(2, 2), Eigen::MatrixXd::Zero(2, 2)};
  mats.k.diagonal() << 1.0, 1.44;
  mats.c.diagonal() << 0.02, 0.024;
  return state_matrix_roots(mats.k, mats.c);
}

// Settles each image where it stands: the roots lost_roots keeps are then the unclaimed ones.
const auto settled_in_place = [](std::span<const detail::FrozenRoot> images) {
  std::vector<FlutterBranch> out;
  for (const detail::FrozenRoot& r : images) out.push_back(at(r.root));
  return out;
};

TEST(SweepGuards, TwoBranchesOnOneRootLeaveTheOtherRootUnclaimed) {
  const std::vector<Complex> roots = two_mode_roots();
  const auto lost = [&](std::vector<FlutterBranch> branches) {
    return detail::lost_roots({0.0, roots}, branches, 1e-7, settled_in_place);
  };
  // Each branch a little off its root, as the frozen matrices of another frequency give it.
  const Complex shift{2e-3, 0.2};
  EXPECT_TRUE(lost({at(low + shift), at(high + shift)}).empty());
  // The high branch's root nearer the low root than its own: paired one to one, both are claimed.
  EXPECT_TRUE(lost({at(low + 0.1 * shift), at(low + 0.4 * (high - low))}).empty());
  for (const Complex shared : {low, high + shift}) {
    const std::vector<FlutterBranch> left = lost({at(shared), at(shared * (1.0 + 1e-9))});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_LT(std::abs(left[0].root - (shared == low ? high : low)), 1e-12);
  }
}

TEST(SweepGuards, EveryRootIsClaimedWhileTheBranchesHoldDistinctRoots) {
  EXPECT_TRUE(detail::every_root_claimed(std::vector{at(low), at(high)}, 2, 1e-7));
  EXPECT_FALSE(detail::every_root_claimed(std::vector{at(low), at(low * (1.0 + 1e-9))}, 2, 1e-7));
  EXPECT_TRUE(detail::every_root_claimed(std::vector{at(low), at(low * (1.0 + 1e-9)), at(high)}, 2, 1e-7));
}

TEST(SweepGuards, ARootWhoseImageABranchClaimedIsStillFound) {
  // The state matrix at one frequency has the images low and high of two p-k roots. Two branches
  // hold the root whose image is high, the other root (own) is held by none. Settling an image at
  // its own frequency gives its root.
  const std::vector<Complex> roots = two_mode_roots();
  const Complex own{-0.003, 0.9};
  Complex held_root;
  int settled = 0;
  const auto settle = [&](std::span<const detail::FrozenRoot> images) {
    std::vector<FlutterBranch> out;
    for (const detail::FrozenRoot& image : images) {
      ++settled;
      const Complex r = image.root;
      out.push_back(at(std::abs(r - low) < 1e-9 ? own : std::abs(r - high) < 1e-9 ? held_root : r));
    }
    return out;
  };
  struct Case {
    Complex held;
    int settled;  // images settled: the one left, then the one the shared root claimed
  };
  // The held root near its own image; then nearer the other root's image, which it claims.
  for (const Case c : {Case{high + Complex{1e-3, -0.02}, 1}, Case{low + Complex{0.0, 0.05}, 2}}) {
    held_root = c.held;
    settled = 0;
    const std::vector<FlutterBranch> lost =
        detail::lost_roots({0.0, roots}, std::vector{at(c.held), at(c.held)}, 1e-7, settle);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].root, own);
    EXPECT_EQ(settled, c.settled);
  }
}

}  // namespace
