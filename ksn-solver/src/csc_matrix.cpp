// Building compressed-sparse-column matrices from triplet lists, and y = A x.
#include "ksn/solver/csc_matrix.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "ksn/solver/huge_pages.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"
#include "ksn/util/memory_shortage.hpp"

namespace ksn::solver {
namespace {

constexpr std::size_t kIndexLimit = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());

std::string matrix_name(std::size_t nrows, std::size_t ncols, std::size_t entries) {
  return text::format("a sparse {} x {} matrix of {} contributions", nrows, ncols, entries);
}

/// Sizes a build of `needed` bytes before it starts, and names it where an allocation fails all
/// the same.
template <class Build>
auto sized_build(const std::string& what, std::uint64_t needed, Build build) {
  memory::require_room(needed, what);
  try {
    return build();
  } catch (const memory::NoRoom&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw memory::ran_short(what, needed);
  }
}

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
  // The column tables and the grouped entries, then the compaction's row table and copy.
  const std::size_t entries = triplets.size();
  const std::uint64_t tables = memory::bytes(memory::plus(memory::plus(nrows, ncols), ncols + 1), sizeof(std::size_t));
  const std::uint64_t needed = memory::plus(memory::bytes(entries, 2 * (sizeof(std::size_t) + sizeof(double))), tables);
  return sized_build(matrix_name(nrows, ncols, entries), needed, [&] {
    // A stable counting sort by column keeps equal positions in list order.
    std::vector<std::size_t> col_start(ncols + 1, 0);
    for (const Triplet& t : triplets) ++col_start[t.col + 1];
    for (std::size_t c = 0; c < ncols; ++c) col_start[c + 1] += col_start[c];
    std::vector<std::size_t> fill(col_start.begin(), col_start.end() - 1);
    std::vector<std::size_t> rows(triplets.size());
    std::vector<double> values(triplets.size());
    for (const Triplet& t : triplets) {
      const std::size_t k = fill[t.col]++;
      rows[k] = t.row;
      values[k] = t.value;
    }
    fill = {};
    return from_columns(nrows, std::move(col_start), std::move(rows), std::move(values));
  });
}

namespace {

/// The first `n` entries of `v` in storage of their own size, which asks for huge pages where
/// they pay: a large stiffness is faulted in 2 MiB at a time, not 4 KiB.
template <class T>
std::vector<T> compacted(const std::vector<T>& v, std::size_t n) {
  std::vector<T> out;
  out.reserve(n);
  advise_huge_pages(out.data(), n * sizeof(T));
  out.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

}  // namespace

std::expected<CscMatrix, CscBuildError> CscMatrix::from_columns(std::size_t nrows, std::vector<std::size_t> col_start,
                                                                std::vector<std::size_t> rows,
                                                                std::vector<double> values) {
  if (col_start.empty() || col_start.front() != 0 || col_start.back() != rows.size() ||
      rows.size() != values.size() || !std::is_sorted(col_start.begin(), col_start.end())) {
    throw std::logic_error("column contributions: malformed column starts");
  }
  const std::size_t ncols = col_start.size() - 1;
  // The row table and the compacted copy of the entries.
  const std::uint64_t needed = memory::plus(memory::bytes(nrows, sizeof(std::size_t)),
                                            memory::bytes(rows.size(), sizeof(std::size_t) + sizeof(double)));
  return sized_build(matrix_name(nrows, ncols, rows.size()), needed, [&]() -> std::expected<CscMatrix, CscBuildError> {
    // where[r]: the slot of row r in the column being compacted, or a slot of an earlier column.
    std::vector<std::size_t> where(nrows, 0);
    std::vector<std::pair<std::size_t, double>> column;
    std::size_t out = 0;
    std::size_t k = 0;
    for (std::size_t c = 0; c < ncols; ++c) {
      const std::size_t first = out;
      for (const std::size_t end = col_start[c + 1]; k < end; ++k) {
        const std::size_t r = rows[k];
        if (r >= nrows) throw std::logic_error("column contributions: row outside the matrix");
        // Slots are written at or before the contribution they come from, so the
        // compaction runs in place; the first value of a row starts its sum.
        if (where[r] >= first && where[r] < out && rows[where[r]] == r) {
          values[where[r]] += values[k];
        } else {
          where[r] = out;
          rows[out] = r;
          values[out] = values[k];
          ++out;
        }
      }
      col_start[c + 1] = out;
      if (!std::is_sorted(rows.begin() + static_cast<std::ptrdiff_t>(first),
                          rows.begin() + static_cast<std::ptrdiff_t>(out))) {
        column.clear();
        for (std::size_t p = first; p < out; ++p) column.emplace_back(rows[p], values[p]);
        std::sort(column.begin(), column.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t p = first; p < out; ++p) std::tie(rows[p], values[p]) = column[p - first];
      }
    }
    return from_compressed(nrows, std::move(col_start), compacted(rows, out), compacted(values, out));
  });
}

CscMatrix CscMatrix::from_compressed(std::size_t nrows, std::vector<std::size_t> col_ptrs,
                                     std::vector<std::size_t> rows, std::vector<double> values) {
  if (col_ptrs.empty() || col_ptrs.front() != 0 || col_ptrs.back() != rows.size() || rows.size() != values.size()) {
    throw std::logic_error("compressed matrix: malformed column starts");
  }
  for (std::size_t c = 0; c + 1 < col_ptrs.size(); ++c) {
    if (col_ptrs[c] > col_ptrs[c + 1]) throw std::logic_error("compressed matrix: malformed column starts");
    for (std::size_t p = col_ptrs[c]; p < col_ptrs[c + 1]; ++p) {
      if (rows[p] >= nrows || (p > col_ptrs[c] && rows[p] <= rows[p - 1])) {
        throw std::logic_error("compressed matrix: rows outside the matrix or out of order");
      }
    }
  }
  CscMatrix m;
  m.nrows_ = nrows;
  m.col_ptrs_ = std::move(col_ptrs);
  m.row_indices_ = std::move(rows);
  m.values_ = std::move(values);
  return m;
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
