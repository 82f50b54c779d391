// One p-k branch followed where its passes crawl: a heave section the air damps toward critical,
// whose two oscillating p-k roots meet and vanish at a fold, leaving its real roots; and past the
// fold, beside a twist that still oscillates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "../src/wind/pk_root.hpp"
#include "../src/wind/strip_groups.hpp"
#include "ksn/analysis/flutter_tools.hpp"

namespace {

using namespace ksn::analysis;
using Complex = std::complex<double>;

// A 10 m section of 1 t/m, 10 m wide, heaving at 1 Hz without structural damping: the air's
// damping reaches critical near 337 m/s.
struct HeaveSection {
  std::vector<double> omega_hat{1.0};
  double q = 2.0 * 3.141592653589793;
  double floor = 1e-3;
  AeroDerivatives derivs{FlatPlateDerivatives{}};
  std::vector<AeroStrip> strips;

  explicit HeaveSection(double u) { strips.push_back({{1.0 / std::sqrt(1.0e3 * 10.0)}, {0.0}, u, 10.0, 1.225, 10.0}); }

  FlutterBranch follow(Complex from) const {
    detail::FrozenSpectra spectra;
    return detail::follow_pk_branch(strips, detail::group_strips(strips), derivs, omega_hat, 0.0, q, floor, spectra,
                                    {0, from, false, {}});
  }

  // How far `root` lies from the nearest root of the state matrix built at its own frequency (the
  // floor's, for a real root).
  double miss(Complex root) const {
    const FlutterMatrices m = flutter_modal_matrices(strips, derivs, omega_hat, 0.0, q, std::max(root.imag(), floor));
    double out = std::numeric_limits<double>::infinity();
    for (const Complex& r : state_matrix_roots(m.k, m.c)) out = std::min(out, std::abs(r - root));
    return out;
  }
};

TEST(PkRoot, PassesThatCrawlSettleOnAPkRoot) {
  // Below the fold an oscillating root; past it (337.1 m/s: the miss Im root(w) - w peaks at
  // -1e-4 near w = 0.3) only real roots. The passes crawled there, on one side toward the
  // fold's root and on the other toward no root at all, and handed back where they stopped.
  struct Case {
    double u;
    bool oscillates;
  };
  for (const Case c : {Case{336.8, true}, Case{337.0, true}, Case{337.1, false}, Case{337.2, false}}) {
    const HeaveSection section(c.u);
    const FlutterBranch b = section.follow({-0.1, 0.9});
    ASSERT_TRUE(b.converged) << c.u;
    EXPECT_EQ(b.root.imag() > section.floor, c.oscillates) << c.u << ": " << b.root;
    EXPECT_LT(b.root.real(), 0.0) << c.u;
    EXPECT_LT(section.miss(b.root), 1e-9) << c.u << ": " << b.root;
  }
}

// The heave section above beside a twist of its own at 3 Hz (10 t m^2/m) on a strip of its own.
struct HeaveBesideTwist {
  std::vector<double> omega_hat{1.0, 3.0};
  double q = 2.0 * 3.141592653589793;
  double floor = 1e-3;
  AeroDerivatives derivs{FlatPlateDerivatives{}};
  std::vector<AeroStrip> strips;

  explicit HeaveBesideTwist(double u) {
    strips.push_back({{1.0 / std::sqrt(1.0e3 * 10.0), 0.0}, {0.0, 0.0}, u, 10.0, 1.225, 10.0});
    strips.push_back({{0.0, 0.0}, {0.0, 1.0 / std::sqrt(1.0e4 * 10.0)}, u, 10.0, 1.225, 10.0});
  }
};

TEST(PkRoot, AHeaveBranchPastItsFoldSettlesOnTheRealAxis) {
  // Past the fold (337.1 m/s) the heave has real roots only. From 337.2 m/s, wherever its branch
  // starts, it settles on the axis, exactly: a root real to rounding was kept where its imaginary
  // part rounded above zero and dropped for an oscillating root where it rounded to or below
  // zero. (At 337.1 m/s the miss peaks 1e-4 short of zero and two of these starts still crawl.)
  for (double u = 337.2; u <= 340.0; u += 0.1) {
    const HeaveBesideTwist s(u);
    for (const Complex from : {Complex{-0.1, 0.9}, Complex{-0.9, 0.4}, Complex{-0.97, 0.33}, Complex{-0.5, 0.5},
                               Complex{-0.8, 0.1}, Complex{-0.3, 0.7}}) {
      detail::FrozenSpectra spectra;
      const FlutterBranch b = detail::follow_pk_branch(s.strips, detail::group_strips(s.strips), s.derivs,
                                                       s.omega_hat, 0.0, s.q, s.floor, spectra, {0, from, false, {}});
      ASSERT_TRUE(b.converged) << u << " from " << from;
      EXPECT_EQ(b.root.imag(), 0.0) << u << " from " << from << ": " << b.root;
      EXPECT_LT(b.root.real(), 0.0) << u << " from " << from;
      const FlutterMatrices m = flutter_modal_matrices(s.strips, s.derivs, s.omega_hat, 0.0, s.q, s.floor);
      double miss = std::numeric_limits<double>::infinity();
      for (const Complex& r : state_matrix_roots(m.k, m.c)) miss = std::min(miss, std::abs(r - b.root));
      EXPECT_LT(miss, 1e-9) << u << " from " << from;
    }
  }
}

}  // namespace
