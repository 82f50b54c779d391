// Sparse Cholesky factor K = P^T L L^T P of a symmetric positive-definite matrix, and the
// in-place solve of a block of right-hand sides against it.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <span>

#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/node_graph.hpp"
#include "ksn/solver/solver_error.hpp"

namespace ksn::solver {

/// Columns that `SparseLlt::solve` hands the library per call: enough for blocked triangular
/// solves, while the library's result and work blocks stay small beside the caller's. A block split into batches
/// whose widths are multiples of this, starting on multiples of it, gets the same calls, and
/// so the same bits, as the whole block.
inline constexpr std::size_t kSolveColumns = 64;

namespace detail {
struct LltStorage;
}

/// The Cholesky factor of a symmetric positive-definite sparse matrix under an approximate-
/// minimum-degree permutation. Immutable once built; any number of threads may solve against
/// one factor at the same time, each on its own block. Factorisations and solves run on the
/// calling thread; a factorisation polls for an interrupt between BLAS calls of bounded work and
/// between ranges of rows of a simplicial factor.
class SparseLlt {
 public:
  /// Factors K (square, symmetric, both triangles stored; only read). Every failure is
  /// `NotPositiveDefinite`, with context "Numeric(NonPositivePivot { index: i })" for the first
  /// pivot that is not strictly positive (zero, negative, NaN or infinite) at column i of the
  /// permuted matrix (its row of K in `equation`) or "Generic(IndexOverflow)". A factor the
  /// process cannot hold is refused before its values are allocated, and running out of memory
  /// in the library is thrown, both as memory::NoRoom naming the factor; so is the BLAS work
  /// buffer, mapped before the values of the process's first supernodal factor
  /// (`reserve_blas_buffer`), naming that buffer. A positive pivot no larger than 1e-12 times K's diagonal at its
  /// column counts as zero: it is what rounding leaves of a mechanism, which a solve would
  /// answer with displacements made of rounding whatever the load.
  static std::expected<SparseLlt, SolverError> factorize(const CscMatrix& k);
  /// The same, ordered on the node structure of K (`node_ordering`): for a stiffness, whose
  /// node blocks the entry pattern shows only in part.
  static std::expected<SparseLlt, SolverError> factorize(const CscMatrix& k, const NodeGraph& nodes);

  /// Order of the factored matrix.
  std::size_t n() const;
  /// The fill-reducing permutation: element k is the original index of the k-th pivot. It
  /// depends on the pattern of K only, so it also maps the column of a failed pivot of another
  /// matrix of that pattern back to its equation.
  std::span<const std::size_t> permutation() const;

  /// Overwrites the column-major block (`nrows` rows, `ncols` columns) by the solution X of
  /// K X = B, all columns in one call. `nrows` other than `n()` is a broken precondition and
  /// throws std::logic_error. No finiteness or residual test is made here. A last batch of at
  /// most 4 columns against a supernodal factor is solved without BLAS, one column at a time,
  /// so concurrent narrow solves run side by side.
  void solve(double* block, std::size_t nrows, std::size_t ncols) const;

 private:
  explicit SparseLlt(std::shared_ptr<const detail::LltStorage> storage) : storage_(std::move(storage)) {}
  static std::expected<SparseLlt, SolverError> factorize_ordered(const CscMatrix& k, const NodeGraph* nodes);
  /// The symbolic analysis and the numeric values of L, in the layout of the sparse library.
  std::shared_ptr<const detail::LltStorage> storage_;
};

}  // namespace ksn::solver

namespace ksn {
using solver::SparseLlt;
}  // namespace ksn
