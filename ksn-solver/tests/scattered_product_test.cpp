// The lower product a supernode takes from an earlier one: every entry on and below the diagonal
// of a scattered target updated, and nothing else written, across the splits of wide products and
// of products above the work of one call.
#include "scattered_product.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace ksn::solver {
namespace {

struct Shape {
  std::size_t width, height, depth;
  double call_flops = blas::kCallFlops;
};

class ScatteredProductTest : public ::testing::TestWithParam<Shape> {};

TEST_P(ScatteredProductTest, SubtractsTheLowerProductAtItsScatteredRowsOnly) {
  const auto [width, height, depth, call_flops] = GetParam();
  const std::size_t lda = height + 3;
  std::vector<double> a(lda * depth);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = std::sin(0.7 * static_cast<double>(i)) + 0.3;
  // Target rows: stretches of one to seven rows next to each other, separated by rows the product
  // does not reach; the product's columns are the target columns of its first `width` rows.
  std::vector<std::size_t> rel(height);
  for (std::size_t r = 0, at = 1; r < height; ++r) {
    rel[r] = at;
    at += r % 7 == 6 || r % 11 == 10 ? 3 : 1;
  }
  const std::size_t nsrow = rel.back() + 2;
  std::vector<std::size_t> offset(width);
  for (std::size_t c = 0; c < width; ++c) offset[c] = rel[c] * nsrow;
  std::vector<double> target(nsrow * nsrow);
  for (std::size_t i = 0; i < target.size(); ++i) target[i] = std::cos(0.3 * static_cast<double>(i));
  std::vector<double> expected = target;
  for (std::size_t c = 0; c < width; ++c) {
    for (std::size_t r = c; r < height; ++r) {
      double sum = 0.0;
      for (std::size_t q = 0; q < depth; ++q) sum += a[r + q * lda] * a[c + q * lda];
      expected[offset[c] + rel[r]] -= sum;
    }
  }

  ScatteredProduct::Work work(height, call_flops);
  ScatteredProduct(a.data(), lda, depth, height, rel.data(), offset.data(), target.data(), work)
      .subtract_lower(width);

  std::vector<bool> reached(target.size(), false);
  for (std::size_t c = 0; c < width; ++c) {
    for (std::size_t r = c; r < height; ++r) reached[offset[c] + rel[r]] = true;
  }
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (reached[i]) {
      // Sums of `depth` products of terms below 1.3 in magnitude, in another order.
      EXPECT_NEAR(target[i], expected[i], 1e-14 * static_cast<double>(depth) * 2.0) << i;
    } else {
      EXPECT_EQ(target[i], expected[i]) << "written outside the lower product at " << i;
    }
  }
}

// One column; a leaf square; just past it; past a panel; several panels and levels of halving;
// the same with each product split into ranges of a few rows (one row each at the least).
INSTANTIATE_TEST_SUITE_P(Shapes, ScatteredProductTest,
                         ::testing::Values(Shape{1, 9, 3}, Shape{32, 32, 6}, Shape{33, 70, 12}, Shape{200, 260, 40},
                                           Shape{300, 300, 17}, Shape{300, 300, 17, 2e4}, Shape{200, 260, 40, 1.0}));

}  // namespace
}  // namespace ksn::solver
