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

/// The reduction by the factor of K + shift M: the eigenvalues theta = 1 / (lambda + shift) of
/// L^-1 M L^-T and their vectors, or none when that sum does not factor. A K that factors is
/// taken as it is; one that does not (rigid-body modes) is shifted by 1e3 n eps max K_ii /
/// max M_ii, a thousand times the rounding of the factor against the heaviest DOF's mass: its
/// rigid modes come out at theta = 1 / shift, a mode above them to about eps lambda / shift of
/// itself. A mechanism of the light DOFs alone still does not factor.
struct ByStiffness {
  solver::SymmetricEigen theta;
  Eigen::MatrixXd l;
  double shift = 0.0;
};

std::optional<ByStiffness> by_stiffness(DenseView k, DenseView m, bool with_vectors) {
  ByStiffness out;
  std::optional<Eigen::MatrixXd> l = dense_cholesky(k);
  if (!l) {
    const double rounding = static_cast<double>(k.rows()) * std::numeric_limits<double>::epsilon();
    out.shift = 1e3 * rounding * k.diagonal().maxCoeff() / m.diagonal().maxCoeff();
    l = dense_cholesky(k + out.shift * m);
    if (!l) return std::nullopt;
  }
  poll_interrupt();
  Eigen::MatrixXd g = reduce_to_standard(*l, m);
  poll_interrupt();
  if (with_vectors) {
    std::optional<solver::SymmetricEigen> e = solver::symmetric_eigen(std::move(g));
    if (!e) return std::nullopt;
    out.theta = std::move(*e);
  } else {
    std::optional<Eigen::VectorXd> values = solver::symmetric_eigenvalues(std::move(g));
    if (!values) return std::nullopt;
    out.theta.values = std::move(*values);
  }
  out.l = std::move(*l);
  return out;
}

/// mu = 1 / theta = lambda + shift, ascending (theta descending); a theta lost to rounding
/// (<= 0) stands for an infinite mu.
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
/// carries a rounding of about eps mu_j^2 / mu_0, relative to its lambda_j (the shift for a rigid
/// one); mode j above it eps lambda_max, relative to its lambda_j. Among the splits whose larger
/// relative rounding is within the square root of the spread (or the least one, if larger), the
/// widest gap wins, so that no cluster of modes is cut in two.
std::size_t low_count(const std::vector<double>& mu, double shift, const std::vector<double>& by_m) {
  const std::size_t n = by_m.size();
  const double highest = by_m.back();
  const auto cost = [&](std::size_t s) {
    const double top = mu[s - 1];
    const double below = top / mu.front() * top / std::max(top - shift, shift);
    const double above = s < n ? (by_m[s] > 0.0 ? highest / by_m[s] : kInf) : 1.0;
    return std::max(below, above);
  };
  double least = kInf;
  for (std::size_t s = 1; s <= n; ++s) least = std::min(least, cost(s));
  const double allowed = std::max(least, std::sqrt(highest / mu.front()));
  std::size_t pick = n;
  double widest = 1.0;
  for (std::size_t s = 1; s < n; ++s) {
    const double gap = (by_m[s] + shift) / mu[s - 1];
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
  std::optional<ByStiffness> by_k = by_stiffness(k, m, true);
  if (!by_k) return by_m;
  const std::vector<double> mu = inverted(by_k->theta.values);
  const std::size_t s = low_count(mu, by_k->shift, by_m->values);
  const Index n = by_k->theta.values.size();
  // x = L^-T y has x^T (K + shift M) x = 1 and x^T M x = theta: x / sqrt(theta) is the
  // M-normalised mode.
  const Eigen::MatrixXd x = back_substitute_columns(by_k->l, by_k->theta.vectors.rightCols(static_cast<Index>(s)));
  for (std::size_t j = 0; j < s; ++j) {
    const Index c = static_cast<Index>(s - 1 - j);
    by_m->values[j] = mu[j] - by_k->shift;
    by_m->vectors.col(static_cast<Index>(j)) = x.col(c) / std::sqrt(by_k->theta.values(n - static_cast<Index>(s) + c));
  }
  return by_m;
}

std::optional<std::vector<double>> modal_eigenvalues(DenseView k, DenseView m) {
  std::optional<std::vector<double>> by_m = generalized_eigenvalues(k, m);
  if (!by_m || !wide(*by_m)) return by_m;
  std::optional<ByStiffness> by_k = by_stiffness(k, m, false);
  if (!by_k) return by_m;
  const std::vector<double> mu = inverted(by_k->theta.values);
  const std::size_t s = low_count(mu, by_k->shift, *by_m);
  for (std::size_t j = 0; j < s; ++j) (*by_m)[j] = mu[j] - by_k->shift;
  return by_m;
}

}  // namespace ksn::analysis::detail
