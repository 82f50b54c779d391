// The eigenvalue-only QR against closed forms and against Eigen's full real Schur form, at any
// scale of the entries.
#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>
#include <Eigen/QR>
#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "../src/wind/hessenberg_eigenvalues.hpp"

namespace {

using ksn::analysis::detail::dense_eigenvalues;
using Complex = std::complex<double>;

std::vector<Complex> ours(const Eigen::MatrixXd& a) {
  const auto values = dense_eigenvalues(a);
  EXPECT_TRUE(values.has_value());
  return values.value_or(std::vector<Complex>{});
}

// The farthest any value of `a` lies from its nearest in `b`, either way round.
double farthest_miss(const std::vector<Complex>& a, const std::vector<Complex>& b) {
  const auto one_way = [](const std::vector<Complex>& x, const std::vector<Complex>& y) {
    double out = 0.0;
    for (const Complex& p : x) {
      double nearest = INFINITY;
      for (const Complex& q : y) nearest = std::min(nearest, std::abs(p - q));
      out = std::max(out, nearest);
    }
    return out;
  };
  return std::max(one_way(a, b), one_way(b, a));
}

// A state matrix [0 I; -K -C] of m unit-mass modes, not balanced, their frequencies graded over
// eight decades (1e-4 to 1e4) and weakly coupled through K and C.
Eigen::MatrixXd graded_state(Eigen::Index m, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(2 * m, 2 * m);
  for (Eigen::Index i = 0; i < m; ++i) {
    const double w = std::pow(10.0, 8.0 * static_cast<double>(i) / static_cast<double>(std::max<Eigen::Index>(m - 1, 1)) - 4.0);
    a(i, m + i) = 1.0;
    for (Eigen::Index j = 0; j < m; ++j) {
      a(m + i, j) = -1e-3 * w * u(rng);
      a(m + i, m + j) = -1e-4 * std::sqrt(w) * u(rng);
    }
    a(m + i, i) -= w * w;
    a(m + i, m + i) -= 0.01 * w;
  }
  return a;
}

TEST(HessenbergEigenvalues, ClosedForms) {
  // A rotation, a companion matrix of (x - 1)(x - 2)(x - 3), a diagonal and an empty matrix.
  Eigen::MatrixXd rotation(2, 2);
  rotation << 0.0, -1.0, 1.0, 0.0;
  Eigen::MatrixXd companion(3, 3);
  companion << 6.0, -11.0, 6.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0;
  const Eigen::MatrixXd diagonal = Eigen::Vector4d(4.0, -1.0, 0.0, 2.5).asDiagonal();
  // A repeated complex pair and a repeated real root, each with independent vectors (a symmetric
  // deck's twin spans), hidden by an orthogonal similarity.
  Eigen::MatrixXd twins = Eigen::MatrixXd::Zero(6, 6);
  twins.block(0, 0, 2, 2) = rotation;
  twins.block(2, 2, 2, 2) = rotation;
  twins(4, 4) = twins(5, 5) = 3.0;
  const Eigen::MatrixXd q = Eigen::HouseholderQR<Eigen::MatrixXd>(Eigen::MatrixXd::Random(6, 6)).householderQ();
  twins = q * twins * q.transpose();
  const struct {
    Eigen::MatrixXd a;
    std::vector<Complex> expected;
  } cases[] = {
      {rotation, {{0.0, 1.0}, {0.0, -1.0}}},
      {companion, {1.0, 2.0, 3.0}},
      {diagonal, {4.0, -1.0, 0.0, 2.5}},
      {twins, {{0.0, 1.0}, {0.0, -1.0}, {0.0, 1.0}, {0.0, -1.0}, 3.0, 3.0}},
      {Eigen::MatrixXd::Zero(5, 5), std::vector<Complex>(5, 0.0)},
      {Eigen::MatrixXd(0, 0), {}},
  };
  for (const auto& c : cases) {
    const std::vector<Complex> got = ours(c.a);
    ASSERT_EQ(got.size(), c.expected.size());
    EXPECT_LT(farthest_miss(got, c.expected), 1e-14);
    for (const Complex& e : c.expected) {
      const auto count = [&](const std::vector<Complex>& v) {
        return std::ranges::count_if(v, [&](const Complex& z) { return std::abs(z - e) < 1e-12; });
      };
      EXPECT_EQ(count(got), count(c.expected));
    }
  }
}

// A complex pair comes out as exact conjugates, and two equal real roots as real: the 2 x 2
// blocks are standardised, not read off a discriminant that rounding may turn negative.
TEST(HessenbergEigenvalues, PairsAreConjugatesAndDoubleRootsReal) {
  Eigen::MatrixXd pair(2, 2);
  pair << 1.0, 3.0, -2.0, 1.0;  // 1 +- i sqrt(6)
  const std::vector<Complex> p = ours(pair);
  EXPECT_EQ(p[0], std::conj(p[1]));
  EXPECT_NEAR(std::abs(p[0].imag()), std::sqrt(6.0), 1e-15);
  Eigen::MatrixXd jordan(2, 2);
  jordan << 2.0, 1.0, 0.0, 2.0;
  for (const Complex& r : ours(jordan)) EXPECT_EQ(r, Complex(2.0, 0.0));
}

// Random matrices and state matrices of a graded modal system (frequencies over eight decades),
// of every size up to 60 and some larger, against Eigen's Schur form to a few units of rounding
// of the matrix's norm.
TEST(HessenbergEigenvalues, AgreesWithTheFullSchurForm) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const auto random = [&](Eigen::Index n) {
    Eigen::MatrixXd a(n, n);
    for (Eigen::Index j = 0; j < n; ++j) {
      for (Eigen::Index i = 0; i < n; ++i) a(i, j) = u(rng);
    }
    return a;
  };
  const auto state = [&](Eigen::Index m) { return graded_state(m, rng); };
  std::vector<Eigen::MatrixXd> matrices;
  for (Eigen::Index n = 1; n <= 60; ++n) matrices.push_back(random(n));
  for (Eigen::Index n : {120, 200}) matrices.push_back(random(n));
  for (Eigen::Index m : {1, 2, 5, 30, 89}) matrices.push_back(state(m));
  for (const Eigen::MatrixXd& a : matrices) {
    const Eigen::EigenSolver<Eigen::MatrixXd> reference(a, false);
    const Eigen::VectorXcd& values = reference.eigenvalues();
    const std::vector<Complex> expected(values.data(), values.data() + values.size());
    const std::vector<Complex> got = ours(a);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_LT(farthest_miss(got, expected), 1e-13 * std::max(a.norm(), 1e-300)) << "n = " << a.rows();
    for (const Complex& r : got) {
      if (r.imag() == 0.0) continue;
      EXPECT_EQ(std::ranges::count(got, std::conj(r)), std::ranges::count(got, r)) << "n = " << a.rows();
    }
  }
}

// A matrix of tiny or huge entries has the eigenvalues of its scaled self, scaled: the
// reflectors do not overflow on entries near 1e300, nor the QR's absolute floor on a negligible
// subdiagonal deflate a matrix of entries near 1e-300; a matrix with a NaN has none.
TEST(HessenbergEigenvalues, AnyScale) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Eigen::MatrixXd a(30, 30);
  for (Eigen::Index j = 0; j < 30; ++j) {
    for (Eigen::Index i = 0; i < 30; ++i) a(i, j) = u(rng);
  }
  const std::vector<Complex> unit = ours(a);
  for (const double scale : {1e-300, 1e-200, 1e200, 1e300}) {
    std::vector<Complex> got = ours(a * scale);
    for (Complex& z : got) z /= scale;
    EXPECT_LT(farthest_miss(got, unit), 1e-13 * a.norm()) << scale;
  }
  Eigen::MatrixXd poisoned = a;
  poisoned(3, 2) = NAN;
  EXPECT_FALSE(dense_eigenvalues(poisoned).has_value());
}

// The largest pair of a graded state matrix (modes over eight decades, not balanced) is a
// nearly defective 2 x 2 of entries near the norm; the QR keeps it to a few units of rounding
// of the norm, as the full Schur form does, against a reference in extended precision. An
// exceptional shift of the size of those entries once cost it a hundred times that.
TEST(HessenbergEigenvalues, GradedStateMatricesKeepTheirLargestPair) {
  std::mt19937 rng(1);
  for (const Eigen::Index m : {25, 30, 35, 40}) {
    for (int draw = 0; draw < 3; ++draw) {
      const Eigen::MatrixXd a = graded_state(m, rng);
      using Wide = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
      const Eigen::EigenSolver<Wide> reference(a.cast<long double>(), false);
      std::vector<Complex> expected;
      for (const std::complex<long double>& z : reference.eigenvalues()) {
        expected.emplace_back(static_cast<double>(z.real()), static_cast<double>(z.imag()));
      }
      EXPECT_LT(farthest_miss(ours(a), expected), 3e-14 * a.norm()) << "modes " << m << ", draw " << draw;
    }
  }
}

// Matrices on which shifted QR is known to stall without exceptional shifts: the cyclic shift of
// every order up to 12 (its eigenvalues the roots of unity, all of one modulus, so the Wilkinson
// shift never settles), the same behind an orthogonal similarity, and a nilpotent Jordan block
// with a 1e-10 corner (its eigenvalues the 8th roots of 1e-10). Each converges, to its closed form.
TEST(HessenbergEigenvalues, CyclicMatricesConverge) {
  constexpr double pi = 3.141592653589793;
  for (Eigen::Index n = 2; n <= 12; ++n) {
    Eigen::MatrixXd cycle = Eigen::MatrixXd::Zero(n, n);
    for (Eigen::Index i = 0; i < n; ++i) cycle((i + 1) % n, i) = 1.0;
    std::vector<Complex> unity;
    for (Eigen::Index k = 0; k < n; ++k) unity.push_back(std::polar(1.0, 2.0 * pi * static_cast<double>(k) / n));
    const Eigen::MatrixXd q = Eigen::HouseholderQR<Eigen::MatrixXd>(Eigen::MatrixXd::Random(n, n)).householderQ();
    for (const Eigen::MatrixXd& a : {cycle, Eigen::MatrixXd(q * cycle * q.transpose())}) {
      const auto values = dense_eigenvalues(a);
      ASSERT_TRUE(values.has_value()) << "order " << n;
      EXPECT_LT(farthest_miss(*values, unity), 1e-12) << "order " << n;
    }
  }
  Eigen::MatrixXd jordan = Eigen::MatrixXd::Zero(8, 8);
  for (Eigen::Index i = 0; i + 1 < 8; ++i) jordan(i + 1, i) = 1.0;
  jordan(0, 7) = 1e-10;
  std::vector<Complex> roots;
  for (int k = 0; k < 8; ++k) roots.push_back(std::polar(std::pow(1e-10, 1.0 / 8.0), 2.0 * pi * k / 8.0));
  const auto values = dense_eigenvalues(jordan);
  ASSERT_TRUE(values.has_value());
  EXPECT_LT(farthest_miss(*values, roots), 1e-9);
}

}  // namespace
