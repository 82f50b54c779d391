// Building sparse matrices from triplets, and the sparse matrix-vector product.
#include "ksn/solver/csc_matrix.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ksn/util/memory_room.hpp"

namespace ksn::solver {
namespace {

// The six triplets arrive out of order and name (0, 1) twice. Column 0 becomes rows 0 and 1 with 4
// and 2; column 1 becomes row 0 with 1 + 3 = 4, then row 2 with 5; column 2 holds only 7. Hence
// five stored entries and column pointers 0, 2, 4, 5.
TEST(CscMatrix, SortsByColumnThenRowAndSumsDuplicates) {
  const std::vector<Triplet> t = {{2, 1, 5.0}, {0, 1, 1.0}, {1, 0, 2.0}, {0, 1, 3.0}, {2, 2, 7.0}, {0, 0, 4.0}};
  const auto m = CscMatrix::from_triplets(3, 3, t);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->n(), 3u);
  EXPECT_EQ(std::vector<std::size_t>(m->col_ptrs().begin(), m->col_ptrs().end()), (std::vector<std::size_t>{0, 2, 4, 5}));
  EXPECT_EQ(std::vector<std::size_t>(m->row_indices().begin(), m->row_indices().end()),
            (std::vector<std::size_t>{0, 1, 0, 2, 2}));
  EXPECT_EQ(std::vector<double>(m->values().begin(), m->values().end()), (std::vector<double>{4, 2, 4, 5, 7}));
}

TEST(CscMatrix, DuplicatesAreSummedInListOrder) {
  // 1e16 + 1 rounds back to 1e16, so each order of the same three values gives its own sum.
  struct Case {
    std::vector<double> values;
    double sum;
  };
  const Case cases[] = {{{1e16, 1.0, -1e16}, 0.0}, {{1.0, 1e16, -1e16}, 0.0}, {{1e16, -1e16, 1.0}, 1.0}};
  for (const auto& c : cases) {
    std::vector<Triplet> t = {{1, 1, 9.0}};
    for (double v : c.values) t.push_back({0, 1, v});
    // Listed last but stored first, since its column is 0. The duplicates at (0, 1) therefore land
    // at index 1 of the values and the 9 at (1, 1) at index 2.
    t.push_back({1, 0, 8.0});
    const auto m = CscMatrix::from_triplets(2, 2, t);
    ASSERT_TRUE(m.has_value());
    ASSERT_EQ(m->nnz(), 3u);
    // Compared exactly: a tolerance relative to 1e16 would hide the difference between 0 and 1
    // that tells the summation orders apart.
    EXPECT_EQ(m->values()[1], c.sum) << c.values[0] << ", " << c.values[1] << ", " << c.values[2];
  }
}

TEST(CscMatrix, ColumnContributionsAreSortedAndSummedInListOrderInPlace) {
  // Column 0: rows 2, 0, 2, 2 (1e16 + 1 rounds back, so only this order gives 1); column 1
  // empty; column 2: rows 1, 0, 1 with a sum of zero that stays stored.
  const auto m = CscMatrix::from_columns(3, {0, 4, 4, 7}, {2, 0, 2, 2, 1, 0, 1}, {1e16, 5.0, -1e16, 1.0, 2.0, 3.0, -2.0});
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(std::vector<std::size_t>(m->col_ptrs().begin(), m->col_ptrs().end()), (std::vector<std::size_t>{0, 2, 2, 4}));
  EXPECT_EQ(std::vector<std::size_t>(m->row_indices().begin(), m->row_indices().end()),
            (std::vector<std::size_t>{0, 2, 0, 1}));
  EXPECT_EQ(std::vector<double>(m->values().begin(), m->values().end()), (std::vector<double>{5.0, 1.0, 3.0, 0.0}));
  // Row 2 lies outside a matrix of two rows.
  EXPECT_THROW((void)CscMatrix::from_columns(2, {0, 1}, {2}, {1.0}), std::logic_error);
  // The column starts promise two entries where only one row and one value are given.
  EXPECT_THROW((void)CscMatrix::from_columns(2, {0, 2}, {0}, {1.0}), std::logic_error);
}

TEST(CscMatrix, ListedPositionsStayStoredWhenTheySumToZero) {
  const std::vector<Triplet> t = {{1, 0, 2.0}, {1, 0, -2.0}, {0, 1, 0.0}, {0, 0, 1.0}};
  const auto m = CscMatrix::from_triplets(2, 2, t);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->nnz(), 3u);
  // In storage order: the 1 at (0, 0), the cancelled pair at (1, 0), then the explicit zero at (0,
  // 1).
  EXPECT_EQ(std::vector<double>(m->values().begin(), m->values().end()), (std::vector<double>{1.0, 0.0, 0.0}));
}

TEST(CscMatrix, RefusesAnIndexOutsideTheMatrix) {
  struct Case {
    std::vector<Triplet> triplets;
    const char* text;
  };
  const Case cases[] = {
      {{{0, 0, 1.0}, {3, 1, 1.0}, {0, 7, 1.0}}, "index out of bounds: entry (3, 1) outside a 3 x 2 matrix"},
      {{{0, 2, 1.0}}, "index out of bounds: entry (0, 2) outside a 3 x 2 matrix"},
  };
  for (const auto& c : cases) {
    const auto m = CscMatrix::from_triplets(3, 2, c.triplets);
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error().text, c.text);
  }
}

TEST(CscMatrix, EmptyListGivesAZeroMatrixOfTheGivenSize) {
  const auto m = CscMatrix::from_triplets(4, 4, {});
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->n(), 4u);
  EXPECT_EQ(m->nnz(), 0u);
  EXPECT_EQ(m->col_ptrs().size(), 5u);
}

TEST(CscMatrix, ProductSkipsColumnsWhoseFactorIsZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Column 1 holds an infinity; it stays out of y when x_1 is zero, but a NaN x_1 is used.
  const auto m = CscMatrix::from_triplets(2, 3, std::vector<Triplet>{{0, 0, 2.0}, {1, 0, 3.0}, {0, 1, inf}, {1, 2, -1.0}});
  ASSERT_TRUE(m.has_value());
  // Longer than the two rows and filled with 99, so the result shows that old contents are
  // overwritten and that the surplus element is set to zero.
  std::vector<double> y = {99.0, 99.0, 99.0};
  m->multiply(std::vector<double>{1.0, 0.0, 4.0}, y);
  // Row 0 is 2 * 1 and row 1 is 3 * 1 - 1 * 4 = -1. Multiplying the infinity by the zero factor
  // would have made row 0 NaN.
  EXPECT_EQ(y, (std::vector<double>{2.0, -1.0, 0.0}));
  m->multiply(std::vector<double>{1.0, nan, 4.0}, y);
  EXPECT_TRUE(std::isnan(y[0]));
  // Column 1 has no entry in row 1, so the NaN factor does not reach it.
  EXPECT_EQ(y[1], -1.0);
  EXPECT_THROW(m->multiply(std::vector<double>{1.0, 2.0}, y), std::logic_error);
}

/// 0 when building from 400,000 contributions with 4 MiB of room is refused as memory::NoRoom
/// naming the matrix and the bytes it needs, for each entry point.
int refusals_short_of_room() {
  const std::size_t n = 1000;
  const std::size_t entries = 400000;
  std::vector<Triplet> triplets(entries);
  std::vector<std::size_t> col_start(n + 1);
  std::vector<std::size_t> rows(entries);
  // Each column gets 400 consecutive values of k, whose rows k % 1000 are distinct, so nothing is
  // summed. Column 2 starts at row 800 and wraps round to 0, so its rows are not in order. The
  // arrays for `from_columns` describe the same entries.
  for (std::size_t k = 0; k < entries; ++k) triplets[k] = {k % n, k / (entries / n), 1.0};
  for (std::size_t c = 0; c <= n; ++c) col_start[c] = c * (entries / n);
  for (std::size_t k = 0; k < entries; ++k) rows[k] = k % n;
  std::vector<double> values(entries, 1.0);
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  // The first field of statm is the size of the whole address space in pages, the quantity that
  // RLIMIT_AS bounds. It is read after the inputs are allocated, so the 4 MiB is room beyond them.
  statm >> pages;
  const std::uint64_t limit = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + (4u << 20);
  const rlimit room{limit, limit};
  if (setrlimit(RLIMIT_AS, &room) != 0) return 1;
  const auto refused = [](auto build, const std::string& needs) {
    try {
      build();
    } catch (const memory::NoRoom& e) {
      // Only the start of the message is compared, since the text after it depends on the room
      // left. A build that succeeds gives false, and an exception of another type escapes and ends
      // the process.
      return std::string(e.what()).starts_with("a sparse 1000 x 1000 matrix of 400000 contributions needs " + needs);
    }
    return false;
  };
  // Grouped and compacted entries, then the column tables and the row table.
  if (!refused([&] { (void)CscMatrix::from_triplets(n, n, triplets); }, "12824008 bytes, more than the ")) return 2;
  // The row table and the compacted copy.
  const auto grouped = [&] {
    (void)CscMatrix::from_columns(n, std::move(col_start), std::move(rows), std::move(values));
  };
  if (!refused(grouped, "6408000 bytes, more than the ")) return 3;
  return 0;
}

TEST(CscMatrixProcess, ABuildWithoutRoomIsRefusedNamingTheMatrixAndItsBytes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The lowered limit lasts for the rest of a process, so the check runs in a child. Its exit code
  // tells which step failed: 1 for setting the limit, 2 for the triplets, 3 for the columns.
  EXPECT_EXIT(std::exit(refusals_short_of_room()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ksn::solver
