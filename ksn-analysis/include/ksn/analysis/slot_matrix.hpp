// A sparse matrix on a fixed pattern whose trailing contributions ("slots") change between
// passes, refilled in place, and an LDLT factor that keeps its symbolic analysis across
// refills, for drivers that factorise one pattern many times.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/solver_error.hpp"
#include "ksn/solver/sparse_ldlt.hpp"

namespace ksn::analysis {

/// @brief The matrix of a triplet list whose first `slot_start` values are fixed and whose
/// remaining values (the slots) are rewritten per pass.
///
/// A refill gives bit for bit the matrix that `CscMatrix::from_triplets` builds from the
/// whole list with the new slot values (each entry summed in list order), without sorting
/// the list again.
class SlotMatrix {
 public:
  /// @brief Builds the n x n matrix of `triplets`; slot values as listed.
  static std::expected<SlotMatrix, solver::CscBuildError> build(
      std::size_t n, std::span<const solver::Triplet> triplets, std::size_t slot_start);

  /// @brief Rewrites the matrix for new slot values (one per slot, in list order).
  /// @throws std::logic_error when the count differs from the number of slots
  void refill(std::span<const double> slot_values);

  const solver::CscMatrix& matrix() const { return matrix_; }
  std::size_t slot_count() const { return slot_dest_.size(); }

 private:
  solver::CscMatrix matrix_;
  /// Per stored entry: the sum of its fixed contributions, if it has any.
  std::vector<std::optional<double>> fixed_sum_;
  /// Per slot: the stored entry it adds to.
  std::vector<std::size_t> slot_dest_;
  std::vector<unsigned char> seen_;
};

/// @brief An LDLT factor of one pattern: the first factorisation analyses the pattern, every
/// later one refactorises numerically on that analysis.
class HeldLdlt {
 public:
  /// @brief Factorises `a`; on failure the factor must be factorised again before use.
  std::expected<void, solver::SolverError> factorize(const solver::CscMatrix& a);

  /// The current factor; a broken precondition before the first success.
  const solver::LdltFactor& factor() const;
  /// Number of symbolic analyses run so far.
  std::size_t analyses() const { return analyses_; }

 private:
  std::optional<solver::LdltSymbolic> symbolic_;
  std::optional<solver::LdltFactor> factor_;
  std::size_t analyses_ = 0;
};

}  // namespace ksn::analysis
