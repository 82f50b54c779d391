// Building compressed-sparse-column matrices from triplet lists, and y = A x.
#include "ksn/solver/csc_matrix.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

#include "ksn/text/format.hpp"

namespace ksn::solver {
namespace {

constexpr std::size_t kIndexLimit = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());

}  // namespace

std::expected<CscMatrix, CscBuildError> CscMatrix::from_triplets(std::size_t nrows, std::size_t ncols,
                                                                 std::span<const Triplet> triplets) {
  // The factorisations index rows, columns and entries with signed 64-bit integers.
  if (nrows >= kIndexLimit || ncols >= kIndexLimit || triplets.size() >= kIndexLimit) {
    return std::unexpected(CscBuildError{"index overflow"});
  }
  for (const Triplet& t : triplets) {
    if (t.row >= nrows || t.col >= ncols) {
      return std::unexpected(CscBuildError{text::format(
          "index out of bounds: entry ({}, {}) outside a {} x {} matrix", t.row, t.col, nrows, ncols)});
    }
  }
  try {
    // Two stable counting sorts (by row, then by column) leave the triplets ordered by column,
    // then row, with equal positions still in list order, so sums run in list order.
    const std::size_t count = triplets.size();
    std::vector<std::size_t> row_start(nrows + 1, 0);
    for (const Triplet& t : triplets) ++row_start[t.row + 1];
    for (std::size_t r = 0; r < nrows; ++r) row_start[r + 1] += row_start[r];
    std::vector<std::size_t> by_row(count);
    for (std::size_t k = 0; k < count; ++k) by_row[row_start[triplets[k].row]++] = k;
    row_start = {};

    std::vector<std::size_t> col_start(ncols + 1, 0);
    for (const Triplet& t : triplets) ++col_start[t.col + 1];
    for (std::size_t c = 0; c < ncols; ++c) col_start[c + 1] += col_start[c];
    std::vector<std::size_t> order(count);
    for (std::size_t k : by_row) order[col_start[triplets[k].col]++] = k;
    by_row = {};

    CscMatrix m;
    m.nrows_ = nrows;
    m.col_ptrs_.assign(ncols + 1, 0);
    m.row_indices_.reserve(count);
    m.values_.reserve(count);
    std::size_t k = 0;
    for (std::size_t c = 0; c < ncols; ++c) {
      const std::size_t end = col_start[c];
      while (k < end) {
        const Triplet& first = triplets[order[k]];
        double sum = first.value;
        for (++k; k < end && triplets[order[k]].row == first.row; ++k) sum += triplets[order[k]].value;
        m.row_indices_.push_back(first.row);
        m.values_.push_back(sum);
      }
      m.col_ptrs_[c + 1] = m.row_indices_.size();
    }
    m.row_indices_.shrink_to_fit();
    m.values_.shrink_to_fit();
    return m;
  } catch (const std::bad_alloc&) {
    return std::unexpected(CscBuildError{"out of memory"});
  }
}

void CscMatrix::multiply(std::span<const double> x, std::span<double> y) const {
  if (x.size() < ncols() || y.size() < nrows()) {
    throw std::logic_error("sparse product: vector shorter than the matrix");
  }
  std::fill(y.begin(), y.end(), 0.0);
  for (std::size_t j = 0; j < ncols(); ++j) {
    const double xj = x[j];
    if (xj == 0.0) continue;
    for (std::size_t p = col_ptrs_[j]; p < col_ptrs_[j + 1]; ++p) y[row_indices_[p]] += values_[p] * xj;
  }
}

}  // namespace ksn::solver
