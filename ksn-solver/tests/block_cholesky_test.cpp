// A supernode's dense factorisation split into calls of bounded work: the same factor as one
// LAPACK call up to rounding, the same refused column, nothing written above the diagonal, and
// an interrupt heard between its calls.
#include "block_cholesky.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

#include "cholmod_session.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::solver {
namespace {

/// Above the diagonal of the leading square: a value the factorisation must leave alone.
constexpr double kUntouched = 7.25;

/// An m x nc block whose leading square is symmetric positive definite (rows below it are
/// arbitrary), with `negative_at` (when below nc) a column whose pivot turns negative.
std::vector<double> block(std::size_t m, std::size_t nc, std::size_t negative_at) {
  std::vector<double> a(m * nc);
  for (std::size_t c = 0; c < nc; ++c) {
    for (std::size_t r = 0; r < m; ++r) {
      const std::size_t lo = std::min(r, c), hi = std::max(r, c);
      // Off the diagonal at most 1 / (1 + distance)^2: the rows of the square sum to less than
      // its diagonal.
      const double d = static_cast<double>(1 + hi - lo);
      double v = std::sin(0.37 * static_cast<double>(lo * 31 + hi)) / (d * d);
      if (r == c) v = c == negative_at ? -static_cast<double>(nc) : 4.0 + std::cos(static_cast<double>(c));
      a[c * m + r] = r < c ? kUntouched : v;
    }
  }
  return a;
}

struct Shape {
  std::size_t m, nc, negative_at;
};

class BlockCholeskyTest : public ::testing::TestWithParam<Shape> {};

TEST_P(BlockCholeskyTest, SplitCallsGiveTheFactorOfOneCall) {
  const auto [m, nc, negative_at] = GetParam();
  std::vector<double> whole = block(m, nc, negative_at), split = whole;
  const auto lock = blas_lock();
  const auto one_call = block_cholesky(whole.data(), m, nc, 1e30);
  // About a tenth of the block's work per call: panels, row ranges and several products each.
  const auto in_pieces = block_cholesky(split.data(), m, nc, 2e5);
  EXPECT_EQ(one_call, in_pieces);
  if (negative_at < nc) {
    EXPECT_EQ(in_pieces, negative_at);
    return;
  }
  for (std::size_t c = 0; c < nc; ++c) {
    for (std::size_t r = 0; r < m; ++r) {
      const std::size_t i = c * m + r;
      if (r < c) {
        EXPECT_EQ(split[i], kUntouched) << "written above the diagonal at row " << r << " column " << c;
      } else {
        EXPECT_NEAR(split[i], whole[i], 1e-13 * (1.0 + std::abs(whole[i]))) << "row " << r << " column " << c;
      }
    }
  }
}

// One panel and rows below; several panels with a last narrow one; a square; a refusal in the
// second panel, and in the first.
INSTANTIATE_TEST_SUITE_P(Shapes, BlockCholeskyTest,
                         ::testing::Values(Shape{300, 100, 1000}, Shape{700, 530, 1000}, Shape{600, 600, 1000},
                                           Shape{700, 530, 300}, Shape{400, 300, 5}));

bool stop_asked() { return true; }

TEST(BlockCholesky, AStopEndsItBetweenCalls) {
  const std::size_t m = 700, nc = 530;
  std::vector<double> a = block(m, nc, nc);
  const auto lock = blas_lock();
  set_interrupt_check(stop_asked);
  {
    // Asked at every poll; one LAPACK call on the whole block would never ask.
    const InterruptScope armed(std::chrono::nanoseconds(0));
    EXPECT_THROW(block_cholesky(a.data(), m, nc, 2e5), Interrupt);
  }
  set_interrupt_check(nullptr);
}

}  // namespace
}  // namespace ksn::solver
