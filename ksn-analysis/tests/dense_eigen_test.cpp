// Dense Cholesky, substitutions and the generalised eigenproblem: the small hand-checked
// cases, and the strip kernels against a plain one-entry-at-a-time reference, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "ksn/analysis/dense_eigen.hpp"

namespace ksn::analysis {
namespace {

Eigen::MatrixXd mat(std::initializer_list<std::initializer_list<double>> rows) {
  Eigen::MatrixXd m(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(rows.begin()->size()));
  Eigen::Index i = 0;
  for (const auto& r : rows) {
    Eigen::Index j = 0;
    for (double v : r) m(i, j++) = v;
    ++i;
  }
  return m;
}

/// The factor as the textbook loop writes it, one entry and one term at a time.
std::optional<Eigen::MatrixXd> reference_cholesky(const Eigen::MatrixXd& a) {
  const Eigen::Index n = a.rows();
  Eigen::MatrixXd l = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    double d = a(i, i);
    for (Eigen::Index k = 0; k < i; ++k) d -= l(i, k) * l(i, k);
    if (d <= 0.0) return std::nullopt;
    l(i, i) = std::sqrt(d);
    for (Eigen::Index j = i + 1; j < n; ++j) {
      double s = a(j, i);
      for (Eigen::Index k = 0; k < i; ++k) s -= l(j, k) * l(i, k);
      l(j, i) = s / l(i, i);
    }
  }
  return l;
}

std::vector<double> reference_forward(const Eigen::MatrixXd& l, const std::vector<double>& b) {
  std::vector<double> y(b.size());
  for (std::size_t i = 0; i < b.size(); ++i) {
    double s = b[i];
    for (std::size_t j = 0; j < i; ++j) s -= l(i, j) * y[j];
    y[i] = s / l(i, i);
  }
  return y;
}

Eigen::MatrixXd random_spd(Eigen::Index n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Eigen::MatrixXd g(n, n);
  for (Eigen::Index j = 0; j < n; ++j)
    for (Eigen::Index i = 0; i < n; ++i) g(i, j) = u(gen);
  Eigen::MatrixXd a = g * g.transpose();
  a.diagonal().array() += static_cast<double>(n);
  return a;
}

bool same_bits(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  return a.rows() == b.rows() && a.cols() == b.cols() &&
         std::memcmp(a.data(), b.data(), sizeof(double) * static_cast<std::size_t>(a.size())) == 0;
}

TEST(DenseCholesky, HandCases) {
  const auto l = dense_cholesky(mat({{4, 2}, {2, 3}}));
  ASSERT_TRUE(l);
  EXPECT_TRUE(same_bits(*l, mat({{2, 0}, {1, std::sqrt(2.0)}})));
  // Only the lower triangle is read.
  EXPECT_TRUE(same_bits(*dense_cholesky(mat({{4, 99}, {2, 3}})), *l));
  EXPECT_FALSE(dense_cholesky(mat({{1, 2}, {2, 1}})));
  EXPECT_FALSE(dense_cholesky(mat({{0, 0}, {0, 1}})));
  EXPECT_EQ(dense_cholesky(Eigen::MatrixXd(0, 0))->size(), 0);
  // A NaN pivot is not refused: it spreads into the factor.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto with_nan = dense_cholesky(mat({{nan, 0}, {0, 1}}));
  ASSERT_TRUE(with_nan);
  EXPECT_TRUE(std::isnan((*with_nan)(0, 0)));
  const std::vector<double> x = cholesky_solve(*l, std::vector<double>{6, 5});
  EXPECT_NEAR(x[0], 1.0, 1e-15);
  EXPECT_NEAR(x[1], 1.0, 1e-15);
}

TEST(DenseCholesky, StripsMatchTheReferenceBitForBit) {
  for (Eigen::Index n : {1, 2, 7, 8, 9, 16, 23, 37}) {
    const Eigen::MatrixXd a = random_spd(n, static_cast<unsigned>(n));
    const auto l = dense_cholesky(a);
    const auto ref = reference_cholesky(a);
    ASSERT_TRUE(l && ref);
    EXPECT_TRUE(same_bits(*l, *ref)) << n;
    // Several columns at once give each column's single solve exactly.
    const Eigen::MatrixXd b = random_spd(n, 99).leftCols(std::min<Eigen::Index>(n, 11));
    const Eigen::MatrixXd y = forward_substitute_columns(*l, b);
    const Eigen::MatrixXd x = back_substitute_columns(*l, b);
    for (Eigen::Index m = 0; m < b.cols(); ++m) {
      const std::vector<double> col(b.col(m).begin(), b.col(m).end());
      const std::vector<double> fy = forward_substitute(*l, col);
      EXPECT_EQ(fy, reference_forward(*l, col));
      EXPECT_EQ(std::vector<double>(y.col(m).begin(), y.col(m).end()), fy);
      EXPECT_EQ(std::vector<double>(x.col(m).begin(), x.col(m).end()), back_substitute(*l, col));
    }
  }
  // A failing pivot past the first strip is still found.
  Eigen::MatrixXd a = random_spd(20, 3);
  a(13, 13) = -1.0;
  EXPECT_FALSE(dense_cholesky(a));
}

TEST(DenseMatvec, ShortAndEmptyVectors) {
  const Eigen::MatrixXd a = mat({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(dense_matvec(a, std::vector<double>{}), (std::vector<double>{0, 0}));
  EXPECT_EQ(dense_matvec(a, std::vector<double>{1, 1}), (std::vector<double>{3, 9}));
  EXPECT_EQ(dense_matvec(a, std::vector<double>{1, 1, 1}), (std::vector<double>{6, 15}));
}

TEST(GeneralizedEigen, HandCases) {
  const auto values = generalized_eigenvalues(mat({{6, 0}, {0, 2}}), mat({{2, 0}, {0, 1}}));
  ASSERT_TRUE(values && values->size() == 2);
  EXPECT_NEAR((*values)[0], 2.0, 1e-14);
  EXPECT_NEAR((*values)[1], 3.0, 1e-14);
  const auto pairs = generalized_eigenpairs(mat({{2, 0}, {0, 12}}), mat({{1, 0}, {0, 4}}));
  ASSERT_TRUE(pairs);
  EXPECT_NEAR(pairs->values[0], 2.0, 1e-14);
  EXPECT_NEAR(pairs->values[1], 3.0, 1e-14);
  EXPECT_EQ(std::abs(pairs->vectors(0, 0)), 1.0);
  EXPECT_EQ(pairs->vectors(1, 0), 0.0);
  EXPECT_EQ(pairs->vectors(0, 1), 0.0);
  EXPECT_EQ(std::abs(pairs->vectors(1, 1)), 0.5);
  // n = 0 never looks at B; a B that does not factor gives none.
  EXPECT_TRUE(generalized_eigenpairs(Eigen::MatrixXd(0, 0), mat({{-1}}))->values.empty());
  EXPECT_FALSE(generalized_eigenpairs(mat({{1}}), mat({{0}})));
  EXPECT_FALSE(generalized_eigenvalues(mat({{1}}), mat({{-2}})));
}

TEST(GeneralizedEigen, PairsSolveThePencilAndAreBOrthonormal) {
  const Eigen::Index n = 30;
  const Eigen::MatrixXd a = random_spd(n, 11);
  const Eigen::MatrixXd b = random_spd(n, 12);
  const auto pairs = generalized_eigenpairs(a, b);
  ASSERT_TRUE(pairs);
  const Eigen::MatrixXd& x = pairs->vectors;
  const Eigen::MatrixXd gram = x.transpose() * b * x;
  EXPECT_LT((gram - Eigen::MatrixXd::Identity(n, n)).cwiseAbs().maxCoeff(), 1e-10);
  for (Eigen::Index i = 0; i < n; ++i) {
    const Eigen::VectorXd r = a * x.col(i) - pairs->values[i] * (b * x.col(i));
    EXPECT_LT(r.norm(), 1e-9 * (1.0 + std::abs(pairs->values[i])));
    if (i > 0) {
      EXPECT_LE(pairs->values[i - 1], pairs->values[i]);
    }
  }
  EXPECT_EQ(*generalized_eigenvalues(a, b), pairs->values);
}

}  // namespace
}  // namespace ksn::analysis
