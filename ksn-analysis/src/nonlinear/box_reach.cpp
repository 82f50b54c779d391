// Phase one of a bounded-variable simplex on a dense tableau: one artificial per row carries the
// residual, nonbasic unknowns sit at either bound, and Bland's rule keeps degenerate pivots from
// cycling.
#include "box_reach.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "ksn/util/interrupt.hpp"

namespace ksn::analysis::nonlinear {

namespace {
/// A tableau entry below this is taken as zero in the ratio test.
constexpr double kPivot = 1e-12;
/// A reduced cost below this share of its column's scale does not improve the residual.
constexpr double kImproves = 1e-12;
/// The residual left that still counts as meeting the equations, as a share of the scale.
constexpr double kMet = 1e-9;
}  // namespace

bool box_reaches(const Eigen::MatrixXd& a, const Eigen::VectorXd& b, std::span<const double> lo,
                 std::span<const double> hi) {
  using Eigen::Index;
  const Index rows = a.rows();
  const Index n = a.cols();
  const Index cols = n + rows;
  const double inf = std::numeric_limits<double>::infinity();
  // p = lo + s with 0 ≤ s ≤ hi − lo; the artificials (columns n..) have no upper bound.
  Eigen::VectorXd lo_v(n);
  for (Index j = 0; j < n; ++j) lo_v(j) = lo[static_cast<std::size_t>(j)];
  const Eigen::VectorXd rest = b - a * lo_v;
  const double scale = std::max({b.lpNorm<Eigen::Infinity>(), (a * lo_v).lpNorm<Eigen::Infinity>(), 0.0});
  // Each unknown's reduced cost is in the residual's unit over its own (the pressures' units
  // are the user's), an artificial's in none: each is judged against the largest entry of its
  // own column of [A | D], the artificials' being 1.
  std::vector<double> column_scale(static_cast<std::size_t>(cols), 1.0);
  for (Index j = 0; j < n; ++j) column_scale[static_cast<std::size_t>(j)] = a.col(j).lpNorm<Eigen::Infinity>();
  std::vector<double> upper(static_cast<std::size_t>(cols), inf);
  for (Index j = 0; j < n; ++j) upper[static_cast<std::size_t>(j)] = hi[static_cast<std::size_t>(j)] - lo[static_cast<std::size_t>(j)];

  // The tableau B⁻¹[A | D] with the artificials as the first basis (B = D = diag(sign)).
  Eigen::MatrixXd t(rows, cols);
  Eigen::VectorXd value(rows);
  std::vector<Index> basis(static_cast<std::size_t>(rows));
  for (Index i = 0; i < rows; ++i) {
    const double sign = rest(i) < 0.0 ? -1.0 : 1.0;
    t.row(i).head(n) = sign * a.row(i);
    t.row(i).tail(rows).setZero();
    t(i, n + i) = 1.0;
    value(i) = std::fabs(rest(i));
    basis[static_cast<std::size_t>(i)] = n + i;
  }
  std::vector<bool> at_upper(static_cast<std::size_t>(cols), false);
  std::vector<bool> in_basis(static_cast<std::size_t>(cols), false);
  for (const Index j : basis) in_basis[static_cast<std::size_t>(j)] = true;
  const auto residual = [&] {
    double sum = 0.0;
    for (Index i = 0; i < rows; ++i) {
      if (basis[static_cast<std::size_t>(i)] >= n) sum += value(i);
    }
    return sum;
  };

  while (residual() > kMet * scale) {
    poll_interrupt();
    // Reduced costs of the residual: 1 on artificials less the basis costs' combination.
    Eigen::RowVectorXd cost_row = Eigen::RowVectorXd::Zero(cols);
    for (Index i = 0; i < rows; ++i) {
      if (basis[static_cast<std::size_t>(i)] >= n) cost_row -= t.row(i);
    }
    cost_row.tail(rows).array() += 1.0;
    Index entering = -1;
    for (Index j = 0; j < cols && entering < 0; ++j) {
      const auto js = static_cast<std::size_t>(j);
      if (in_basis[js] || upper[js] == 0.0) continue;
      const double rc = cost_row(j);
      const double least = kImproves * column_scale[js];
      if ((!at_upper[js] && rc < -least) || (at_upper[js] && rc > least)) entering = j;
    }
    if (entering < 0) return false;
    const auto es = static_cast<std::size_t>(entering);
    const double dir = at_upper[es] ? -1.0 : 1.0;
    // The basic values move by −dir·t·column as the entering unknown moves t off its bound.
    double step = upper[es];
    Index leaving = -1;
    bool leaves_at_upper = false;
    for (Index i = 0; i < rows; ++i) {
      const double move = -dir * t(i, entering);
      const auto bs = static_cast<std::size_t>(basis[static_cast<std::size_t>(i)]);
      double limit = inf;
      bool to_upper = false;
      if (move < -kPivot) {
        limit = value(i) / -move;
      } else if (move > kPivot && std::isfinite(upper[bs])) {
        limit = (upper[bs] - value(i)) / move;
        to_upper = true;
      }
      const bool earlier =
          leaving >= 0 && basis[static_cast<std::size_t>(i)] < basis[static_cast<std::size_t>(leaving)];
      if (limit < step || (limit == step && earlier)) {
        step = limit;
        leaving = i;
        leaves_at_upper = to_upper;
      }
    }
    // The residual is bounded below, so a step without limit is a flat move: nothing improves.
    if (!std::isfinite(step)) return false;
    value -= dir * step * t.col(entering);
    if (leaving < 0) {
      at_upper[es] = !at_upper[es];
      continue;
    }
    const auto out = static_cast<std::size_t>(basis[static_cast<std::size_t>(leaving)]);
    in_basis[out] = false;
    at_upper[out] = leaves_at_upper;
    value(leaving) = at_upper[es] ? upper[es] - step : step;
    in_basis[es] = true;
    at_upper[es] = false;
    basis[static_cast<std::size_t>(leaving)] = entering;
    const double pivot = t(leaving, entering);
    t.row(leaving) /= pivot;
    for (Index i = 0; i < rows; ++i) {
      if (i == leaving) continue;
      const double f = t(i, entering);
      if (f != 0.0) t.row(i) -= f * t.row(leaving);
    }
  }
  return true;
}

}  // namespace ksn::analysis::nonlinear
