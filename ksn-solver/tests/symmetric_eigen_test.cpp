// What the dense symmetric eigen decomposition shares with LAPACK's divide-and-conquer driver
// dsyevd: the eigenvalues of dsyevd without vectors, bit for bit, at every size; the vectors of
// dsyevd with them, bit for bit below 64 rows, and within a few units of the last place beyond,
// where dsyevd hands its back-transformation a larger workspace than the one that stage asks for
// itself, and so applies the reflectors in wider blocks.
#include "ksn/solver/symmetric_eigen.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

extern "C" {
void dsytrd_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e, double* tau,
             double* work, const int* lwork, int* info, std::size_t);
void dstedc_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info, std::size_t);
void dormtr_(const char* side, const char* uplo, const char* trans, const int* m, const int* n, const double* a,
             const int* lda, const double* tau, double* c, const int* ldc, double* work, const int* lwork, int* info,
             std::size_t, std::size_t, std::size_t);
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info, std::size_t, std::size_t);
}

namespace ksn::solver {
namespace {

/// A symmetric matrix of smooth entries decaying away from a distinct diagonal.
Eigen::MatrixXd smooth(int n) {
  Eigen::MatrixXd a(n, n);
  for (int j = 0; j < n; ++j) {
    for (int i = j; i < n; ++i) {
      double v = std::sin(0.37 * (i * 31 + j)) / (1.0 + std::abs(i - j));
      if (i == j) v += 2.0 + 0.013 * i;
      a(i, j) = v;
      a(j, i) = v;
    }
  }
  return a;
}

/// dsyevd with the workspaces its own query asks for: the values, and the vectors in `a`.
Eigen::VectorXd dsyevd(const char* jobz, Eigen::MatrixXd& a) {
  const int n = static_cast<int>(a.rows());
  Eigen::VectorXd w(n);
  double query = 0.0;
  int iquery = 0;
  int lwork = -1;
  int liwork = -1;
  int info = 0;
  dsyevd_(jobz, "L", &n, a.data(), &n, w.data(), &query, &lwork, &iquery, &liwork, &info, 1, 1);
  lwork = static_cast<int>(query);
  liwork = iquery;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  dsyevd_(jobz, "L", &n, a.data(), &n, w.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
  EXPECT_EQ(info, 0);
  return w;
}

/// The vectors by dsyevd's three stages as single calls, the back-transformation given `ormtr_work`
/// doubles (its own query's answer when 0).
Eigen::MatrixXd stages(Eigen::MatrixXd a, int ormtr_work) {
  const int n = static_cast<int>(a.rows());
  const int lwork = 1 + 6 * n + 2 * n * n;
  std::vector<double> d(static_cast<std::size_t>(n)), e(d), tau(d), work(static_cast<std::size_t>(lwork));
  const int liwork = 3 + 5 * n;
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  int info = 0;
  dsytrd_("L", &n, a.data(), &n, d.data(), e.data(), tau.data(), work.data(), &lwork, &info, 1);
  Eigen::MatrixXd z(n, n);
  dstedc_("I", &n, d.data(), e.data(), z.data(), &n, work.data(), &lwork, iwork.data(), &liwork, &info, 1);
  int w = ormtr_work;
  if (w == 0) {
    double query = 0.0;
    const int ask = -1;
    dormtr_("L", "L", "N", &n, &n, a.data(), &n, tau.data(), z.data(), &n, &query, &ask, &info, 1, 1, 1);
    w = static_cast<int>(query);
  }
  std::vector<double> back(static_cast<std::size_t>(w));
  dormtr_("L", "L", "N", &n, &n, a.data(), &n, tau.data(), z.data(), &n, back.data(), &w, &info, 1, 1, 1);
  EXPECT_EQ(info, 0);
  return z;
}

template <class M>
bool same_bits(const M& x, const M& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), sizeof(double) * x.size()) == 0;
}

class SymmetricEigenTest : public ::testing::TestWithParam<int> {};

TEST_P(SymmetricEigenTest, GivesTheValuesOfDsyevdWithoutVectors) {
  const int n = GetParam();
  Eigen::MatrixXd a = smooth(n);
  const auto ours = symmetric_eigen(a);
  ASSERT_TRUE(ours);
  EXPECT_TRUE(same_bits(ours->values, dsyevd("N", a)));
}

TEST_P(SymmetricEigenTest, GivesTheVectorsOfTheBackTransformationsOwnWorkspace) {
  const int n = GetParam();
  const Eigen::MatrixXd a = smooth(n);
  const auto ours = symmetric_eigen(a);
  ASSERT_TRUE(ours);
  Eigen::MatrixXd lapack = a;
  dsyevd("V", lapack);
  // dsyevd is its three stages with the back-transformation given what its own call leaves over,
  // n^2 + 4n + 1 doubles; this decomposition gives it what that stage asks for itself.
  EXPECT_TRUE(same_bits(stages(a, n * n + 4 * n + 1), lapack));
  EXPECT_TRUE(same_bits(stages(a, 0), ours->vectors));
  // Below 64 rows both apply the reflectors one at a time; beyond, the unit columns part by a few
  // units of the last place.
  const double gap = (ours->vectors - lapack).cwiseAbs().maxCoeff();
  if (n < 64) {
    EXPECT_EQ(gap, 0.0);
  } else {
    EXPECT_LE(gap, 8.0 * std::numeric_limits<double>::epsilon());
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SymmetricEigenTest, ::testing::Values(10, 63, 64, 100, 200));

}  // namespace
}  // namespace ksn::solver
