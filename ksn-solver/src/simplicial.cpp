// Up-looking LDL^T: row k of L comes from a sparse triangular solve with the rows above it,
// whose pattern is the union of the elimination-tree paths from the entries of column k.
#include "simplicial.hpp"

#include <cmath>
#include <stdexcept>

#include "ksn/util/interrupt.hpp"

namespace ksn::solver::simplicial {
namespace {

/// Calls `visit(i)` for every column i < k of L that has an entry in row k, in an order in
/// which each column comes after its descendants. `mark` holds k for visited columns.
template <class Visit>
void row_pattern(const Pattern& s, const CscMatrix& a, std::size_t k, std::vector<std::size_t>& mark,
                 Visit visit) {
  const auto cp = a.col_ptrs();
  const auto ri = a.row_indices();
  mark[k] = k;
  const std::size_t col = s.perm[k];
  for (std::size_t p = cp[col]; p < cp[col + 1]; ++p) {
    for (std::size_t i = s.inverse[ri[p]]; i < k && mark[i] != k; i = s.parent[i]) {
      mark[i] = k;
      visit(i);
    }
  }
}

}  // namespace

Pattern analyse(const CscMatrix& a, std::vector<std::size_t> perm) {
  Pattern s;
  const std::size_t n = a.n();
  s.n = n;
  s.perm = std::move(perm);
  s.inverse.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) s.inverse[s.perm[k]] = k;
  s.parent.assign(n, n);
  std::vector<std::size_t> below(n, 0);
  std::vector<std::size_t> mark(n, n);
  for (std::size_t k = 0; k < n; ++k) {
    row_pattern(s, a, k, mark, [&](std::size_t i) {
      if (s.parent[i] == n) s.parent[i] = k;
      ++below[i];
    });
  }
  s.col_start.assign(n + 1, 0);
  for (std::size_t j = 0; j < n; ++j) s.col_start[j + 1] = s.col_start[j] + 1 + below[j];
  s.rows.assign(s.col_start[n], 0);
  std::vector<std::size_t>& fill = below;
  std::fill(fill.begin(), fill.end(), 0);
  std::fill(mark.begin(), mark.end(), n);
  for (std::size_t k = 0; k < n; ++k) {
    s.rows[s.col_start[k]] = k;
    row_pattern(s, a, k, mark, [&](std::size_t i) { s.rows[s.col_start[i] + 1 + fill[i]++] = k; });
  }
  return s;
}

std::optional<std::size_t> factor(const Pattern& s, const CscMatrix& a, std::span<double> values,
                                  PivotRule rule) {
  const std::size_t n = s.n;
  if (a.n() != n || a.nrows() != n || values.size() != s.stored_entries()) {
    throw std::logic_error("LDLT: matrix or storage does not match its analysis");
  }
  const auto cp = a.col_ptrs();
  const auto ri = a.row_indices();
  const auto ax = a.values();
  std::vector<double> y(n, 0.0);
  std::vector<std::size_t> mark(n, n);
  std::vector<std::size_t> stack(n);
  std::vector<std::size_t> fill(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    poll_interrupt();
    // Scatter column k of the permuted upper triangle into y and gather the row pattern of L,
    // each tree path pushed so that the whole list is in topological order from `top`.
    std::size_t top = n;
    mark[k] = k;
    const std::size_t col = s.perm[k];
    for (std::size_t p = cp[col]; p < cp[col + 1]; ++p) {
      std::size_t i = s.inverse[ri[p]];
      if (i > k) continue;
      y[i] += ax[p];
      std::size_t len = 0;
      for (;;) {
        // A path that passes row k's own column is impossible inside the analysed pattern.
        if (i > k) throw std::logic_error("LDLT: matrix entry outside the analysed pattern");
        if (mark[i] == k) break;
        stack[len++] = i;
        mark[i] = k;
        i = s.parent[i];
      }
      while (len > 0) stack[--top] = stack[--len];
    }
    double d = y[k];
    y[k] = 0.0;
    for (; top < n; ++top) {
      const std::size_t i = stack[top];
      const double yi = y[i];
      y[i] = 0.0;
      const std::size_t first = s.col_start[i] + 1;
      const std::size_t slot = first + fill[i];
      if (slot >= s.col_start[i + 1] || s.rows[slot] != k) {
        throw std::logic_error("LDLT: matrix entry outside the analysed pattern");
      }
      for (std::size_t p = first; p < slot; ++p) y[s.rows[p]] -= values[p] * yi;
      const double lki = yi / values[s.col_start[i]];
      d -= lki * yi;
      values[slot] = lki;
      ++fill[i];
    }
    const bool accepted = rule == PivotRule::Positive ? (d > 0.0 && std::isfinite(d))
                                                      : (d != 0.0 && std::isfinite(d));
    if (!accepted) return k;
    values[s.col_start[k]] = d;
  }
  return std::nullopt;
}

void solve(const Pattern& s, std::span<const double> values, double* block, std::size_t ncols) {
  const std::size_t n = s.n;
  std::vector<double> x(n);
  for (std::size_t c = 0; c < ncols; ++c) {
    double* b = block + c * n;
    for (std::size_t k = 0; k < n; ++k) x[k] = b[s.perm[k]];
    for (std::size_t j = 0; j < n; ++j) {
      const double xj = x[j];
      for (std::size_t p = s.col_start[j] + 1; p < s.col_start[j + 1]; ++p) x[s.rows[p]] -= values[p] * xj;
    }
    for (std::size_t j = 0; j < n; ++j) x[j] /= values[s.col_start[j]];
    for (std::size_t j = n; j-- > 0;) {
      double xj = x[j];
      for (std::size_t p = s.col_start[j] + 1; p < s.col_start[j + 1]; ++p) xj -= values[p] * x[s.rows[p]];
      x[j] = xj;
    }
    for (std::size_t k = 0; k < n; ++k) b[s.perm[k]] = x[k];
  }
}

}  // namespace ksn::solver::simplicial
