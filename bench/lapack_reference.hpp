// The reference of the dense dynamic benchmarks: LAPACK's generalised symmetric-definite
// eigen solver (divide and conquer, dsygvd) called directly on the same serial OpenBLAS.
#pragma once

#include <Eigen/Dense>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "clock.hpp"

extern "C" void dsygvd_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                        double* b, const int* ldb, double* w, double* work, const int* lwork, int* iwork,
                        const int* liwork, int* info, std::size_t, std::size_t);

namespace ksn::bench {

/// Seconds of one dsygvd call on copies of A and B (lower triangles), workspace query and
/// copies untimed; `vectors` asks for the eigenvectors as well.
inline double lapack_generalized_seconds(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b, bool vectors) {
  Eigen::MatrixXd ac = a;
  Eigen::MatrixXd bc = b;
  const int n = static_cast<int>(a.rows());
  const int itype = 1;
  const char* jobz = vectors ? "V" : "N";
  std::vector<double> w(static_cast<std::size_t>(n));
  double work_query = 0.0;
  int iwork_query = 0;
  int lwork = -1;
  int liwork = -1;
  int info = 0;
  dsygvd_(&itype, jobz, "L", &n, ac.data(), &n, bc.data(), &n, w.data(), &work_query, &lwork, &iwork_query, &liwork,
          &info, 1, 1);
  lwork = static_cast<int>(work_query);
  liwork = iwork_query;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  const auto t0 = Clock::now();
  dsygvd_(&itype, jobz, "L", &n, ac.data(), &n, bc.data(), &n, w.data(), work.data(), &lwork, iwork.data(), &liwork,
          &info, 1, 1);
  const double t = seconds_since(t0);
  if (info != 0) std::exit(1);
  return t;
}

/// The best of `runs` calls of `fn` (seconds each), against the noise of a shared machine.
template <class Fn>
double best_of(int runs, Fn fn) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) best = std::min(best, fn());
  return best;
}

}  // namespace ksn::bench
