// Band storage, band Cholesky and the Lanczos iteration of the lateral-torsional eigenproblem.
#include "ltb_band.hpp"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "ksn/util/interrupt.hpp"

namespace ksn::analysis::detail {

namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

void subtract_scaled(std::vector<double>& w, double c, const std::vector<double>& v) {
  for (std::size_t i = 0; i < w.size(); ++i) w[i] -= c * v[i];
}

/// A fixed start with every component in play: a symmetric member's critical mode is
/// symmetric or antisymmetric, so a start with a symmetry of its own could miss it.
std::vector<double> start_vector(std::size_t n) {
  std::vector<double> v(n);
  std::uint64_t x = 0x9e3779b97f4a7c15ULL;
  for (double& vi : v) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    vi = static_cast<double>(x >> 11) * 0x1.0p-53 - 0.5;
  }
  const double norm = std::sqrt(dot(v, v));
  for (double& vi : v) vi /= norm;
  return v;
}

/// The residual of the largest Ritz pair below which it holds the eigenpair to rounding: the
/// eigenvalue's error is the square of it over the gap.
constexpr double kResidualTolerance = 1e-13;

}  // namespace

void SymmetricBand::multiply(const std::vector<double>& x, std::vector<double>& y) const {
  y.assign(n_, 0.0);
  for (std::size_t j = 0; j < n_; ++j) {
    const double* column = data_.data() + j * (width_ + 1);
    const std::size_t count = std::min(n_ - 1 - j, width_);
    double yj = y[j] + column[0] * x[j];
    for (std::size_t r = 1; r <= count; ++r) {
      y[j + r] += column[r] * x[j];
      yj += column[r] * x[j + r];
    }
    y[j] = yj;
  }
}

std::optional<BandCholesky> BandCholesky::factor(const SymmetricBand& a) {
  const std::size_t n = a.size();
  const std::size_t w = a.width();
  SymmetricBand l = a;
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t first = j > w ? j - w : 0;
    double d = l.at(j, j);
    for (std::size_t k = first; k < j; ++k) d -= l.at(j, k) * l.at(j, k);
    if (!(d > 0.0 && std::isfinite(d))) return std::nullopt;
    const double pivot = std::sqrt(d);
    l.at(j, j) = pivot;
    const std::size_t last = std::min(n - 1, j + w);
    for (std::size_t i = j + 1; i <= last; ++i) {
      double s = l.at(i, j);
      for (std::size_t k = i > w ? i - w : 0; k < j; ++k) s -= l.at(i, k) * l.at(j, k);
      l.at(i, j) = s / pivot;
    }
  }
  return BandCholesky(std::move(l));
}

void BandCholesky::solve_lower(std::vector<double>& x) const {
  const std::size_t n = l_.size();
  const std::size_t w = l_.width();
  for (std::size_t i = 0; i < n; ++i) {
    double s = x[i];
    for (std::size_t k = i > w ? i - w : 0; k < i; ++k) s -= l_.at(i, k) * x[k];
    x[i] = s / l_.at(i, i);
  }
}

void BandCholesky::solve_upper(std::vector<double>& x) const {
  const std::size_t n = l_.size();
  const std::size_t w = l_.width();
  for (std::size_t i = n; i-- > 0;) {
    double s = x[i];
    const std::size_t last = std::min(n - 1, i + w);
    for (std::size_t k = i + 1; k <= last; ++k) s -= l_.at(k, i) * x[k];
    x[i] = s / l_.at(i, i);
  }
}

double multiplier_rounding(const SymmetricBand& ke, const SymmetricBand& kg, const std::vector<double>& x) {
  const std::size_t n = x.size();
  const std::size_t w = ke.width();
  std::vector<double> kx;
  ke.multiply(x, kx);
  const double energy = dot(x, kx);
  kg.multiply(x, kx);
  const double work = dot(x, kx);
  double diagonal = 0.0;
  double absolute = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    diagonal += ke.at(j, j) * x[j] * x[j];
    absolute += std::abs(kg.at(j, j)) * x[j] * x[j];
    for (std::size_t i = j + 1; i <= std::min(n - 1, j + w); ++i) {
      absolute += 2.0 * std::abs(kg.at(i, j) * x[i] * x[j]);
    }
  }
  return std::numeric_limits<double>::epsilon() * (diagonal / energy + absolute / std::abs(work));
}

ExtremePairs extreme_generalized_pairs(const SymmetricBand& kg, const BandCholesky& ke) {
  const std::size_t n = kg.size();
  std::vector<std::vector<double>> basis;
  std::vector<double> alpha;
  std::vector<double> beta;
  std::vector<double> q = start_vector(n);
  std::vector<double> w;
  std::vector<double> t;
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> ritz;
  for (std::size_t j = 0; j < n; ++j) {
    poll_interrupt();
    // w = L^-1 KG L^-T q.
    t = q;
    ke.solve_upper(t);
    kg.multiply(t, w);
    ke.solve_lower(w);
    const double a = dot(q, w);
    subtract_scaled(w, a, q);
    if (j > 0) subtract_scaled(w, beta.back(), basis.back());
    basis.push_back(std::move(q));
    alpha.push_back(a);
    // Gram-Schmidt against the whole basis keeps it orthogonal to rounding, so no eigenvalue is
    // found twice and the residual estimate below holds; a second pass runs where the first
    // cancelled much of the vector, when one pass is not enough ("twice is enough").
    double b = std::sqrt(dot(w, w));
    for (int pass = 0; pass < 2; ++pass) {
      for (const std::vector<double>& v : basis) subtract_scaled(w, dot(v, w), v);
      const double before = b;
      b = std::sqrt(dot(w, w));
      if (b > 0.7 * before) break;
    }
    const auto m = static_cast<Eigen::Index>(alpha.size());
    Eigen::VectorXd diag = Eigen::Map<const Eigen::VectorXd>(alpha.data(), m);
    Eigen::VectorXd sub = m > 1 ? Eigen::VectorXd(Eigen::Map<const Eigen::VectorXd>(beta.data(), m - 1))
                                : Eigen::VectorXd(0);
    ritz.computeFromTridiagonal(diag, sub, Eigen::ComputeEigenvectors);
    const double largest = ritz.eigenvalues()(m - 1);
    const double smallest = ritz.eigenvalues()(0);
    const double scale = std::max(std::abs(largest), std::abs(smallest));
    const double residual = b * std::abs(ritz.eigenvectors()(m - 1, m - 1));
    // A pencil whose products leave the doubles gives no pairs: NaN ones, refused by the caller.
    if (!std::isfinite(b) || !std::isfinite(scale)) {
      constexpr double nan = std::numeric_limits<double>::quiet_NaN();
      return {nan, nan, std::vector<double>(n, nan)};
    }
    const bool exhausted = b <= std::numeric_limits<double>::epsilon() * scale || j + 1 == n;
    if (exhausted || residual <= kResidualTolerance * scale) {
      ExtremePairs out{largest, smallest, std::vector<double>(n, 0.0)};
      for (Eigen::Index i = 0; i < m; ++i) {
        subtract_scaled(out.largest_vector, -ritz.eigenvectors()(i, m - 1), basis[static_cast<std::size_t>(i)]);
      }
      ke.solve_upper(out.largest_vector);
      return out;
    }
    beta.push_back(b);
    q = w;
    for (double& qi : q) qi /= b;
  }
  return {};
}

}  // namespace ksn::analysis::detail
