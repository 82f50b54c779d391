// One p-k branch followed where its passes crawl: a heave section the air damps toward critical,
// whose two oscillating p-k roots meet and vanish at a fold, leaving its real roots.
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

}  // namespace
