// The modes of a stiffness-mass pencil whose frequencies span many orders of magnitude: the
// low end from the reduction by the factor of K, the high end from the reduction by M's.
#include "wide_spectrum.hpp"

#include <cmath>
#include <limits>

#include "ksn/solver/symmetric_eigen.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis::detail {

namespace {

using Index = Eigen::Index;

// Below this spread the reduction by M keeps even the lowest eigenvalue to about 1e-9.
constexpr double kWideSpread = 1e7;

constexpr double kInf = std::numeric_limits<double>::infinity();

bool wide(const std::vector<double>& by_m) {
  if (by_m.empty() || !(by_m.back() > 0.0)) return false;
  return !(by_m.front() > 0.0) || by_m.back() / by_m.front() > kWideSpread;
}

/// The eigenvalues lambda = 1 / theta of the reduction by K, ascending (theta descending); a
/// theta lost to rounding (<= 0) stands for an infinite lambda.
std::vector<double> inverted(const Eigen::VectorXd& theta) {
  const Index n = theta.size();
  std::vector<double> out(static_cast<std::size_t>(n));
  for (Index j = 0; j < n; ++j) {
    const double t = theta(n - 1 - j);
    out[static_cast<std::size_t>(j)] = t > 0.0 ? 1.0 / t : kInf;
  }
  return out;
}

/// How many of the lowest eigenvalues to take from the reduction by K. Mode j below the split
/// carries a rounding of about eps by_k[j] / by_k[0], mode j above it eps by_m.back() / by_m[j];
/// among the splits whose larger factor is within the square root of the spread (or the least
/// one, if larger), the widest gap wins, so that no cluster of modes is cut in two.
std::size_t low_count(const std::vector<double>& by_k, const std::vector<double>& by_m) {
  const std::size_t n = by_m.size();
  const double lowest = by_k.front();
  const double highest = by_m.back();
  const auto cost = [&](std::size_t s) {
    const double below = by_k[s - 1] / lowest;
    const double above = s < n ? (by_m[s] > 0.0 ? highest / by_m[s] : kInf) : 1.0;
    return std::max(below, above);
  };
  double least = kInf;
  for (std::size_t s = 1; s <= n; ++s) least = std::min(least, cost(s));
  const double allowed = std::max(least, std::sqrt(highest / lowest));
  std::size_t pick = n;
  double widest = 1.0;
  for (std::size_t s = 1; s < n; ++s) {
    const double gap = by_m[s] / by_k[s - 1];
    if (cost(s) <= allowed && gap > widest) {
      widest = gap;
      pick = s;
    }
  }
  return pick;
}

}  // namespace

std::optional<EigenPairs> modal_eigenpairs(DenseView k, DenseView m) {
  std::optional<EigenPairs> by_m = generalized_eigenpairs(k, m);
  if (!by_m || !wide(by_m->values)) return by_m;
  std::optional<Eigen::MatrixXd> l = dense_cholesky(k);
  if (!l) return by_m;
  poll_interrupt();
  std::optional<solver::SymmetricEigen> by_k = solver::symmetric_eigen(reduce_to_standard(*l, m));
  if (!by_k) return by_m;
  poll_interrupt();
  const std::vector<double> low = inverted(by_k->values);
  const std::size_t s = low_count(low, by_m->values);
  const Index n = by_k->values.size();
  // x = L^-T y is K-orthonormal with x^T M x = theta: x / sqrt(theta) is the M-normalised mode.
  const Eigen::MatrixXd x = back_substitute_columns(*l, by_k->vectors.rightCols(static_cast<Index>(s)));
  for (std::size_t j = 0; j < s; ++j) {
    const Index c = static_cast<Index>(s - 1 - j);
    by_m->values[j] = low[j];
    by_m->vectors.col(static_cast<Index>(j)) = x.col(c) / std::sqrt(by_k->values(n - static_cast<Index>(s) + c));
  }
  return by_m;
}

std::optional<std::vector<double>> modal_eigenvalues(DenseView k, DenseView m) {
  std::optional<std::vector<double>> by_m = generalized_eigenvalues(k, m);
  if (!by_m || !wide(*by_m)) return by_m;
  std::optional<Eigen::MatrixXd> l = dense_cholesky(k);
  if (!l) return by_m;
  std::optional<Eigen::VectorXd> theta = solver::symmetric_eigenvalues(reduce_to_standard(*l, m));
  if (!theta) return by_m;
  const std::vector<double> low = inverted(*theta);
  const std::size_t s = low_count(low, *by_m);
  for (std::size_t j = 0; j < s; ++j) (*by_m)[j] = low[j];
  return by_m;
}

}  // namespace ksn::analysis::detail
