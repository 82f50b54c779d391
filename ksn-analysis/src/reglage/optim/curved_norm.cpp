// The L1 and Linf objectives with an added curvature: bound variables beside the factors (one
// per factor for L1, one for them all for Linf), minimised by the working-set method from the
// simplex's optimum.
#include <cmath>

#include "ksn/analysis/qp_working_set.hpp"

namespace ksn::analysis {
namespace {

/// The problem's rows over z = (x, bound variables): zero coefficients on the bounds, room
/// kept for `extra` rows more.
std::vector<ConstraintRow> widen(std::span<const ConstraintRow> rows, std::size_t n_z, std::size_t extra) {
  std::vector<ConstraintRow> out;
  out.reserve(rows.size() + extra);
  for (const ConstraintRow& r : rows) {
    ConstraintRow z{r.origin, r.coefficients, r.rhs};
    z.coefficients.resize(n_z, 0.0);
    out.push_back(std::move(z));
  }
  return out;
}

/// Back on the factors: the problem's own rows' multipliers and the curvature's gradient C (x − c).
WorkingSetOptimum on_factors(WorkingSetOptimum optimum, std::size_t n, std::size_t n_ineq, const QpCurvature& curvature) {
  WorkingSetOptimum out;
  out.x.assign(optimum.x.begin(), optimum.x.begin() + static_cast<std::ptrdiff_t>(n));
  out.equality_multipliers = std::move(optimum.equality_multipliers);
  out.inequality_multipliers.assign(optimum.inequality_multipliers.begin(),
                                    optimum.inequality_multipliers.begin() + static_cast<std::ptrdiff_t>(n_ineq));
  out.gradient.assign(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) out.gradient[i] += curvature.matrix[i * n + j] * (out.x[j] - curvature.centre[j]);
  }
  return out;
}

}  // namespace

std::expected<WorkingSetOptimum, OptimError> solve_curved_l1(std::size_t n, std::span<const double> w,
                                                             std::span<const ConstraintRow> eq,
                                                             std::span<const ConstraintRow> ineq,
                                                             const QpCurvature& curvature,
                                                             std::span<const double> start) {
  // z = (x, t) with t_j >= w_j |x_j|: the norm is Σ t, linear, and the curvature acts on x.
  const std::size_t n_z = 2 * n;
  const std::vector<ConstraintRow> eq_z = widen(eq, n_z, 0);
  std::vector<ConstraintRow> ineq_z = widen(ineq, n_z, 2 * n);
  std::vector<double> z(start.begin(), start.end());
  z.resize(n_z, 0.0);
  // The start holds one bound row of each t_j at equality: the model is flat along t_j, and
  // the multipliers of its two rows share its unit cost, so the last one held never leaves.
  std::vector<std::size_t> working;
  for (std::size_t j = 0; j < n; ++j) {
    z[n + j] = w[j] * std::fabs(start[j]);
    for (const double sign : {1.0, -1.0}) {
      std::vector<double> a(n_z, 0.0);
      a[j] = sign * w[j];
      a[n + j] = -1.0;
      ineq_z.push_back({{sign > 0.0 ? RowOrigin::Kind::UnknownUpper : RowOrigin::Kind::UnknownLower, j}, std::move(a), 0.0});
    }
    working.push_back(start[j] < 0.0 ? ineq_z.size() - 1 : ineq_z.size() - 2);
  }

  std::vector<double> h(n_z * n_z, 0.0), q(n_z, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const double c = curvature.matrix[i * n + j];
      h[i * n_z + j] = c;
      q[i] -= c * curvature.centre[j];
    }
    q[n + i] = 1.0;
  }
  auto optimum = solve_working_set(n_z, h, q, eq_z, ineq_z, std::move(z), std::move(working));
  if (!optimum) return std::unexpected(std::move(optimum.error()));

  return on_factors(std::move(*optimum), n, ineq.size(), curvature);
}

std::expected<WorkingSetOptimum, OptimError> solve_curved_linf(std::size_t n, std::span<const double> w,
                                                               std::span<const ConstraintRow> eq,
                                                               std::span<const ConstraintRow> ineq,
                                                               const QpCurvature& curvature,
                                                               std::span<const double> start) {
  // z = (x, t) with t >= w_j |x_j| for every j: the norm is t, linear, and the curvature acts on x.
  const std::size_t n_z = n + 1;
  const std::vector<ConstraintRow> eq_z = widen(eq, n_z, 0);
  std::vector<ConstraintRow> ineq_z = widen(ineq, n_z, 2 * n);
  std::vector<double> z(start.begin(), start.end());
  double t = 0.0;
  std::size_t largest = 0;
  for (std::size_t j = 0; j < n; ++j) {
    if (w[j] * std::fabs(start[j]) > t) {
      t = w[j] * std::fabs(start[j]);
      largest = j;
    }
  }
  z.push_back(t);
  // The start holds the bound row of its largest factor at equality: the model is flat along t,
  // and the multipliers of the bound rows share its unit cost, so the last one held never leaves.
  std::vector<std::size_t> working;
  for (std::size_t j = 0; j < n; ++j) {
    for (const double sign : {1.0, -1.0}) {
      std::vector<double> a(n_z, 0.0);
      a[j] = sign * w[j];
      a[n] = -1.0;
      ineq_z.push_back({{sign > 0.0 ? RowOrigin::Kind::UnknownUpper : RowOrigin::Kind::UnknownLower, j}, std::move(a), 0.0});
    }
    if (j == largest) working.push_back(start[j] < 0.0 ? ineq_z.size() - 1 : ineq_z.size() - 2);
  }

  std::vector<double> h(n_z * n_z, 0.0), q(n_z, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const double c = curvature.matrix[i * n + j];
      h[i * n_z + j] = c;
      q[i] -= c * curvature.centre[j];
    }
  }
  q[n] = 1.0;
  auto optimum = solve_working_set(n_z, h, q, eq_z, ineq_z, std::move(z), std::move(working));
  if (!optimum) return std::unexpected(std::move(optimum.error()));

  return on_factors(std::move(*optimum), n, ineq.size(), curvature);
}

}  // namespace ksn::analysis
