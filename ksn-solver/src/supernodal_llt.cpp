// Left-looking supernodal Cholesky: each supernode gathers its columns of the permuted matrix,
// subtracts the products L_d L_d^T of every earlier supernode d with rows among its columns (one
// BLAS product per pair where it is narrow), then factors its dense block by LAPACK.
#include "supernodal_llt.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "blas.hpp"
#include "cholmod_session.hpp"
#include "scattered_product.hpp"

namespace ksn::solver::supernodal_llt {
namespace {

[[noreturn]] void outside_pattern() { throw std::logic_error("Cholesky: matrix entry outside the analysed pattern"); }

/// Factors supernode block `a` (m rows, nc columns) in place: the Cholesky factor of its leading
/// square, the rows below solved against it. Returns the first column refused.
std::optional<std::size_t> factor_block(double* a, std::size_t m, std::size_t nc) {
  if (const int info = blas::cholesky_lower(nc, a, m); info > 0) return static_cast<std::size_t>(info - 1);
  blas::lower_solve_right_transposed(m - nc, nc, a, m, a + nc, m);
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> factor(const sweep::Supernodes& s, const std::size_t* perm, const CscMatrix& a,
                                  double* values) {
  const std::size_t n = s.n;
  const std::size_t ns = s.count;
  if (a.n() != n || a.nrows() != n) throw std::logic_error("Cholesky: matrix does not match its analysis");
  const auto cp = a.col_ptrs();
  const auto ri = a.row_indices();
  const auto ax = a.values();
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> inverse(n);
  for (std::size_t k = 0; k < n; ++k) inverse[perm[k]] = k;
  std::vector<std::size_t> supernode_of(n);
  std::size_t widest = 0;
  for (std::size_t k = 0; k < ns; ++k) {
    std::fill(supernode_of.begin() + static_cast<std::ptrdiff_t>(s.first_col[k]),
              supernode_of.begin() + static_cast<std::ptrdiff_t>(s.first_col[k + 1]), k);
    widest = std::max(widest, s.row_start[k + 1] - s.row_start[k]);
  }
  // map[i]: the position of permuted row i in the current supernode's row list, n elsewhere;
  // rel and offset: a descendant's rows as positions and its columns as value offsets there.
  std::vector<std::size_t> map(n, n), rel(widest), offset(widest);
  // Each earlier supernode waits in the list of the supernode holding its next row below the
  // rows already applied; `applied[d]` counts d's rows that lie in supernodes already done.
  std::vector<std::size_t> head(ns, none), next(ns, none), applied(ns, 0);
  ScatteredProduct::Work work;
  const auto lock = blas_lock();
  for (std::size_t k = 0; k < ns; ++k) {
    const std::size_t k1 = s.first_col[k], k2 = s.first_col[k + 1], nscol = k2 - k1;
    const std::size_t psi = s.row_start[k], nsrow = s.row_start[k + 1] - psi;
    double* block = values + s.value_start[k];
    for (std::size_t i = 0; i < nsrow; ++i) map[s.rows[psi + i]] = i;
    std::fill(block, block + nsrow * nscol, 0.0);
    for (std::size_t j = k1; j < k2; ++j) {
      double* column = block + (j - k1) * nsrow;
      const std::size_t col = perm[j];
      for (std::size_t p = cp[col]; p < cp[col + 1]; ++p) {
        const std::size_t i = inverse[ri[p]];
        if (i < j) continue;
        if (map[i] == n) outside_pattern();
        column[map[i]] = ax[p];
      }
    }
    for (std::size_t d = head[k]; d != none;) {
      const std::size_t following = next[d];
      const std::size_t pd = s.row_start[d], pend = s.row_start[d + 1], ndrow = pend - pd;
      const std::size_t ndcol = s.first_col[d + 1] - s.first_col[d];
      const std::size_t p1 = pd + applied[d];
      std::size_t p2 = p1;
      while (p2 < pend && s.rows[p2] < k2) ++p2;
      const std::size_t width = p2 - p1, height = pend - p1;
      for (std::size_t r = 0; r < height; ++r) rel[r] = map[s.rows[p1 + r]];
      for (std::size_t c = 0; c < width; ++c) offset[c] = (s.rows[p1 + c] - k1) * nsrow;
      const double* sub = values + s.value_start[d] + applied[d];
      ScatteredProduct(sub, ndrow, ndcol, height, rel.data(), offset.data(), block, work).subtract_lower(width);
      applied[d] = p2 - pd;
      if (p2 < pend) {
        const std::size_t t = supernode_of[s.rows[p2]];
        next[d] = head[t];
        head[t] = d;
      }
      d = following;
    }
    if (auto bad = factor_block(block, nsrow, nscol)) return k1 + *bad;
    for (std::size_t i = 0; i < nsrow; ++i) map[s.rows[psi + i]] = n;
    if (nsrow > nscol) {
      const std::size_t t = supernode_of[s.rows[psi + nscol]];
      applied[k] = nscol;
      next[k] = head[t];
      head[t] = k;
    }
  }
  return std::nullopt;
}

}  // namespace ksn::solver::supernodal_llt
