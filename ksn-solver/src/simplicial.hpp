// A simplicial up-looking LDL^T kernel on a fixed fill-reducing permutation: the symbolic
// pattern of L, the numeric factorisation with a pivot rule, and the solve.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ksn/solver/csc_matrix.hpp"

namespace ksn::solver::simplicial {

/// The structure of L for one symmetric pattern under one permutation. Column j of the factor
/// is stored at [`col_start[j]`, `col_start[j + 1]`): its pivot first, then the entries of L
/// below the diagonal in ascending row order. Rows and columns are in the permuted order.
struct Pattern {
  std::size_t n = 0;
  std::vector<std::size_t> perm;       ///< perm[k]: the original index of permuted index k
  std::vector<std::size_t> inverse;    ///< inverse[perm[k]] == k
  std::vector<std::size_t> parent;     ///< elimination tree; n for a root
  std::vector<std::size_t> col_start;  ///< n + 1 offsets into the stored entries
  std::vector<std::size_t> rows;       ///< row of each stored entry (the column itself for a pivot)

  std::size_t stored_entries() const { return rows.size(); }
};

/// Builds the pattern of L for the symmetric matrix `a` (both triangles stored) under `perm`.
/// Throws std::bad_alloc when memory runs out.
Pattern analyse(const CscMatrix& a, std::vector<std::size_t> perm);

/// Which pivots the numeric stage accepts.
enum class PivotRule {
  /// Strictly positive and finite (Cholesky).
  Positive,
  /// Not zero and finite, of either sign (LDL^T).
  NonZeroFinite,
};

/// Factors `a` (of the analysed pattern) into `values` (sized `stored_entries()`): pivots
/// d_j at the pivot positions, L below them. Returns the permuted column of the first pivot
/// that the rule refuses, where the factorisation stopped. An entry of `a` outside the
/// analysed pattern throws std::logic_error.
std::optional<std::size_t> factor(const Pattern& s, const CscMatrix& a, std::span<double> values,
                                  PivotRule rule);

/// Overwrites each of the `ncols` columns of the column-major block (n rows) by the solution
/// of P^T L D L^T P x = b.
void solve(const Pattern& s, std::span<const double> values, double* block, std::size_t ncols);

}  // namespace ksn::solver::simplicial
