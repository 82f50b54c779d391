// The one-sided Jacobi SVD on hand-computable matrices and the pseudo-inverse step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ksn/analysis/form_finding.hpp"
#include "ksn/analysis/jacobi_svd.hpp"

namespace ksn::analysis {
namespace {

using Columns = std::vector<std::vector<double>>;

/// Checks V orthonormal, A V = U Sigma (the rotated columns) and sigma_j = |column j|.
void expect_decomposition(const Columns& a0) {
  Columns a = a0, v;
  auto sigma = jacobi_svd(a, v);
  ASSERT_TRUE(sigma);
  const std::size_t n = a0.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      double d = 0.0;
      for (std::size_t k = 0; k < n; ++k) d += v[i][k] * v[j][k];
      EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-14);
    }
  }
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t r = 0; r < a0[0].size(); ++r) {
      double av = 0.0;
      for (std::size_t k = 0; k < n; ++k) av += a0[k][r] * v[j][k];
      EXPECT_NEAR(av, a[j][r], 1e-13);
    }
    double norm = 0.0;
    for (double x : a[j]) norm += x * x;
    EXPECT_NEAR((*sigma)[j], std::sqrt(norm), 1e-14);
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      double d = 0.0;
      for (std::size_t r = 0; r < a[i].size(); ++r) d += a[i][r] * a[j][r];
      EXPECT_NEAR(d, 0.0, 1e-12);
    }
  }
}

std::vector<double> sorted_sigma(Columns a) {
  Columns v;
  auto s = jacobi_svd(a, v).value();
  std::sort(s.begin(), s.end());
  return s;
}

TEST(JacobiSvd, HandComputableMatrices) {
  const Columns diagonal{{3.0, 0.0, 0.0}, {0.0, -2.0, 0.0}, {0.0, 0.0, 0.5}};
  EXPECT_EQ(sorted_sigma(diagonal), (std::vector<double>{0.5, 2.0, 3.0}));
  expect_decomposition(diagonal);

  // Rank one: columns 1, 2, 3 times (1, 2): sigma = |u| |v| and 0.
  const Columns rank_one{{1.0, 2.0, 3.0}, {2.0, 4.0, 6.0}};
  const auto r1 = sorted_sigma(rank_one);
  EXPECT_NEAR(r1[0], 0.0, 1e-14);
  EXPECT_NEAR(r1[1], std::sqrt(14.0) * std::sqrt(5.0), 1e-13);
  expect_decomposition(rank_one);

  // A = [[1, 1], [1, -1], [1, 0]] (3 x 2): A^T A = [[3, 0], [0, 2]].
  const Columns three_by_two{{1.0, 1.0, 1.0}, {1.0, -1.0, 0.0}};
  const auto s32 = sorted_sigma(three_by_two);
  EXPECT_NEAR(s32[0], std::sqrt(2.0), 1e-14);
  EXPECT_NEAR(s32[1], std::sqrt(3.0), 1e-14);
  // A^T A = [[5, 4], [4, 5]]: singular values 3 and 1.
  const Columns coupled{{2.0, 1.0, 0.0}, {1.0, 2.0, 0.0}};
  const auto sc = sorted_sigma(coupled);
  EXPECT_NEAR(sc[0], 1.0, 1e-14);
  EXPECT_NEAR(sc[1], 3.0, 1e-14);
  expect_decomposition(coupled);

  const Columns zero_column{{1.0, 2.0}, {0.0, 0.0}};
  Columns a = zero_column, v;
  const auto sz = jacobi_svd(a, v).value();
  EXPECT_EQ(sz[1], 0.0);
  EXPECT_EQ(sz[0], std::sqrt(5.0));
}

TEST(GaussNewtonStep, PseudoInverseIsTheLeastSquaresSolution) {
  // J = [[1, 0], [1, 1], [1, 2]] by columns; rhs (1, 2, 2): normal equations give (7/6, 1/2).
  const Columns j{{1.0, 1.0, 1.0}, {0.0, 1.0, 2.0}};
  auto step = gauss_newton_step(j, std::vector<double>{1.0, 2.0, 2.0}, 1e-10);
  ASSERT_TRUE(step);
  EXPECT_NEAR(step->first[0], 7.0 / 6.0, 1e-14);
  EXPECT_NEAR(step->first[1], 0.5, 1e-14);
  EXPECT_GT(step->second, 0.0);
  EXPECT_LE(step->second, 1.0);

  auto singular = gauss_newton_step(Columns{{1.0, 2.0}, {0.0, 0.0}}, std::vector<double>{1.0, 1.0}, 1e-10);
  EXPECT_EQ(singular.error().message(),
            "deviation Jacobian is rank-deficient (sigma_min/sigma_max = 0.000e0 < 1.0e-10): "
            "redundant targets or an indeterminate unknown set (e.g. a target on a blocked DOF)");
}

TEST(JacobiSvd, ARowOfZerosConvergesAsARankLoss) {
  // A square matrix with one zero row: its rank loss leaves a column at the rounding of the
  // others, whose direction each rotation renewed, so the sweeps never settled (60 of them).
  for (std::size_t n : {12, 24, 40}) {
    Columns a(n, std::vector<double>(n, 0.0));
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t k = 1; k < n; ++k) a[j][k] = std::sin(1.0 + 3.0 * double(j) + 0.37 * double(k * k));
    }
    Columns v;
    auto sigma = jacobi_svd(a, v);
    ASSERT_TRUE(sigma) << n;
    const double largest = *std::max_element(sigma->begin(), sigma->end());
    const double smallest = *std::min_element(sigma->begin(), sigma->end());
    EXPECT_LT(smallest, 1e-13 * largest) << n;
    std::vector<double> rhs(n, 1.0);
    auto step = gauss_newton_step(a, rhs, 1e-10);
    ASSERT_FALSE(step);
    EXPECT_TRUE(std::holds_alternative<FormFindingError::RankDeficient>(step.error().value)) << n;
  }
}

}  // namespace
}  // namespace ksn::analysis
