// Sparse LDL^T factorisation of symmetric, possibly indefinite matrices: a symbolic analysis
// shared between factors of one pattern, numeric (re)factorisation, the pivot diagonal and the
// inertia.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/node_graph.hpp"
#include "ksn/solver/solver_error.hpp"

namespace ksn::solver {

namespace detail {
struct LdltAnalysis;
}

/// Counts of negative, zero and positive pivots; by Sylvester's law of inertia the counts of
/// negative, zero and positive eigenvalues.
struct Inertia {
  std::uint64_t negative = 0;
  std::uint64_t zero = 0;
  std::uint64_t positive = 0;
  bool operator==(const Inertia&) const = default;
};

/// The symbolic analysis of one symmetric sparsity pattern: approximate-minimum-degree
/// permutation (dense-row parameter 10, aggressive absorption), elimination structure and the
/// layout of L: supernodal (relaxed amalgamation) when the factorisation needs more than 40
/// operations per stored entry, simplicial otherwise. Immutable; copies share it (atomically
/// counted), and it is freed with its last holder.
class LdltSymbolic {
 public:
  /// Analyses the pattern of K (square, symmetric, both triangles stored). Fails with
  /// `Backend` "IndexOverflow"; running out of memory throws memory::NoRoom naming the factor.
  static std::expected<LdltSymbolic, SolverError> analyze(const CscMatrix& k);
  /// The same, ordered on the node structure of K (`node_ordering`).
  static std::expected<LdltSymbolic, SolverError> analyze(const CscMatrix& k, const NodeGraph& nodes);

  /// Order of the analysed matrix.
  std::size_t n() const;
  /// Number of stored entries of a factor on this analysis (pivots and L below them).
  std::size_t stored_entries() const;
  /// The permutation: element k is the original index of the k-th pivot.
  std::span<const std::size_t> permutation() const;
  /// Whether factors on this analysis are stored and computed by supernodes.
  bool supernodal() const;
  /// Whether both hold the very same analysis (no copy, no second ordering).
  bool shares_analysis_with(const LdltSymbolic& other) const { return analysis_ == other.analysis_; }
  /// Number of holders of this analysis (copies and factors).
  long holders() const { return analysis_.use_count(); }

 private:
  friend class LdltFactor;
  explicit LdltSymbolic(std::shared_ptr<const detail::LdltAnalysis> a) : analysis_(std::move(a)) {}
  static std::expected<LdltSymbolic, SolverError> analyze_ordered(const CscMatrix& k, const NodeGraph* nodes);
  std::shared_ptr<const detail::LdltAnalysis> analysis_;
};

/// K = P^T L D L^T P with L unit lower triangular and D diagonal, no pivoting beyond P and no
/// regularisation: a pivot fails only when it is exactly zero, infinite or NaN. Every
/// operation runs on the calling thread; one thread at a time may use a factor while it is
/// refactorised.
class LdltFactor {
 public:
  /// Factors K, of the pattern `symbolic` was computed on. Fails with `Singular` whose context
  /// is "LDLT pivot exactly zero or non-finite: ZeroPivot { index: j }", j the permuted column.
  static std::expected<LdltFactor, SolverError> factorize(const LdltSymbolic& symbolic, const CscMatrix& k);

  /// Analysis then factorisation, for one-off use; the factor is the only holder of its analysis.
  static std::expected<LdltFactor, SolverError> analyze_factorize(const CscMatrix& k);

  /// Moves this factor onto `symbolic` (sharing it) and factors new values K of its pattern,
  /// reusing the value storage (grown with zeros or truncated to the analysis's size). After a
  /// failure the factor holds the new analysis and partial values and must be refactorised
  /// before any other use.
  std::expected<void, SolverError> refactorize(const LdltSymbolic& symbolic, const CscMatrix& k);

  /// D in the permuted order (for a supernodal factor: the diagonals of the supernodes' dense
  /// diagonal blocks, supernodes in order).
  std::vector<double> diagonal() const;
  /// Counts of D's entries: < 0 negative, > 0 positive, anything else (zero, NaN) zero.
  Inertia inertia() const;
  /// Overwrites the column-major block (`nrows` rows, `ncols` columns) by K^-1 times it.
  /// `nrows` other than the order is a broken precondition and throws std::logic_error.
  void solve(double* block, std::size_t nrows, std::size_t ncols) const;

  /// The analysis this factor was computed on.
  const LdltSymbolic& symbolic() const { return symbolic_; }
  /// The numeric entries of L and D in the analysis's layout (simplicial: column by column, the
  /// pivot first; supernodal: one dense column-major block per supernode, zeros above its
  /// diagonal).
  std::span<const double> values() const { return values_; }

 private:
  LdltFactor(LdltSymbolic s, std::vector<double> v) : values_(std::move(v)), symbolic_(std::move(s)) {}
  std::vector<double> values_;
  LdltSymbolic symbolic_;
};

}  // namespace ksn::solver

namespace ksn {
using solver::Inertia;
using solver::LdltFactor;
using solver::LdltSymbolic;
}  // namespace ksn
