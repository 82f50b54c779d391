// Left-looking supernodal LDL^T: each supernode gathers its columns of the permuted matrix,
// subtracts the updates L_d D_d L_d^T of every earlier supernode d with rows among its columns,
// then factors its dense block. Updates and the trailing part of each block run as BLAS
// matrix products under the process-wide BLAS lock.
#include "supernodal.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "blas.hpp"
#include "cholmod_session.hpp"
#include "ksn/util/interrupt.hpp"
#include "left_looking.hpp"
#include "supernodal_sweep.hpp"

namespace ksn::solver::supernodal {
namespace {

/// Columns factored one at a time before the rest of a dense block is updated by products.
constexpr std::size_t kPanel = 32;

/// Column width of the strips in which products with a symmetric result are computed.
constexpr std::size_t kStrip = 128;

bool acceptable(double d) { return d != 0.0 && std::isfinite(d); }

/// C = alpha * A * B^T + beta * C for the entries of the m x n block C on or below its diagonal
/// (A m x k, B n x k, m >= n), in strips of columns so that little is computed above it.
void lower_product(std::size_t m, std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda,
                   const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc) {
  for (std::size_t c0 = 0; c0 < n; c0 += kStrip) {
    const std::size_t width = std::min(kStrip, n - c0);
    blas::gemm_nt(m - c0, width, k, alpha, a + c0, lda, b + c0, ldb, beta, c + c0 * ldc + c0, ldc);
  }
}

/// In-place LDL^T without pivoting of the m x nc column-major block `a` (leading dimension m,
/// m >= nc): the leading square is factored and the rows below it solved against it, all in one
/// right-looking sweep that reads the lower part only. Returns the column of the first refused
/// pivot, where the sweep stopped.
std::optional<std::size_t> dense_ldlt(double* a, std::size_t m, std::size_t nc, std::vector<double>& work) {
  double pending[kPanel];
  for (std::size_t j0 = 0; j0 < nc; j0 += kPanel) {
    poll_interrupt();
    const std::size_t j1 = std::min(j0 + kPanel, nc);
    for (std::size_t j = j0; j < j1; ++j) {
      double* cj = a + j * m;
      const double d = cj[j];
      if (!acceptable(d)) return j;
      for (std::size_t k = j + 1; k < j1; ++k) pending[k - j0] = cj[k];
      for (std::size_t i = j + 1; i < m; ++i) cj[i] /= d;
      for (std::size_t k = j + 1; k < j1; ++k) {
        double* ck = a + k * m;
        const double f = pending[k - j0];
        for (std::size_t i = k; i < m; ++i) ck[i] -= cj[i] * f;
      }
    }
    if (j1 == nc) break;
    // Trailing columns: A[j1:m, j1:nc] -= L[j1:m, j0:j1] D L[j1:nc, j0:j1]^T. The strips also
    // write a little above the diagonal of the trailing square; those entries are never read
    // and are cleared once the block is done.
    const std::size_t rest = nc - j1;
    const std::size_t width = j1 - j0;
    work.resize(rest * width);
    for (std::size_t c = 0; c < width; ++c) {
      const double* col = a + (j0 + c) * m;
      const double d = col[j0 + c];
      for (std::size_t r = 0; r < rest; ++r) work[c * rest + r] = col[j1 + r] * d;
    }
    lower_product(m - j1, rest, width, -1.0, a + j0 * m + j1, m, work.data(), rest, 1.0, a + j1 * m + j1, m);
  }
  for (std::size_t c = 1; c < nc; ++c) std::fill(a + c * m, a + c * m + c, 0.0);
  return std::nullopt;
}

}  // namespace

Layout make_layout(std::vector<std::size_t> perm, std::vector<std::size_t> first_col,
                   std::vector<std::size_t> row_start, std::vector<std::size_t> rows) {
  Layout s;
  s.n = perm.size();
  s.perm = std::move(perm);
  s.first_col = std::move(first_col);
  s.row_start = std::move(row_start);
  s.rows = std::move(rows);
  const std::size_t ns = s.supernodes();
  s.value_start.assign(ns + 1, 0);
  for (std::size_t k = 0; k < ns; ++k) {
    const std::size_t k1 = s.first_col[k], k2 = s.first_col[k + 1];
    const std::size_t p1 = s.row_start[k], p2 = s.row_start[k + 1];
    if (k2 <= k1 || p2 - p1 < k2 - k1) throw std::logic_error("supernode rows do not cover its columns");
    for (std::size_t j = k1; j < k2; ++j) {
      if (s.rows[p1 + (j - k1)] != j) throw std::logic_error("supernode rows do not start with its columns");
    }
    std::sort(s.rows.begin() + static_cast<std::ptrdiff_t>(p1 + (k2 - k1)),
              s.rows.begin() + static_cast<std::ptrdiff_t>(p2));
    s.value_start[k + 1] = s.value_start[k] + (p2 - p1) * (k2 - k1);
  }
  if (ns > 0 && s.first_col[ns] != s.n) throw std::logic_error("supernodes do not cover the matrix");
  return s;
}

std::optional<std::size_t> factor(const Layout& s, const CscMatrix& a, std::span<double> values) {
  if (values.size() != s.stored_entries()) throw std::logic_error("LDLT: storage does not match its analysis");
  const sweep::Supernodes view{s.n,          s.supernodes(),        s.first_col.data(), s.row_start.data(),
                               s.rows.data(), s.value_start.data(), values.data()};
  LeftLookingWalk walk(view, s.perm.data(), a);
  std::vector<double> scaled, product, work;
  const auto lock = blas_lock();
  for (std::size_t k = 0; k < s.supernodes(); ++k) {
    const std::size_t k1 = s.first_col[k], nscol = s.first_col[k + 1] - k1;
    const std::size_t nsrow = s.row_start[k + 1] - s.row_start[k];
    double* block = values.data() + s.value_start[k];
    poll_interrupt();
    walk.start(k, block);
    walk.updates(k, [&](const LeftLookingWalk::Update& u) {
      poll_interrupt();
      const std::size_t d = u.supernode;
      const std::size_t ndrow = s.row_start[d + 1] - s.row_start[d], ndcol = s.first_col[d + 1] - s.first_col[d];
      const std::size_t ndrow1 = u.width, ndrow2 = u.height;
      const std::size_t* rows = s.rows.data() + s.row_start[d] + u.first;
      const double* ld = values.data() + s.value_start[d];
      const double* sub = ld + u.first;
      // product = L_d[rows >= k1] D_d L_d[rows in k1..k2]^T on and below its diagonal, scaling
      // the shorter factor by D.
      scaled.resize(ndrow1 * ndcol);
      for (std::size_t c = 0; c < ndcol; ++c) {
        const double dc = ld[c * ndrow + c];
        for (std::size_t r = 0; r < ndrow1; ++r) scaled[c * ndrow1 + r] = sub[c * ndrow + r] * dc;
      }
      product.resize(ndrow2 * ndrow1);
      lower_product(ndrow2, ndrow1, ndcol, 1.0, sub, ndrow, scaled.data(), ndrow1, 0.0, product.data(), ndrow2);
      for (std::size_t c = 0; c < ndrow1; ++c) {
        double* target = block + (rows[c] - k1) * nsrow;
        const double* from = product.data() + c * ndrow2;
        for (std::size_t r = c; r < ndrow2; ++r) target[walk.position(rows[r])] -= from[r];
      }
    });
    if (auto bad = dense_ldlt(block, nsrow, nscol, work)) return k1 + *bad;
    walk.finish(k);
  }
  return std::nullopt;
}

std::vector<double> diagonal(const Layout& s, std::span<const double> values) {
  std::vector<double> d(s.n);
  for (std::size_t k = 0; k < s.supernodes(); ++k) {
    const std::size_t k1 = s.first_col[k], nsrow = s.row_start[k + 1] - s.row_start[k];
    const double* block = values.data() + s.value_start[k];
    for (std::size_t j = k1; j < s.first_col[k + 1]; ++j) d[j] = block[(j - k1) * (nsrow + 1)];
  }
  return d;
}

namespace {

/// Divides each permuted column of `y` by the pivots.
void divide_by_pivots(const Layout& s, std::span<const double> values, double* y, std::size_t ncols) {
  const std::vector<double> d = diagonal(s, values);
  for (std::size_t c = 0; c < ncols; ++c) {
    for (std::size_t j = 0; j < s.n; ++j) y[c * s.n + j] /= d[j];
  }
}

/// Solves the permuted block `y` without BLAS, column by column.
void swept_solve(const Layout& s, std::span<const double> values, double* y, std::size_t ncols) {
  const sweep::Supernodes view{s.n,          s.supernodes(),        s.first_col.data(), s.row_start.data(),
                               s.rows.data(), s.value_start.data(), values.data()};
  sweep::forward(view, sweep::Diagonal::Unit, y, ncols);
  divide_by_pivots(s, values, y, ncols);
  sweep::backward(view, sweep::Diagonal::Unit, y, ncols);
}

/// Solves the permuted block `y` by blocked triangular solves and products on BLAS.
void blas_solve(const Layout& s, std::span<const double> values, double* y, std::size_t ncols) {
  const std::size_t n = s.n;
  const std::size_t ns = s.supernodes();
  std::vector<double> work;
  const auto lock = blas_lock();
  for (std::size_t k = 0; k < ns; ++k) {
    const std::size_t k1 = s.first_col[k], nscol = s.first_col[k + 1] - k1;
    const std::size_t psi = s.row_start[k], nsrow = s.row_start[k + 1] - psi, below = nsrow - nscol;
    const double* l = values.data() + s.value_start[k];
    blas::unit_lower_solve(false, nscol, ncols, l, nsrow, y + k1, n);
    if (below == 0) continue;
    work.resize(below * ncols);
    blas::gemm_nn(below, ncols, nscol, 1.0, l + nscol, nsrow, y + k1, n, 0.0, work.data(), below);
    for (std::size_t c = 0; c < ncols; ++c) {
      for (std::size_t r = 0; r < below; ++r) y[c * n + s.rows[psi + nscol + r]] -= work[c * below + r];
    }
  }
  divide_by_pivots(s, values, y, ncols);
  for (std::size_t k = ns; k-- > 0;) {
    const std::size_t k1 = s.first_col[k], nscol = s.first_col[k + 1] - k1;
    const std::size_t psi = s.row_start[k], nsrow = s.row_start[k + 1] - psi, below = nsrow - nscol;
    const double* l = values.data() + s.value_start[k];
    if (below > 0) {
      work.resize(below * ncols);
      for (std::size_t c = 0; c < ncols; ++c) {
        for (std::size_t r = 0; r < below; ++r) work[c * below + r] = y[c * n + s.rows[psi + nscol + r]];
      }
      blas::gemm_tn(nscol, ncols, below, -1.0, l + nscol, nsrow, work.data(), below, 1.0, y + k1, n);
    }
    blas::unit_lower_solve(true, nscol, ncols, l, nsrow, y + k1, n);
  }
}

}  // namespace

void solve(const Layout& s, std::span<const double> values, double* block, std::size_t ncols) {
  std::vector<double> y = sweep::gather_permuted(s.perm.data(), block, s.n, ncols);
  if (ncols <= sweep::kSweepColumns) {
    swept_solve(s, values, y.data(), ncols);
  } else {
    blas_solve(s, values, y.data(), ncols);
  }
  sweep::scatter_permuted(s.perm.data(), y.data(), block, s.n, ncols);
}

}  // namespace ksn::solver::supernodal
