// The tridiagonal reduction of LAPACK's dsytrd (lower triangle): its blocked loop, and each
// panel as dlatrd reduces it, one column at a time, so that a stop is asked between columns
// (one product of the trailing matrix and a vector each).
#include <algorithm>
#include <cstddef>
#include <vector>

#include "ksn/util/interrupt.hpp"
#include "lapack_symmetric.hpp"
#include "tridiagonal_pieces.hpp"

namespace ksn::solver::detail {

namespace {

/// dlatrd (lower): the first nb columns of the rows x rows trailing matrix `a` reduced, their
/// reflectors in `a`, the update's factor in `w` (rows x nb), one column per step with a poll
/// between steps, each step one product of the trailing matrix and a vector.
void reduce_panel(int rows, int nb, double* a, int lda, double* e, double* tau, double* w, int ldw) {
  const auto at = [&](int i, int j) { return a + (i - 1) + static_cast<std::ptrdiff_t>(j - 1) * lda; };
  const auto wt = [&](int i, int j) { return w + (i - 1) + static_cast<std::ptrdiff_t>(j - 1) * ldw; };
  const double one = 1.0;
  const double minus_one = -1.0;
  const double zero = 0.0;
  const int unit = 1;
  for (int i = 1; i <= nb; ++i) {
    poll_interrupt();
    const int below = rows - i + 1;
    const int done = i - 1;
    dgemv_("N", &below, &done, &minus_one, at(i, 1), &lda, wt(i, 1), &ldw, &one, at(i, i), &unit, 1);
    dgemv_("N", &below, &done, &minus_one, wt(i, 1), &ldw, at(i, 1), &lda, &one, at(i, i), &unit, 1);
    if (i >= rows) continue;
    const int rest = rows - i;
    dlarfg_(&rest, at(i + 1, i), at(std::min(i + 2, rows), i), &unit, tau + (i - 1));
    e[i - 1] = *at(i + 1, i);
    *at(i + 1, i) = 1.0;
    dsymv_("L", &rest, &one, at(i + 1, i + 1), &lda, at(i + 1, i), &unit, &zero, wt(i + 1, i), &unit, 1);
    dgemv_("T", &rest, &done, &one, wt(i + 1, 1), &ldw, at(i + 1, i), &unit, &zero, wt(1, i), &unit, 1);
    dgemv_("N", &rest, &done, &minus_one, at(i + 1, 1), &lda, wt(1, i), &unit, &one, wt(i + 1, i), &unit, 1);
    dgemv_("T", &rest, &done, &one, at(i + 1, 1), &lda, at(i + 1, i), &unit, &zero, wt(1, i), &unit, 1);
    dgemv_("N", &rest, &done, &minus_one, wt(i + 1, 1), &ldw, wt(1, i), &unit, &one, wt(i + 1, i), &unit, 1);
    dscal_(&rest, tau + (i - 1), wt(i + 1, i), &unit);
    const double alpha = -0.5 * tau[i - 1] * ddot_(&rest, wt(i + 1, i), &unit, at(i + 1, i), &unit);
    daxpy_(&rest, &alpha, at(i + 1, i), &unit, wt(i + 1, i), &unit);
  }
}

}  // namespace

void tridiagonalize_lower(int n, double* a, int lda, double* d, double* e, double* tau) {
  if (n == 0) return;
  const auto at = [&](int i, int j) { return a + (i - 1) + static_cast<std::ptrdiff_t>(j - 1) * lda; };
  // dsytrd's choice of panel width and crossover, with its full workspace.
  const int none = -1;
  const int width_spec = 1;
  const int crossover_spec = 3;
  int nb = ilaenv_(&width_spec, "DSYTRD", "L", &n, &none, &none, &none, 6, 1);
  int nx = n;
  if (nb > 1 && nb < n) {
    nx = std::max(nb, ilaenv_(&crossover_spec, "DSYTRD", "L", &n, &none, &none, &none, 6, 1));
    if (nx >= n) nx = n;
  } else {
    nb = 1;
  }
  std::vector<double> w(static_cast<std::size_t>(n) * static_cast<std::size_t>(nb));
  const double minus_one = -1.0;
  const double one = 1.0;
  int i = 1;
  for (; i <= n - nx; i += nb) {
    poll_interrupt();
    const int rows = n - i + 1;
    reduce_panel(rows, nb, at(i, i), lda, e + (i - 1), tau + (i - 1), w.data(), n);
    const int rest = n - i - nb + 1;
    dsyr2k_("L", "N", &rest, &nb, &minus_one, at(i + nb, i), &lda, w.data() + nb, &n, &one, at(i + nb, i + nb), &lda,
            1, 1);
    for (int j = i; j <= i + nb - 1; ++j) {
      *at(j + 1, j) = e[j - 1];
      d[j - 1] = *at(j, j);
    }
  }
  poll_interrupt();
  const int rows = n - i + 1;
  int info = 0;
  dsytd2_("L", &rows, at(i, i), &lda, d + (i - 1), e + (i - 1), tau + (i - 1), &info, 1);
}

}  // namespace ksn::solver::detail
