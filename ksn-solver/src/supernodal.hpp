// A supernodal left-looking LDL^T kernel without pivoting on a fixed permutation: the layout
// of the factor, the numeric factorisation on BLAS level 3, and the multi-column solve.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ksn/solver/csc_matrix.hpp"

namespace ksn::solver::supernodal {

/// The supernodes of L for one symmetric pattern under one permutation. Supernode s holds the
/// columns [`first_col[s]`, `first_col[s + 1]`) of the permuted matrix and the rows
/// `rows[row_start[s]]` ... `rows[row_start[s + 1] - 1]`: its own columns first, then the rows
/// below them in ascending order. Its values are the dense column-major block (one row per
/// listed row, one column per own column) at `value_start[s]`; the diagonal of its leading
/// square holds the pivots, the strictly lower part L, the strictly upper part zeros.
struct Layout {
  std::size_t n = 0;
  std::vector<std::size_t> perm;          ///< perm[k]: the original index of permuted index k
  std::vector<std::size_t> first_col;     ///< supernode count + 1 column boundaries
  std::vector<std::size_t> row_start;     ///< supernode count + 1 offsets into `rows`
  std::vector<std::size_t> rows;          ///< permuted rows of every supernode
  std::vector<std::size_t> value_start;   ///< supernode count + 1 offsets into the values

  std::size_t supernodes() const { return first_col.empty() ? 0 : first_col.size() - 1; }
  std::size_t stored_entries() const { return value_start.empty() ? 0 : value_start.back(); }
};

/// Completes a layout from its permutation, column boundaries and row lists (each supernode's
/// rows starting with its own columns): sorted rows below each diagonal block and value offsets.
/// Throws std::logic_error on a row list that does not start with its supernode's columns.
Layout make_layout(std::vector<std::size_t> perm, std::vector<std::size_t> first_col,
                   std::vector<std::size_t> row_start, std::vector<std::size_t> rows);

/// Factors `a` (of the analysed pattern) into `values` (sized `stored_entries()`). Pivots are
/// accepted unless exactly zero or not finite; returns the permuted column of the first one
/// refused, where the factorisation stopped. An entry of `a` outside the layout throws
/// std::logic_error.
std::optional<std::size_t> factor(const Layout& s, const CscMatrix& a, std::span<double> values);

/// The pivots in the permuted order.
std::vector<double> diagonal(const Layout& s, std::span<const double> values);

/// Overwrites each of the `ncols` columns of the column-major block (n rows) by the solution
/// of P^T L D L^T P x = b: blocks of at most 4 columns without BLAS, wider ones on BLAS level 3.
void solve(const Layout& s, std::span<const double> values, double* block, std::size_t ncols);

}  // namespace ksn::solver::supernodal
