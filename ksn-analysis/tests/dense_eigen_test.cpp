// Dense Cholesky, substitutions and the generalised eigenproblem: the small hand-checked
// cases, the strip kernels against a plain one-entry-at-a-time reference, bit for bit, and a
// stop heard inside each of the routines that grow as n^3.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "ksn/analysis/dense_eigen.hpp"
#include "ksn/util/interrupt.hpp"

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

std::vector<double> reference_back(const Eigen::MatrixXd& l, const std::vector<double>& y) {
  const std::size_t n = y.size();
  std::vector<double> x(n);
  for (std::size_t i = n; i-- > 0;) {
    double s = y[i];
    for (std::size_t k = i + 1; k < n; ++k) s -= l(k, i) * x[k];
    x[i] = s / l(i, i);
  }
  return x;
}

std::vector<double> column(const Eigen::MatrixXd& m, Eigen::Index j) { return {m.col(j).begin(), m.col(j).end()}; }

Eigen::MatrixXd random_matrix(Eigen::Index rows, Eigen::Index cols, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Eigen::MatrixXd g(rows, cols);
  for (Eigen::Index j = 0; j < cols; ++j)
    for (Eigen::Index i = 0; i < rows; ++i) g(i, j) = u(gen);
  return g;
}

// Sizes on both sides of the register tiles, the recursion's leaves and the cache blocks.
TEST(DenseCholesky, BlockedRoutinesMatchThePlainChainsBitForBit) {
  for (Eigen::Index n : {1, 7, 8, 9, 63, 64, 65, 257}) {
    const Eigen::MatrixXd a = random_spd(n, static_cast<unsigned>(n));
    const auto l = dense_cholesky(a);
    const auto ref = reference_cholesky(a);
    ASSERT_TRUE(l && ref);
    EXPECT_TRUE(same_bits(*l, *ref)) << n;
    // Multi-column solves give each column's plain chains; a width past one strip of each.
    for (Eigen::Index cols : {Eigen::Index{1}, Eigen::Index{11}, n + 3}) {
      const Eigen::MatrixXd b = random_matrix(n, cols, static_cast<unsigned>(n + cols));
      const Eigen::MatrixXd y = forward_substitute_columns(*l, b);
      const Eigen::MatrixXd x = back_substitute_columns(*l, b);
      for (Eigen::Index m = 0; m < cols; ++m) {
        const std::vector<double> fy = forward_substitute(*l, column(b, m));
        EXPECT_EQ(fy, reference_forward(*l, column(b, m))) << n;
        EXPECT_EQ(column(y, m), fy) << n << " " << m;
        EXPECT_EQ(back_substitute(*l, column(b, m)), reference_back(*l, column(b, m))) << n;
        EXPECT_EQ(column(x, m), reference_back(*l, column(b, m))) << n << " " << m;
      }
    }
    // The reduced matrix: W = L^-1 A by columns, then entry j of the forward solve of row i
    // of W for C(i, j), i >= j; the upper triangle mirrors it.
    const Eigen::MatrixXd k = random_spd(n, static_cast<unsigned>(3 * n));
    const Eigen::MatrixXd c = reduce_to_standard(*l, k);
    Eigen::MatrixXd w(n, n);
    for (Eigen::Index j = 0; j < n; ++j) {
      const std::vector<double> wj = reference_forward(*l, column(k, j));
      for (Eigen::Index i = 0; i < n; ++i) w(i, j) = wj[static_cast<std::size_t>(i)];
    }
    bool same = true;
    for (Eigen::Index i = 0; i < n; ++i) {
      const Eigen::VectorXd row = w.row(i).transpose();
      const std::vector<double> ci = reference_forward(*l, std::vector<double>(row.begin(), row.end()));
      for (Eigen::Index j = 0; j <= i; ++j) {
        const double v = ci[static_cast<std::size_t>(j)];
        same = same && std::memcmp(&c(i, j), &v, sizeof v) == 0 && std::memcmp(&c(j, i), &v, sizeof v) == 0;
      }
    }
    EXPECT_TRUE(same) << n;
  }
  // A failing pivot past the first blocks is still found, and a NaN pivot passes as before.
  for (Eigen::Index bad : {13, 40, 200}) {
    Eigen::MatrixXd a = random_spd(257, 3);
    a(bad, bad) = -1.0;
    EXPECT_FALSE(dense_cholesky(a)) << bad;
  }
  Eigen::MatrixXd a = random_spd(70, 5);
  a(33, 33) = std::numeric_limits<double>::quiet_NaN();
  const auto with_nan = dense_cholesky(a);
  ASSERT_TRUE(with_nan);
  EXPECT_TRUE(std::isnan((*with_nan)(33, 33)));
  EXPECT_TRUE(same_bits(with_nan->topLeftCorner(33, 33), reference_cholesky(a.topLeftCorner(33, 33)).value()));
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

bool stop_asked() { return true; }

TEST(DenseCholesky, AStopEndsEachRoutineFromInside) {
  // Large enough that each routine's work passes through its product update or back solve.
  const Eigen::Index n = 200;
  const Eigen::MatrixXd a = random_spd(n, 21);
  const Eigen::MatrixXd l = *dense_cholesky(a);
  set_interrupt_check(stop_asked);
  {
    // Asked at every poll: a routine that polls only before or after its work never throws.
    const InterruptScope armed(std::chrono::nanoseconds(0));
    EXPECT_THROW(dense_cholesky(a), Interrupt);
    EXPECT_THROW(reduce_to_standard(l, a), Interrupt);
    EXPECT_THROW(forward_substitute_columns(l, a), Interrupt);
    EXPECT_THROW(back_substitute_columns(l, a), Interrupt);
    EXPECT_THROW(dense_symmetric_eigen(a), Interrupt);
  }
  set_interrupt_check(nullptr);
}

}  // namespace
}  // namespace ksn::analysis
