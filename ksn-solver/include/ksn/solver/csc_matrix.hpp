// Compressed-sparse-column matrices built from (row, column, value) triplets, and their
// product with a vector.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace ksn::solver {

/// One contribution to a sparse matrix; contributions to the same entry are summed.
struct Triplet {
  std::size_t row = 0;
  std::size_t col = 0;
  double value = 0.0;
  bool operator==(const Triplet&) const = default;
};

/// Why a triplet list could not become a matrix; `text` is the sparse layer's own description
/// ("index out of bounds: ...", "index overflow").
struct CscBuildError {
  std::string text;
  bool operator==(const CscBuildError&) const = default;
};

/// A sparse matrix in compressed-sparse-column form: column j holds the entries
/// `row_indices()[k]`, `values()[k]` for k in [`col_ptrs()[j]`, `col_ptrs()[j + 1]`), rows
/// strictly ascending. Every position listed by some triplet is stored, also when its sum is
/// zero, so matrices built from lists with the same positions share one pattern.
class CscMatrix {
 public:
  /// The empty 0 x 0 matrix.
  CscMatrix() = default;

  /// Builds the `nrows` x `ncols` matrix from `triplets`; the values of equal (row, column)
  /// are summed in list order. Fails on an index outside the matrix (the first such triplet in
  /// list order) or on sizes beyond the signed 64-bit index range. A build the process has no
  /// room for throws memory::NoRoom naming the matrix and the bytes it takes.
  static std::expected<CscMatrix, CscBuildError> from_triplets(std::size_t nrows, std::size_t ncols,
                                                               std::span<const Triplet> triplets);

  /// Builds the `nrows` x `col_start.size() - 1` matrix from contributions already grouped by
  /// column: column j's contributions are `rows[k]`, `values[k]` for k in [`col_start[j]`,
  /// `col_start[j + 1]`), in list order, rows in any order and possibly repeated. Values of a
  /// repeated row are summed in list order, exactly as `from_triplets` sums them. The arrays are
  /// taken over and compacted in place, so the build needs no second copy of the entries. A row
  /// outside the matrix or a malformed `col_start` throws std::logic_error; running out of
  /// memory throws memory::NoRoom, as in `from_triplets`.
  static std::expected<CscMatrix, CscBuildError> from_columns(std::size_t nrows, std::vector<std::size_t> col_start,
                                                              std::vector<std::size_t> rows,
                                                              std::vector<double> values);

  /// Takes over a matrix already in compressed form: column j's entries are `rows[k]`,
  /// `values[k]` for k in [`col_ptrs[j]`, `col_ptrs[j + 1]`), rows strictly ascending. A
  /// malformed form (a row outside the matrix or out of order, column starts that do not
  /// run from 0 to the entry count) throws std::logic_error.
  static CscMatrix from_compressed(std::size_t nrows, std::vector<std::size_t> col_ptrs, std::vector<std::size_t> rows,
                                   std::vector<double> values);

  std::size_t nrows() const { return nrows_; }
  std::size_t ncols() const { return col_ptrs_.empty() ? 0 : col_ptrs_.size() - 1; }
  /// The order of a square matrix (its column count).
  std::size_t n() const { return ncols(); }
  /// Number of stored entries.
  std::size_t nnz() const { return row_indices_.size(); }

  std::span<const std::size_t> col_ptrs() const { return col_ptrs_; }
  std::span<const std::size_t> row_indices() const { return row_indices_; }
  std::span<const double> values() const { return values_; }
  /// The stored values, for callers that refill a fixed pattern in place.
  std::span<double> values_mut() { return values_; }

  /// y = A x. y is cleared first; a column whose x entry equals zero is skipped (a NaN entry
  /// is not), so stored infinities or NaNs in columns that x does not touch stay out of y.
  /// x must have at least `ncols()` entries and y at least `nrows()`; otherwise it throws
  /// std::logic_error.
  void multiply(std::span<const double> x, std::span<double> y) const;

 private:
  std::size_t nrows_ = 0;
  std::vector<std::size_t> col_ptrs_{0};
  std::vector<std::size_t> row_indices_;
  std::vector<double> values_;
};

}  // namespace ksn::solver

namespace ksn {
using solver::CscBuildError;
using solver::CscMatrix;
using solver::Triplet;
}  // namespace ksn
