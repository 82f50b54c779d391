// The merge of two eigensystems of the divide and conquer: LAPACK's deflation (dlaed2), then
// the secular equation and the eigenvectors of the rank-one update as dlaed3 computes them,
// step for step, the closing products with the halves' vectors taken a block of columns per
// call. The same bits as dlaed1; a stop is asked per root and per block.
#include "secular_merge.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ksn/util/interrupt.hpp"
#include "lapack_symmetric.hpp"

namespace ksn::solver::detail {

namespace {

/// Blocks of columns are a multiple of 24, and so of the register tile widths of OpenBLAS's dgemm
/// kernels (2, 4, 6, 8 or 12 columns): each column meets the same micro-kernel, in the same order
/// of terms, as in one call over all of them, and the bits do not change.
constexpr int kColumnStep = 24;

/// C = A B, A rows x depth, B depth x cols, in blocks of columns with a poll between them.
void product_by_columns(int rows, int cols, int depth, const double* a, int lda, const double* b, int ldb, double* c,
                        int ldc, double block_flops) {
  const double one = 1.0;
  const double zero = 0.0;
  const double per_column = 2.0 * rows * depth;
  const double fit = std::min<double>(cols, block_flops / std::max(per_column, 1.0));
  const int block = std::max(kColumnStep, static_cast<int>(fit) / kColumnStep * kColumnStep);
  for (int j = 0; j < cols; j += block) {
    poll_interrupt();
    const int width = std::min(block, cols - j);
    dgemm_("N", "N", &rows, &width, &depth, &one, a, &lda, b + static_cast<std::ptrdiff_t>(j) * ldb, &ldb, &zero,
           c + static_cast<std::ptrdiff_t>(j) * ldc, &ldc, 1, 1);
  }
}

/// dlaed3: the k roots of the secular equation into `d`, the eigenvectors of the deflated
/// rank-one update, and their products with the halves' vectors (packed in `q2` by the
/// deflation, column types counted in `ctot`) into the first k columns of `q`.
bool secular_vectors(int k, int n, int n1, double* d, double* q, int ldq, const double* rho, const double* dlamda,
                     const double* q2, const int* indx, const int* ctot, double* w, double* s, double block_flops) {
  const auto at = [&](int i, int j) -> double& { return q[(i - 1) + static_cast<std::ptrdiff_t>(j - 1) * ldq]; };
  int info = 0;
  for (int j = 1; j <= k; ++j) {
    poll_interrupt();
    dlaed4_(&k, &j, dlamda, w, &at(1, j), rho, d + (j - 1), &info);
    if (info != 0) return false;
  }
  if (k == 2) {
    for (int j = 1; j <= 2; ++j) {
      w[0] = at(1, j);
      w[1] = at(2, j);
      at(1, j) = w[indx[0] - 1];
      at(2, j) = w[indx[1] - 1];
    }
  } else if (k > 2) {
    const int unit = 1;
    const int diagonal_step = ldq + 1;
    dcopy_(&k, w, &unit, s, &unit);
    dcopy_(&k, q, &diagonal_step, w, &unit);
    for (int j = 1; j <= k; ++j) {
      poll_interrupt();
      for (int i = 1; i <= j - 1; ++i) w[i - 1] = w[i - 1] * (at(i, j) / (dlamda[i - 1] - dlamda[j - 1]));
      for (int i = j + 1; i <= k; ++i) w[i - 1] = w[i - 1] * (at(i, j) / (dlamda[i - 1] - dlamda[j - 1]));
    }
    for (int i = 1; i <= k; ++i) w[i - 1] = std::copysign(std::sqrt(-w[i - 1]), s[i - 1]);
    for (int j = 1; j <= k; ++j) {
      poll_interrupt();
      for (int i = 1; i <= k; ++i) s[i - 1] = w[i - 1] / at(i, j);
      const double norm = dnrm2_(&k, s, &unit);
      for (int i = 1; i <= k; ++i) at(i, j) = s[indx[i - 1] - 1] / norm;
    }
  }
  const int n2 = n - n1;
  const int n12 = ctot[0] + ctot[1];
  const int n23 = ctot[1] + ctot[2];
  const double zero = 0.0;
  dlacpy_("A", &n23, &k, &at(ctot[0] + 1, 1), &ldq, s, &n23, 1);
  if (n23 != 0) {
    product_by_columns(n2, k, n23, q2 + static_cast<std::ptrdiff_t>(n1) * n12, n2, s, n23, &at(n1 + 1, 1), ldq,
                       block_flops);
  } else {
    dlaset_("A", &n2, &k, &zero, &zero, &at(n1 + 1, 1), &ldq, 1);
  }
  dlacpy_("A", &n12, &k, q, &ldq, s, &n12, 1);
  if (n12 != 0) {
    product_by_columns(n1, k, n12, q2, n1, s, n12, q, ldq, block_flops);
  } else {
    dlaset_("A", &n1, &k, &zero, &zero, q, &ldq, 1);
  }
  return true;
}

}  // namespace

bool merge_halves(int n, double* d, double* q, int ldq, int* indxq, double* rho, int cut, double* work, int* iwork,
                  double block_flops) {
  double* z = work;
  double* dlamda = work + n;
  double* w = work + 2 * static_cast<std::ptrdiff_t>(n);
  double* q2 = work + 3 * static_cast<std::ptrdiff_t>(n);
  int* indx = iwork;
  int* indxc = iwork + n;
  int* coltyp = iwork + 2 * static_cast<std::ptrdiff_t>(n);
  int* indxp = iwork + 3 * static_cast<std::ptrdiff_t>(n);
  // The coupling vector: the last row of the first half's vectors, the first row of the second's.
  const int unit = 1;
  const int rest = n - cut;
  dcopy_(&cut, q + (cut - 1), &ldq, z, &unit);
  dcopy_(&rest, q + cut + static_cast<std::ptrdiff_t>(cut) * ldq, &ldq, z + cut, &unit);
  int k = 0;
  int info = 0;
  dlaed2_(&k, &n, &cut, d, q, &ldq, indxq, rho, z, dlamda, w, q2, indx, indxc, indxp, coltyp, &info);
  if (info != 0) return false;
  if (k == 0) {
    for (int i = 0; i < n; ++i) indxq[i] = i + 1;
    return true;
  }
  // The deflation leaves its column counts at the head of `coltyp`, and the packed vectors of
  // the halves at the head of `q2`; the rest of `q2` is the secular stage's scratch.
  double* s = q2 + static_cast<std::ptrdiff_t>(coltyp[0] + coltyp[1]) * cut +
              static_cast<std::ptrdiff_t>(coltyp[1] + coltyp[2]) * rest;
  if (!secular_vectors(k, n, cut, d, q, ldq, rho, dlamda, q2, indxc, coltyp, w, s, block_flops)) return false;
  const int kept = k;
  const int deflated = n - k;
  const int ascending = 1;
  const int descending = -1;
  dlamrg_(&kept, &deflated, d, &ascending, &descending, indxq);
  return true;
}

}  // namespace ksn::solver::detail
