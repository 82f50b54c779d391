// The symmetric eigen decomposition through LAPACK's stages, as its divide-and-conquer driver
// runs them, so that the values of a decomposition with vectors are exactly those of one
// without: the range scaling, the tridiagonalisation, then the values by root-free QR on a
// copy of the tridiagonal and the vectors by divide and conquer, back-transformed.
#include "ksn/solver/symmetric_eigen.hpp"

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "cholmod_session.hpp"
#include "ksn/solver/blas_kernel.hpp"
#include "ksn/solver/dense_copy.hpp"

extern "C" {
// LAPACK's Fortran entry points (32-bit integers), with the hidden lengths of the character
// arguments that gfortran passes last.
double dlamch_(const char* cmach, std::size_t);
double dlansy_(const char* norm, const char* uplo, const int* n, const double* a, const int* lda, double* work,
               std::size_t, std::size_t);
void dlascl_(const char* type, const int* kl, const int* ku, const double* cfrom, const double* cto, const int* m,
             const int* n, double* a, const int* lda, int* info, std::size_t);
void dsytrd_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e, double* tau,
             double* work, const int* lwork, int* info, std::size_t);
void dsterf_(const int* n, double* d, double* e, int* info);
void dstedc_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info, std::size_t);
void dormtr_(const char* side, const char* uplo, const char* trans, const int* m, const int* n, const double* a,
             const int* lda, const double* tau, double* c, const int* ldc, double* work, const int* lwork, int* info,
             std::size_t, std::size_t, std::size_t);
}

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

int workspace(double query) { return static_cast<int>(query); }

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
  double query = 0.0;
  int lwork = -1;
  dsytrd_("L", &n, c.data(), &n, t.diagonal.data(), t.subdiagonal.data(), t.tau.data(), &query, &lwork, &info, 1);
  if (info != 0) return std::nullopt;
  lwork = workspace(query);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dsytrd_("L", &n, c.data(), &n, t.diagonal.data(), t.subdiagonal.data(), t.tau.data(), work.data(), &lwork, &info,
          1);
  if (info != 0) return std::nullopt;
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
  Eigen::MatrixXd z = dense_storage(n, n);
  double query = 0.0;
  int iquery = 0;
  int lwork = -1;
  int liwork = -1;
  int info = 0;
  dstedc_("I", &n, t.diagonal.data(), t.subdiagonal.data(), z.data(), &n, &query, &lwork, &iquery, &liwork, &info,
          1);
  if (info != 0) return std::nullopt;
  lwork = workspace(query);
  liwork = iquery;
  {
    // About n^2 entries that LAPACK writes before it reads: left uninitialised.
    const auto work = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(lwork));
    advise_huge_pages(work.get(), sizeof(double) * static_cast<std::size_t>(lwork));
    std::vector<int> iwork(static_cast<std::size_t>(liwork));
    dstedc_("I", &n, t.diagonal.data(), t.subdiagonal.data(), z.data(), &n, work.get(), &lwork, iwork.data(),
            &liwork, &info, 1);
  }
  if (info != 0) return std::nullopt;
  lwork = -1;
  dormtr_("L", "L", "N", &n, &n, t.reflectors.data(), &n, t.tau.data(), z.data(), &n, &query, &lwork, &info, 1, 1, 1);
  if (info != 0) return std::nullopt;
  lwork = workspace(query);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dormtr_("L", "L", "N", &n, &n, t.reflectors.data(), &n, t.tau.data(), z.data(), &n, work.data(), &lwork, &info, 1,
          1, 1);
  if (info != 0 || !z.allFinite()) return std::nullopt;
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
