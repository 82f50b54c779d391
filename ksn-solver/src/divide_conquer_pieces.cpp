// The eigenvectors of a symmetric tridiagonal by LAPACK's divide and conquer, as dstedc (compz
// 'I') and its dlaed0 run it, one leaf or one merge (`secular_merge.hpp`) at a time so that a
// stop is asked between and within them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "ksn/solver/huge_pages.hpp"
#include "ksn/util/interrupt.hpp"
#include "lapack_symmetric.hpp"
#include "tridiagonal_pieces.hpp"

namespace ksn::solver::detail {

namespace {

/// One unreduced part of m > smallest rows, scaled to unit norm, as dlaed0 solves it: halved
/// until each leaf has at most `smallest` rows, each leaf cut off its neighbours by a rank-one
/// term, solved by QR, then merged pairwise level by level.
bool divide_and_conquer(int m, double* d, double* e, double* q, int ldq, int smallest, double block_flops) {
  const auto column = [&](int row, int col) { return q + (row - 1) + static_cast<std::ptrdiff_t>(col - 1) * ldq; };
  // bounds[j] (1-based): the last row of leaf j once the sizes are summed.
  std::vector<int> bounds(static_cast<std::size_t>(2 * m + 2), 0);
  bounds[1] = m;
  int parts = 1;
  while (bounds[static_cast<std::size_t>(parts)] > smallest) {
    for (int j = parts; j >= 1; --j) {
      const int size = bounds[static_cast<std::size_t>(j)];
      bounds[static_cast<std::size_t>(2 * j)] = (size + 1) / 2;
      bounds[static_cast<std::size_t>(2 * j - 1)] = size / 2;
    }
    parts *= 2;
  }
  for (int j = 2; j <= parts; ++j) bounds[static_cast<std::size_t>(j)] += bounds[static_cast<std::size_t>(j - 1)];
  for (int i = 1; i <= parts - 1; ++i) {
    const int first = bounds[static_cast<std::size_t>(i)] + 1;
    const double cut = std::abs(e[first - 2]);
    d[first - 2] -= cut;
    d[first - 1] -= cut;
  }
  // order[j - 1]: the position of row j's eigenvalue in its merged part, ascending.
  std::vector<int> order(static_cast<std::size_t>(m));
  // About m^2 entries that LAPACK writes before it reads: left uninitialised.
  const auto rows = static_cast<std::size_t>(m);
  const std::size_t work_size = 4 * rows + rows * rows;
  const auto work = std::make_unique_for_overwrite<double[]>(work_size);
  advise_huge_pages(work.get(), sizeof(double) * work_size);
  std::vector<int> iwork(static_cast<std::size_t>(4 * m));
  int info = 0;
  for (int i = 0; i <= parts - 1; ++i) {
    poll_interrupt();
    const int first = i == 0 ? 1 : bounds[static_cast<std::size_t>(i)] + 1;
    const int size = bounds[static_cast<std::size_t>(i + 1)] - (i == 0 ? 0 : bounds[static_cast<std::size_t>(i)]);
    dsteqr_("I", &size, d + (first - 1), e + (first - 1), column(first, first), &ldq, work.get(), &info, 1);
    if (info != 0) return false;
    for (int j = 0; j < size; ++j) order[static_cast<std::size_t>(first - 1 + j)] = j + 1;
  }
  while (parts > 1) {
    for (int i = 0; i <= parts - 2; i += 2) {
      poll_interrupt();
      const int first = i == 0 ? 1 : bounds[static_cast<std::size_t>(i)] + 1;
      const int size = bounds[static_cast<std::size_t>(i + 2)] - (i == 0 ? 0 : bounds[static_cast<std::size_t>(i)]);
      const int cut = i == 0 ? bounds[1] : size / 2;
      if (!merge_halves(size, d + (first - 1), column(first, first), ldq, order.data() + (first - 1),
                        e + (first + cut - 2), cut, work.get(), iwork.data(), block_flops)) {
        return false;
      }
      bounds[static_cast<std::size_t>(i / 2 + 1)] = bounds[static_cast<std::size_t>(i + 2)];
    }
    parts /= 2;
  }
  poll_interrupt();
  // The values and vectors in ascending order of the last merge.
  std::vector<double> values(static_cast<std::size_t>(m));
  double* sorted = work.get();
  for (int i = 1; i <= m; ++i) {
    const int j = order[static_cast<std::size_t>(i - 1)];
    values[static_cast<std::size_t>(i - 1)] = d[j - 1];
    std::copy(column(1, j), column(1, j) + m, sorted + static_cast<std::ptrdiff_t>(i - 1) * m);
  }
  std::copy(values.begin(), values.end(), d);
  for (int col = 1; col <= m; ++col) {
    std::copy(sorted + static_cast<std::ptrdiff_t>(col - 1) * m, sorted + static_cast<std::ptrdiff_t>(col) * m,
              column(1, col));
  }
  return true;
}

}  // namespace

bool tridiagonal_eigenvectors(int n, double* d, double* e, double* z, int ldz, double block_flops) {
  if (n == 0) return true;
  if (n == 1) {
    z[0] = 1.0;
    return true;
  }
  const int spec = 9;
  const int zero = 0;
  const int smallest = ilaenv_(&spec, "DSTEDC", " ", &zero, &zero, &zero, &zero, 6, 1);
  int info = 0;
  if (n <= smallest) {
    std::vector<double> work(static_cast<std::size_t>(2 * n - 2));
    dsteqr_("I", &n, d, e, z, &ldz, work.data(), &info, 1);
    return info == 0;
  }
  const double none = 0.0;
  const double one = 1.0;
  dlaset_("Full", &n, &n, &none, &one, z, &ldz, 4);
  if (dlanst_("M", &n, d, e, 1) == 0.0) return true;
  const double eps = dlamch_("Epsilon", 7);
  const auto block = [&](int row, int col) { return z + (row - 1) + static_cast<std::ptrdiff_t>(col - 1) * ldz; };
  std::vector<double> work(static_cast<std::size_t>(std::max(2 * n - 2, 1)));
  for (int start = 1; start <= n;) {
    int finish = start;
    while (finish < n) {
      const double tiny = eps * std::sqrt(std::abs(d[finish - 1])) * std::sqrt(std::abs(d[finish]));
      if (!(std::abs(e[finish - 1]) > tiny)) break;
      ++finish;
    }
    const int m = finish - start + 1;
    if (m > smallest) {
      const int unit = 1;
      const int below = m - 1;
      const double norm = dlanst_("M", &m, d + (start - 1), e + (start - 1), 1);
      dlascl_("G", &zero, &zero, &norm, &one, &m, &unit, d + (start - 1), &m, &info, 1);
      dlascl_("G", &zero, &zero, &norm, &one, &below, &unit, e + (start - 1), &below, &info, 1);
      if (!divide_and_conquer(m, d + (start - 1), e + (start - 1), block(start, start), ldz, smallest, block_flops)) {
        return false;
      }
      dlascl_("G", &zero, &zero, &one, &norm, &m, &unit, d + (start - 1), &m, &info, 1);
    } else if (m > 1) {
      poll_interrupt();
      dsteqr_("I", &m, d + (start - 1), e + (start - 1), block(start, start), &ldz, work.data(), &info, 1);
      if (info != 0) return false;
    }
    start = finish + 1;
  }
  poll_interrupt();
  // Selection sort, which moves the fewest vectors.
  const int unit = 1;
  for (int ii = 2; ii <= n; ++ii) {
    const int i = ii - 1;
    int k = i;
    double p = d[i - 1];
    for (int j = ii; j <= n; ++j) {
      if (d[j - 1] < p) {
        k = j;
        p = d[j - 1];
      }
    }
    if (k != i) {
      d[k - 1] = d[i - 1];
      d[i - 1] = p;
      dswap_(&n, block(1, i), &unit, block(1, k), &unit);
    }
  }
  return true;
}

}  // namespace ksn::solver::detail
