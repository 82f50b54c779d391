// The product by the orthogonal factor of the tridiagonal reduction, as LAPACK's dormtr runs it
// through dormqr, one block of reflectors per call so that a stop is asked between blocks.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "ksn/util/interrupt.hpp"
#include "lapack_symmetric.hpp"
#include "tridiagonal_pieces.hpp"

namespace ksn::solver::detail {

namespace {

/// dormqr's block of the triangular factors: at most 64 reflectors, leading dimension 65.
constexpr int kMaxBlock = 64;
constexpr int kTriangleLd = kMaxBlock + 1;
constexpr int kTriangleSize = kTriangleLd * kMaxBlock;

}  // namespace

void apply_tridiagonal_q(int n, const double* a, int lda, const double* tau, double* c, int ldc, int cols) {
  if (n <= 1 || cols == 0) return;
  // The reflectors of the lower reduction act on rows 2..n: dormqr on that part, with the
  // workspace that dormtr queries for itself, which fixes dormqr's block width.
  double query = 0.0;
  int lwork = -1;
  int info = 0;
  dormtr_("L", "L", "N", &n, &cols, a, &lda, tau, c, &ldc, &query, &lwork, &info, 1, 1, 1);
  lwork = static_cast<int>(query);
  const int m = n - 1;
  const int k = n - 1;
  const int none = -1;
  const int width_spec = 1;
  const int min_spec = 2;
  int nb = std::min(kMaxBlock, ilaenv_(&width_spec, "DORMQR", "LN", &m, &cols, &k, &none, 6, 2));
  int nbmin = 2;
  if (nb > 1 && nb < k && lwork < cols * nb + kTriangleSize) {
    nb = (lwork - kTriangleSize) / cols;
    nbmin = std::max(2, ilaenv_(&min_spec, "DORMQR", "LN", &m, &cols, &k, &none, 6, 2));
  }
  if (nb < nbmin || nb >= k) {
    // Reflector by reflector in one call: small matrices only.
    std::vector<double> work(static_cast<std::size_t>(std::max(lwork, 1)));
    dormtr_("L", "L", "N", &n, &cols, a, &lda, tau, c, &ldc, work.data(), &lwork, &info, 1, 1, 1);
    return;
  }
  const double* v = a + 1;
  double* rows = c + 1;
  std::vector<double> t(static_cast<std::size_t>(kTriangleSize));
  std::vector<double> work(static_cast<std::size_t>(cols) * static_cast<std::size_t>(nb));
  for (int i = (k - 1) / nb * nb + 1; i >= 1; i -= nb) {
    poll_interrupt();
    const int ib = std::min(nb, k - i + 1);
    const int length = m - i + 1;
    const double* vi = v + (i - 1) + static_cast<std::ptrdiff_t>(i - 1) * lda;
    dlarft_("F", "C", &length, &ib, vi, &lda, tau + (i - 1), t.data(), &kTriangleLd, 1, 1);
    dlarfb_("L", "N", "F", "C", &length, &cols, &ib, vi, &lda, t.data(), &kTriangleLd, rows + (i - 1), &ldc,
            work.data(), &cols, 1, 1, 1, 1);
  }
}

}  // namespace ksn::solver::detail
