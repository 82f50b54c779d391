// The tridiagonal reduction of LAPACK's dsytrd (lower triangle), its blocked loop taken one
// panel per call so that a stop is asked between panels.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "ksn/util/interrupt.hpp"
#include "lapack_symmetric.hpp"
#include "tridiagonal_pieces.hpp"

namespace ksn::solver::detail {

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
    dlatrd_("L", &rows, &nb, at(i, i), &lda, e + (i - 1), tau + (i - 1), w.data(), &n, 1);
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
