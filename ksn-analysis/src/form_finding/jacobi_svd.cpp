// One-sided Jacobi sweeps.
#include "ksn/analysis/jacobi_svd.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ksn/analysis/dense_ops.hpp"

namespace ksn::analysis {
namespace {

/// (x, y) := (c x − s y, s x + c y).
void rotate(std::vector<double>& x, std::vector<double>& y, double c, double s) {
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t k = 0; k < n; ++k) {
    const double xi = x[k];
    const double yi = y[k];
    x[k] = c * xi - s * yi;
    y[k] = s * xi + c * yi;
  }
}

}  // namespace

std::expected<std::vector<double>, JacobiSvdNotConverged> jacobi_svd(std::vector<std::vector<double>>& a,
                                                                     std::vector<std::vector<double>>& v) {
  const std::size_t n = a.size();
  v.assign(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) v[i][i] = 1.0;
  // A column left at the rounding of the matrix is a zero singular value: its direction is
  // noise, which each rotation renews, so it is not rotated against the others.
  double frobenius = 0.0;
  for (const auto& col : a) frobenius += dot(col, col);
  const double negligible = frobenius * static_cast<double>(n * n) * std::numeric_limits<double>::epsilon() *
                            std::numeric_limits<double>::epsilon();
  std::size_t sweeps = 0;
  bool rotated = true;
  while (rotated) {
    if (sweeps == kJacobiMaxSweeps) return std::unexpected(JacobiSvdNotConverged{sweeps});
    rotated = false;
    ++sweeps;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        const double alpha = dot(a[i], a[i]);
        const double beta = dot(a[j], a[j]);
        const double gamma = dot(a[i], a[j]);
        if (alpha <= negligible || beta <= negligible || std::sqrt(alpha * beta) * 1e-13 >= std::fabs(gamma)) continue;
        const double zeta = (beta - alpha) / (2.0 * gamma);
        const double t = std::copysign(1.0, zeta) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
        const double c = 1.0 / std::sqrt(1.0 + t * t);
        const double s = c * t;
        rotate(a[i], a[j], c, s);
        rotate(v[i], v[j], c, s);
        rotated = true;
      }
    }
  }
  std::vector<double> sigma;
  sigma.reserve(n);
  for (const auto& col : a) sigma.push_back(std::sqrt(dot(col, col)));
  return sigma;
}

}  // namespace ksn::analysis
