// Sparse LDL^T: inertia of indefinite matrices, the zero / non-finite pivot rule and its
// column, reuse of one analysis across refactorisations, and value storage resizing.
#include "ksn/solver/sparse_ldlt.hpp"

#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame_fixture.hpp"

namespace ksn::solver {
namespace {

using testing::dense;
using testing::frame_triplets;
using testing::position;

CscMatrix build(std::size_t n, const std::vector<Triplet>& t) { return CscMatrix::from_triplets(n, n, t).value(); }

/// K - lambda M for the frame stiffness K and a diagonal mass M (same pattern for every lambda).
CscMatrix shifted_frame(std::size_t nx, std::size_t ny, std::size_t nz, double lambda) {
  std::vector<Triplet> t = frame_triplets(nx, ny, nz);
  const std::size_t n = 6 * nx * ny * nz;
  for (std::size_t i = 0; i < n; ++i) t.push_back({i, i, -lambda * (1.0 + 0.5 * static_cast<double>(i % 3))});
  return build(n, t);
}

std::size_t pivot_index(const LdltSymbolic& s, std::size_t equation) {
  const auto perm = s.permutation();
  return static_cast<std::size_t>(std::find(perm.begin(), perm.end(), equation) - perm.begin());
}

SolverError zero_pivot(std::size_t index) {
  return SolverError{SolverError::Singular{"LDLT pivot exactly zero or non-finite: ZeroPivot { index: " +
                                           std::to_string(index) + " }"}};
}

TEST(SparseLdlt, DiagonalIndefiniteMatrix) {
  const auto f = LdltFactor::analyze_factorize(build(3, {{0, 0, 2.0}, {1, 1, -3.0}, {2, 2, 5.0}}));
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->inertia(), (Inertia{.negative = 1, .zero = 0, .positive = 2}));
  std::vector<double> d = f->diagonal();
  std::sort(d.begin(), d.end());
  EXPECT_EQ(d, (std::vector<double>{-3.0, 2.0, 5.0}));
  // The one-off factor is the only holder of its analysis.
  EXPECT_EQ(f->symbolic().holders(), 1);
}

TEST(SparseLdlt, OneByOneDiagonalIsTheEntry) {
  const auto f = LdltFactor::analyze_factorize(build(1, {{0, 0, -7.5}}));
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->diagonal(), std::vector<double>{-7.5});
}

TEST(SparseLdlt, InertiaOfAShiftedFrameCountsTheEigenvaluesBelowTheShift) {
  const std::size_t nx = 3, ny = 3, nz = 2;
  const std::size_t n = 6 * nx * ny * nz;
  // Generalised eigenvalues of (K, M) from a dense reference.
  const Eigen::MatrixXd k = dense(shifted_frame(nx, ny, nz, 0.0));
  Eigen::VectorXd m(static_cast<Eigen::Index>(n));
  for (std::size_t i = 0; i < n; ++i) m(static_cast<Eigen::Index>(i)) = 1.0 + 0.5 * static_cast<double>(i % 3);
  const Eigen::VectorXd s = m.cwiseSqrt().cwiseInverse();
  const Eigen::VectorXd ev = Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(s.asDiagonal() * k * s.asDiagonal()).eigenvalues();

  const auto symbolic = LdltSymbolic::analyze(shifted_frame(nx, ny, nz, 0.0));
  ASSERT_TRUE(symbolic.has_value());
  for (std::size_t below : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{40}, n - 3}) {
    const double lambda = below == 0 ? 0.5 * ev(0) : 0.5 * (ev(static_cast<Eigen::Index>(below - 1)) + ev(static_cast<Eigen::Index>(below)));
    const CscMatrix a = shifted_frame(nx, ny, nz, lambda);
    const auto f = LdltFactor::factorize(*symbolic, a);
    ASSERT_TRUE(f.has_value()) << f.error().message();
    EXPECT_EQ(f->inertia(), (Inertia{.negative = below, .zero = 0, .positive = n - below})) << lambda;

    // The indefinite factor solves too.
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = std::cos(static_cast<double>(i));
    const Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(x.data(), static_cast<Eigen::Index>(n));
    f->solve(x.data(), n, 1);
    const Eigen::Map<const Eigen::VectorXd> xv(x.data(), static_cast<Eigen::Index>(n));
    EXPECT_LT((dense(a) * xv - b).norm() / b.norm(), 1e-9) << lambda;
  }
}

TEST(SparseLdlt, OnlyExactlyZeroOrNonFinitePivotsFail) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Triplet> base = frame_triplets(3, 2, 2);
  const std::size_t n = 72;
  const CscMatrix k = build(n, base);
  const auto symbolic = LdltSymbolic::analyze(k);
  ASSERT_TRUE(symbolic.has_value());
  struct Case {
    double diagonal;  // new value of the diagonal entry of a DOF whose row and column are zero
    bool fails;
  };
  const Case cases[] = {{0.0, true}, {-0.0, true}, {nan, true}, {inf, true}, {-inf, true},
                        {1e-300, false}, {-1e-300, false}};
  for (std::size_t eq : {std::size_t{0}, std::size_t{17}, n - 1}) {
    for (const auto& c : cases) {
      CscMatrix a = k;
      auto v = a.values_mut();
      for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t p = k.col_ptrs()[j]; p < k.col_ptrs()[j + 1]; ++p) {
          if (j == eq || k.row_indices()[p] == eq) v[p] = 0.0;
        }
      }
      v[position(k, eq, eq)] = c.diagonal;
      const auto f = LdltFactor::factorize(*symbolic, a);
      if (c.fails) {
        ASSERT_FALSE(f.has_value()) << c.diagonal << " at " << eq;
        EXPECT_EQ(f.error(), zero_pivot(pivot_index(*symbolic, eq))) << c.diagonal << " at " << eq;
      } else {
        ASSERT_TRUE(f.has_value()) << c.diagonal << " at " << eq;
        EXPECT_EQ(f->inertia().negative, c.diagonal < 0 ? 1u : 0u);
      }
    }
  }
  // A NaN off the diagonal reaches a pivot and fails there, never leaving NaN in D.
  CscMatrix a = k;
  a.values_mut()[position(k, 7, 13)] = nan;
  a.values_mut()[position(k, 13, 7)] = nan;
  const auto f = LdltFactor::factorize(*symbolic, a);
  ASSERT_FALSE(f.has_value());
  EXPECT_EQ(f.error(), zero_pivot(std::max(pivot_index(*symbolic, 7), pivot_index(*symbolic, 13))));
}

TEST(SparseLdlt, SingularMessageText) {
  const auto f = LdltFactor::analyze_factorize(build(2, {{0, 0, 0.0}, {1, 1, 1.0}}));
  ASSERT_FALSE(f.has_value());
  EXPECT_EQ(f.error().message().substr(0, 17), "singular matrix (");
  EXPECT_NE(f.error().message().find("(LDLT pivot exactly zero or non-finite: ZeroPivot { index: "), std::string::npos);
}

TEST(SparseLdlt, RefactorisationReusesTheAnalysisAndMatchesAFreshFactor) {
  const std::size_t nx = 4, ny = 3, nz = 3;
  const auto symbolic = LdltSymbolic::analyze(shifted_frame(nx, ny, nz, 0.0));
  ASSERT_TRUE(symbolic.has_value());
  auto f = LdltFactor::factorize(*symbolic, shifted_frame(nx, ny, nz, 0.0));
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(symbolic->holders(), 2);
  for (double lambda : {3.0, 25.0, 0.0}) {
    const CscMatrix a = shifted_frame(nx, ny, nz, lambda);
    ASSERT_TRUE(f->refactorize(*symbolic, a).has_value());
    EXPECT_TRUE(f->symbolic().shares_analysis_with(*symbolic));
    EXPECT_EQ(symbolic->holders(), 2);  // no second analysis was made
    const auto fresh = LdltFactor::factorize(*symbolic, a);
    ASSERT_TRUE(fresh.has_value());
    ASSERT_TRUE(std::equal(f->values().begin(), f->values().end(), fresh->values().begin(), fresh->values().end()));
  }
}

TEST(SparseLdlt, RefactorisationOntoAnotherAnalysisResizesTheValues) {
  const std::size_t n = 6 * 2 * 2 * 2;
  std::vector<Triplet> diag;
  for (std::size_t i = 0; i < n; ++i) diag.push_back({i, i, 1.0 + static_cast<double>(i)});
  const CscMatrix d = build(n, diag);
  const CscMatrix k = build(n, frame_triplets(2, 2, 2));
  const auto sd = LdltSymbolic::analyze(d);
  const auto sk = LdltSymbolic::analyze(k);
  ASSERT_TRUE(sd && sk);
  ASSERT_EQ(sd->stored_entries(), n);
  ASSERT_GT(sk->stored_entries(), n);

  auto f = LdltFactor::factorize(*sd, d);
  ASSERT_TRUE(f.has_value());
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(f->refactorize(*sk, k).has_value());
    EXPECT_TRUE(f->symbolic().shares_analysis_with(*sk));
    EXPECT_EQ(f->values().size(), sk->stored_entries());
    const auto fresh_k = LdltFactor::factorize(*sk, k);
    EXPECT_TRUE(std::equal(f->values().begin(), f->values().end(), fresh_k->values().begin(), fresh_k->values().end()));

    ASSERT_TRUE(f->refactorize(*sd, d).has_value());
    EXPECT_EQ(f->values().size(), n);
    const auto fresh_d = LdltFactor::factorize(*sd, d);
    EXPECT_TRUE(std::equal(f->values().begin(), f->values().end(), fresh_d->values().begin(), fresh_d->values().end()));
  }
}

TEST(SparseLdlt, AMatrixOutsideTheAnalysedPatternIsRefused) {
  // A diagonal analysis cannot hold the fill of a coupled matrix; writing it would corrupt the factor.
  const auto sd = LdltSymbolic::analyze(build(3, {{0, 0, 1.0}, {1, 1, 1.0}, {2, 2, 1.0}}));
  ASSERT_TRUE(sd.has_value());
  const CscMatrix coupled = build(3, {{0, 0, 4.0}, {1, 1, 4.0}, {2, 2, 4.0}, {0, 2, 1.0}, {2, 0, 1.0}});
  EXPECT_THROW((void)LdltFactor::factorize(*sd, coupled), std::logic_error);
  const CscMatrix larger = build(4, {{0, 0, 1.0}});
  EXPECT_THROW((void)LdltFactor::factorize(*sd, larger), std::logic_error);
}

}  // namespace
}  // namespace ksn::solver
