// The deck camber's Newton step, its sensitivity taken by raising each target in turn.
#include "camber_step.hpp"

#include <cmath>
#include <optional>
#include <utility>

namespace ksn::analysis::suspension_detail {
namespace {

/// Gaussian elimination with partial pivoting of the n x n column-major `a` on `b`; nothing
/// when a pivot vanishes or the solution is not finite.
std::optional<std::vector<double>> solve_dense(std::vector<double> a, std::vector<double> b) {
  const std::size_t n = b.size();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i) {
      // In column-major storage a[k * n + i] is row i of column k, so this scans down the pivot
      // column.
      if (std::fabs(a[k * n + i]) > std::fabs(a[k * n + p])) p = i;
    }
    // Written as a negated comparison so that a NaN pivot is refused along with a zero one.
    if (!(std::fabs(a[k * n + p]) > 0.0)) return std::nullopt;
    if (p != k) {
      for (std::size_t j = 0; j < n; ++j) std::swap(a[j * n + k], a[j * n + p]);
      std::swap(b[k], b[p]);
    }
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = a[k * n + i] / a[k * n + k];
      // Starts at k + 1: entries below the diagonal are not cleared, as back substitution reads
      // only the upper triangle.
      for (std::size_t j = k + 1; j < n; ++j) a[j * n + i] -= f * a[j * n + k];
      b[i] -= f * b[k];
    }
  }
  for (std::size_t k = n; k-- > 0;) {
    double s = b[k];
    for (std::size_t j = k + 1; j < n; ++j) s -= a[j * n + k] * b[j];
    b[k] = s / a[k * n + k];
    if (!std::isfinite(b[k])) return std::nullopt;
  }
  return b;
}

}  // namespace

// Fails when a raised solve fails; an empty optional means the solves worked but the linear system
// gave no usable step.
std::expected<std::optional<std::vector<double>>, CableStaticError> camber_newton_step(
    model::Model& shifted, std::span<const std::size_t> positions, std::span<const double> u_full,
    std::span<const double> d, double step, const CableStaticOptions& inner) {
  const std::size_t n = positions.size();
  std::vector<double> jac(n * n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    double& z = shifted.nodes[positions[k]].pos.z;
    const double z0 = z;
    // Each target costs one full cable solve, started from the current displacements u_full.
    z = z0 + step;
    auto raised = solve_cable_static(shifted, inner, u_full);
    // Restored before the error check, so shifted keeps its geometry on failure too.
    z = z0;
    if (!raised) return std::unexpected(std::move(raised.error()));
    const std::vector<double>& u = raised->results.cases.front().u_full;
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t dof = 6 * positions[j] + 2;
      // Column k, row j: the raised node's own height adds 1 on the diagonal. With step 0.1 and a
      // displacement going from -0.50 to -0.47, the diagonal entry is 1 + 0.3 = 1.3.
      jac[k * n + j] = (j == k ? 1.0 : 0.0) + (u[dof] - u_full[dof]) / step;
    }
  }
  std::vector<double> rhs(n);
  // Newton's equation: the Jacobian times the height changes equals -d.
  for (std::size_t k = 0; k < n; ++k) rhs[k] = -d[k];
  return solve_dense(std::move(jac), std::move(rhs));
}

}  // namespace ksn::analysis::suspension_detail
