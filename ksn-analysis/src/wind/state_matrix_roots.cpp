// The roots of det(lambda^2 I + lambda C + K) as the eigenvalues of the balanced state matrix:
// Eigen's Householder reduction to Hessenberg form, then the eigenvalue-only QR: backward stable
// whatever the number of modes.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <Eigen/Core>

#include "hessenberg_eigenvalues.hpp"
#include "ksn/analysis/flutter_tools.hpp"

namespace ksn::analysis {

namespace {

constexpr int max_balancing_sweeps = 64;

// Parlett and Reinsch's balancing by powers of two: each row and its column are scaled until
// their off-diagonal norms are close. The scaling is a similarity that rounds nothing, so the
// eigenvalues are unchanged while the QR's error, relative to the matrix norm, falls.
void balance(Eigen::MatrixXd& a) {
  const Eigen::Index m = a.rows();
  for (int sweep = 0; sweep < max_balancing_sweeps; ++sweep) {
    bool done = true;
    for (Eigen::Index i = 0; i < m; ++i) {
      double col = 0.0;
      double row = 0.0;
      for (Eigen::Index j = 0; j < m; ++j) {
        if (j == i) continue;
        col += std::abs(a(j, i));
        row += std::abs(a(i, j));
      }
      if (col == 0.0 || row == 0.0) continue;
      const double total = col + row;
      double f = 1.0;
      while (col < row / 2.0) {
        f *= 2.0;
        col *= 4.0;
      }
      while (col > row * 2.0) {
        f /= 2.0;
        col /= 4.0;
      }
      if ((col + row) / f < 0.95 * total) {
        done = false;
        a.row(i) /= f;
        a.col(i) *= f;
      }
    }
    if (done) return;
  }
}

}  // namespace

std::vector<std::complex<double>> state_matrix_roots(const Eigen::MatrixXd& k, const Eigen::MatrixXd& c) {
  const Eigen::Index n = k.rows();
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(2 * n, 2 * n);
  for (Eigen::Index i = 0; i < n; ++i) {
    a(i, n + i) = 1.0;
    for (Eigen::Index j = 0; j < n; ++j) {
      a(n + i, j) = -k(i, j);
      a(n + i, n + j) = -c(i, j);
    }
  }
  std::vector<std::complex<double>> roots(static_cast<std::size_t>(2 * n),
                                          std::complex<double>(std::nan(""), std::nan("")));
  if (!a.allFinite()) return roots;
  balance(a);
  const std::optional<std::vector<std::complex<double>>> values = detail::dense_eigenvalues(std::move(a));
  if (!values) return roots;
  roots = *values;
  std::sort(roots.begin(), roots.end(), [](const std::complex<double>& x, const std::complex<double>& y) {
    return x.imag() != y.imag() ? x.imag() < y.imag() : x.real() > y.real();
  });
  return roots;
}

}  // namespace ksn::analysis
