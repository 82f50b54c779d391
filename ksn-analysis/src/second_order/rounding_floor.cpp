// The rounding floors of a P-Delta pass's two convergence measures: below them the passes
// only exchange rounding noise, however well they have converged.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "ksn/analysis/dense_ops.hpp"
#include "ksn/analysis/second_order.hpp"

namespace ksn::analysis {

namespace {

/// Relative rounding of a residual entry: each product of the sum rounds by eps, and the
/// sums of a row add up to a few tens of terms.
constexpr double kResidualRounding = 16.0 * DBL_EPSILON;
/// The change between two passes holds the forward errors of both solves; the estimate of
/// one is itself no better than its order of magnitude.
constexpr double kChangeRounding = 8.0;

/// y += |A| |x|.
void add_abs_product(const solver::CscMatrix& a, std::span<const double> x, std::span<double> y) {
  const auto cols = a.col_ptrs();
  const auto rows = a.row_indices();
  const auto values = a.values();
  for (std::size_t j = 0; j < a.ncols() && j < x.size(); ++j) {
    const double xj = std::fabs(x[j]);
    if (xj == 0.0) continue;
    for (std::size_t e = cols[j]; e < cols[j + 1]; ++e) y[rows[e]] += std::fabs(values[e]) * xj;
  }
}

}  // namespace

PassFloors pass_rounding_floors(const PassOperands& pass, const HeldLdlt& factor) {
  const std::size_t n = pass.u.size();
  std::vector<double> sums(n, 0.0);
  add_abs_product(pass.stiffness, pass.u, sums);
  add_abs_product(pass.geometric, pass.u, sums);
  const double scale = std::max({max_abs(pass.rhs), max_abs(pass.ku), max_abs(pass.kgu), DBL_MIN});

  // One step of iterative refinement on the pass's own factor: its correction is the size of
  // the solve's forward error, which grows with the tangent's condition number.
  std::vector<double> correction(n, 0.0);
  pass.tangent.multiply(pass.u, correction);
  for (std::size_t i = 0; i < n; ++i) correction[i] = pass.solved_rhs[i] - correction[i];
  factor.factor().solve(correction.data(), n, 1);
  return PassFloors{kChangeRounding * max_abs(correction) / std::max(max_abs(pass.u), DBL_MIN),
                    kResidualRounding * max_abs(sums) / scale};
}

}  // namespace ksn::analysis
