// The symmetric eigen decomposition through LAPACK's stages, as its divide-and-conquer driver
// runs them, so that the values of a decomposition with vectors are exactly those of one
// without: the range scaling, the tridiagonalisation, then the values by root-free QR on a
// copy of the tridiagonal and the vectors by divide and conquer, back-transformed with the
// workspace that stage asks for itself (the driver hands it more from 64 rows on, which moves
// the vectors by a few units of the last place: tests/symmetric_eigen_test.cpp). The stages
// that grow as n^3 run block by block (`tridiagonal_pieces.hpp`), so a stop is heard within one
// block of a decomposition of any size.
#include "ksn/solver/symmetric_eigen.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

#include "cholmod_session.hpp"
#include "ksn/solver/blas_kernel.hpp"
#include "ksn/solver/dense_copy.hpp"
#include "ksn/util/interrupt.hpp"
#include "lapack_symmetric.hpp"
#include "tridiagonal_pieces.hpp"

namespace ksn::solver {

namespace {

/// The Householder tridiagonal form of a symmetric matrix, with the scaling that brought its
/// largest entry into the range where no square underflows or overflows.
struct Tridiagonal {
  int n = 0;
  /// Overwritten by the reflectors below the subdiagonal.
  Eigen::MatrixXd reflectors;
  std::vector<double> diagonal, subdiagonal, tau;
  /// 1 when unscaled.
  double sigma = 1.0;
};

bool lower_triangle_finite(const Eigen::MatrixXd& c) {
  for (Eigen::Index j = 0; j < c.cols(); ++j) {
    for (Eigen::Index i = j; i < c.rows(); ++i) {
      if (!std::isfinite(c(i, j))) return false;
    }
  }
  return true;
}

/// Scales and tridiagonalises `c` (lower triangle); the BLAS lock must be held.
std::optional<Tridiagonal> tridiagonalize(Eigen::MatrixXd c) {
  Tridiagonal t;
  t.n = static_cast<int>(c.rows());
  const int n = t.n;
  const double small = dlamch_("S", 1) / dlamch_("P", 1);
  const double rmin = std::sqrt(small);
  const double rmax = std::sqrt(1.0 / small);
  std::vector<double> norm_work(static_cast<std::size_t>(n));
  const double anrm = dlansy_("M", "L", &n, c.data(), &n, norm_work.data(), 1, 1);
  if (anrm > 0.0 && anrm < rmin) t.sigma = rmin / anrm;
  if (anrm > rmax) t.sigma = rmax / anrm;
  int info = 0;
  if (t.sigma != 1.0) {
    const int zero = 0;
    const double one = 1.0;
    dlascl_("L", &zero, &zero, &one, &t.sigma, &n, &n, c.data(), &n, &info, 1);
    if (info != 0) return std::nullopt;
  }
  t.diagonal.resize(static_cast<std::size_t>(n));
  t.subdiagonal.resize(static_cast<std::size_t>(n));
  t.tau.resize(static_cast<std::size_t>(n));
  detail::tridiagonalize_lower(n, c.data(), n, t.diagonal.data(), t.subdiagonal.data(), t.tau.data());
  t.reflectors = std::move(c);
  return t;
}

/// The eigenvalues of the tridiagonal, ascending, unscaled; none when QR does not converge.
std::optional<Eigen::VectorXd> tridiagonal_values(const Tridiagonal& t) {
  Eigen::VectorXd d = Eigen::Map<const Eigen::VectorXd>(t.diagonal.data(), t.n);
  std::vector<double> e = t.subdiagonal;
  int info = 0;
  dsterf_(&t.n, d.data(), e.data(), &info);
  if (info != 0) return std::nullopt;
  if (t.sigma != 1.0) {
    const double unscale = 1.0 / t.sigma;
    for (double& v : d) v *= unscale;
  }
  for (double v : d) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return d;
}

/// The orthonormal eigenvectors of the original matrix, in the order of ascending values.
std::optional<Eigen::MatrixXd> tridiagonal_vectors(Tridiagonal& t) {
  const int n = t.n;
  // Touched first with polls: hundreds of megabytes at thousands of rows.
  Eigen::MatrixXd z = dense_zeros(n, n);
  if (!detail::tridiagonal_eigenvectors(n, t.diagonal.data(), t.subdiagonal.data(), z.data(), n)) return std::nullopt;
  detail::apply_tridiagonal_q(n, t.reflectors.data(), n, t.tau.data(), z.data(), n, n);
  if (!z.allFinite()) return std::nullopt;
  return z;
}

/// LAPACK counts in 32-bit integers; its workspaces grow as 2 n^2.
bool within_lapack_range(const Eigen::MatrixXd& c) {
  return c.rows() == c.cols() && c.rows() < 32768;
}

}  // namespace

std::optional<SymmetricEigen> symmetric_eigen(Eigen::MatrixXd c) {
  if (!within_lapack_range(c) || !lower_triangle_finite(c)) return std::nullopt;
  if (c.rows() == 0) return SymmetricEigen{};
  detail::count_factorisation();
  const auto lock = blas_lock();
  std::optional<Tridiagonal> t = tridiagonalize(std::move(c));
  if (!t) return std::nullopt;
  std::optional<Eigen::VectorXd> values = tridiagonal_values(*t);
  if (!values) return std::nullopt;
  poll_interrupt();
  std::optional<Eigen::MatrixXd> vectors = tridiagonal_vectors(*t);
  if (!vectors) return std::nullopt;
  return SymmetricEigen{std::move(*values), std::move(*vectors)};
}

std::optional<Eigen::VectorXd> symmetric_eigenvalues(Eigen::MatrixXd c) {
  if (!within_lapack_range(c) || !lower_triangle_finite(c)) return std::nullopt;
  if (c.rows() == 0) return Eigen::VectorXd{};
  detail::count_factorisation();
  const auto lock = blas_lock();
  std::optional<Tridiagonal> t = tridiagonalize(std::move(c));
  if (!t) return std::nullopt;
  return tridiagonal_values(*t);
}

}  // namespace ksn::solver
