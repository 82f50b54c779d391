// Sparse Cholesky: solves against a dense reference, the exact failure column in the
// fill-reducing order on both the simplicial and the supernodal path, and the 1 x 1 case.
#include "ksn/solver/sparse_llt.hpp"

#include <gtest/gtest.h>

#include <cholmod.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame_fixture.hpp"
#include "cholmod_session.hpp"

namespace ksn::solver {
namespace {

using testing::dense;
using testing::frame_matrix;
using testing::position;

/// Whether CHOLMOD, left to its automatic choice, factors this pattern supernodally.
bool chooses_supernodal(const CscMatrix& k) {
  cholmod_common c;
  cholmod_l_start(&c);
  c.nmethods = 1;
  c.method[0].ordering = CHOLMOD_AMD;
  cholmod_sparse a = symmetric_view(k);
  cholmod_factor* l = cholmod_l_analyze(&a, &c);
  const bool super = l != nullptr && l->is_super;
  cholmod_l_free_factor(&l, &c);
  cholmod_l_finish(&c);
  return super;
}

std::vector<double> rhs_block(std::size_t n, std::size_t ncols) {
  std::vector<double> b(n * ncols);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(0.37 * static_cast<double>(i)) + 0.1;
  return b;
}

struct Size {
  std::size_t nx, ny, nz;
  bool supernodal;
};
// A small frame factors simplicially, a larger one supernodally; both paths are checked.
const Size kSizes[] = {{3, 2, 2, false}, {7, 6, 6, true}};

TEST(SparseLlt, FixturesCoverBothFactorLayouts) {
  for (const auto& s : kSizes) EXPECT_EQ(chooses_supernodal(frame_matrix(s.nx, s.ny, s.nz)), s.supernodal);
}

TEST(SparseLlt, SolvesABlockOfRightHandSides) {
  for (const auto& s : kSizes) {
    const CscMatrix k = frame_matrix(s.nx, s.ny, s.nz);
    const std::size_t n = k.n();
    const std::size_t ncols = 70;  // more than one solve chunk
    auto f = SparseLlt::factorize(k);
    ASSERT_TRUE(f.has_value()) << f.error().message();
    EXPECT_EQ(f->n(), n);
    std::vector<double> x = rhs_block(n, ncols);
    const std::vector<double> b = x;
    f->solve(x.data(), n, ncols);
    const Eigen::MatrixXd kd = dense(k);
    const Eigen::Map<const Eigen::MatrixXd> bm(b.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(ncols));
    const Eigen::Map<const Eigen::MatrixXd> xm(x.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(ncols));
    const double residual = (kd * xm - bm).norm() / bm.norm();
    EXPECT_LT(residual, 1e-12) << n;

    // Each column equals a one-column solve of the same right-hand side.
    for (std::size_t c : {std::size_t{0}, std::size_t{33}, ncols - 1}) {
      std::vector<double> one(b.begin() + static_cast<std::ptrdiff_t>(c * n), b.begin() + static_cast<std::ptrdiff_t>((c + 1) * n));
      f->solve(one.data(), n, 1);
      for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(one[i], x[c * n + i], 1e-14 * (1.0 + std::abs(one[i]))) << c;
    }
  }
}

TEST(SparseLlt, OneByOneSolvesByDivision) {
  const auto k = CscMatrix::from_triplets(1, 1, std::vector<Triplet>{{0, 0, 4.0}});
  auto f = SparseLlt::factorize(*k);
  ASSERT_TRUE(f.has_value());
  double b[3] = {2.0, -1.0, 10.0};
  f->solve(b, 1, 3);
  EXPECT_EQ(b[0], 0.5);
  EXPECT_EQ(b[1], -0.25);
  EXPECT_EQ(b[2], 2.5);
  EXPECT_THROW(f->solve(b, 2, 1), std::logic_error);
}

TEST(SparseLlt, NegativeFirstPivotFailsAtIndexZero) {
  const auto k = CscMatrix::from_triplets(3, 3, std::vector<Triplet>{{0, 0, -1.0}, {1, 1, -2.0}, {2, 2, -3.0}, {0, 2, 0.5}, {2, 0, 0.5}});
  const auto f = SparseLlt::factorize(*k);
  ASSERT_FALSE(f.has_value());
  EXPECT_EQ(f.error().message(),
            "matrix not positive-definite (Numeric(NonPositivePivot { index: 0 })); check for a mechanism / "
            "unrestrained DOF");
}

TEST(SparseLlt, AMatrixWithoutEntriesFailsAtIndexZero) {
  // No stored entry at all: every DOF is a mechanism, reported like any zero pivot.
  const auto f = SparseLlt::factorize(CscMatrix::from_triplets(3, 3, {}).value());
  ASSERT_FALSE(f.has_value());
  const auto& pivot = std::get<SolverError::NotPositiveDefinite>(f.error().value);
  EXPECT_EQ(pivot.context, "Numeric(NonPositivePivot { index: 0 })");
  ASSERT_TRUE(pivot.equation.has_value());
  EXPECT_LT(*pivot.equation, 3u);
}

TEST(SparseLlt, APivotAtTheRoundingOfItsColumnIsAMechanism) {
  // Two DOFs tied by a stiffness far above the one that holds their sum: the second pivot is
  // what is left of the diagonal after the first, at the relative size `gap`. A gap at the
  // rounding of the diagonal is a mechanism, whatever right-hand side would follow; a small
  // but real one is a stiffness.
  for (const auto& [gap, refused] : {std::pair{4e-16, true}, std::pair{1e-13, true}, std::pair{1e-10, false}}) {
    const double big = 1e12;
    const auto k = CscMatrix::from_triplets(
        2, 2, std::vector<Triplet>{{0, 0, big}, {0, 1, -big}, {1, 0, -big}, {1, 1, big * (1.0 + gap)}});
    const auto f = SparseLlt::factorize(*k);
    EXPECT_EQ(f.has_value(), !refused) << gap;
    if (refused && !f) {
      const auto& pivot = std::get<SolverError::NotPositiveDefinite>(f.error().value);
      EXPECT_EQ(pivot.context, "Numeric(NonPositivePivot { index: 1 })") << gap;
    }
  }
}

TEST(SparseLlt, FailedPivotIsReportedAtItsColumnInTheFillReducingOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  enum class Fault { Mechanism, Negative, NaN, Infinite };
  for (const auto& s : kSizes) {
    const CscMatrix k = frame_matrix(s.nx, s.ny, s.nz);
    const auto good = SparseLlt::factorize(k);
    ASSERT_TRUE(good.has_value());
    // The ordering depends on the pattern only, so the sound factor maps equations to pivots.
    const auto perm = good->permutation();
    std::vector<std::size_t> pivot_of(k.n());
    for (std::size_t p = 0; p < perm.size(); ++p) pivot_of[perm[p]] = p;

    for (std::size_t eq : {std::size_t{0}, k.n() / 2 + 1, k.n() - 4}) {
      for (Fault fault : {Fault::Mechanism, Fault::Negative, Fault::NaN, Fault::Infinite}) {
        CscMatrix broken = k;
        auto v = broken.values_mut();
        const std::size_t diag = position(k, eq, eq);
        switch (fault) {
          case Fault::Mechanism:  // a DOF without stiffness: its row and column hold zeros
            for (std::size_t j = 0; j < k.n(); ++j) {
              for (std::size_t p = k.col_ptrs()[j]; p < k.col_ptrs()[j + 1]; ++p) {
                if (j == eq || k.row_indices()[p] == eq) v[p] = 0.0;
              }
            }
            break;
          case Fault::Negative:
            v[diag] = -v[diag];
            break;
          case Fault::NaN:
            v[diag] = nan;
            break;
          case Fault::Infinite:
            v[diag] = inf;
            break;
        }
        const auto f = SparseLlt::factorize(broken);
        ASSERT_FALSE(f.has_value()) << "fault " << static_cast<int>(fault) << " at " << eq;
        // The pivot's column in the fill-reducing order, and its row of K as given.
        EXPECT_EQ(f.error(), (SolverError{SolverError::NotPositiveDefinite{
                                 "Numeric(NonPositivePivot { index: " + std::to_string(pivot_of[eq]) + " })", eq}}))
            << "fault " << static_cast<int>(fault) << " at equation " << eq << ", n " << k.n();
      }
    }
  }
}

}  // namespace
}  // namespace ksn::solver

namespace ksn::solver {
namespace {

/// Two interleaved dense blocks (even and odd indices), large enough for a supernodal factor,
/// with `lower_only` added below the diagonal where the upper triangle holds no mirror.
CscMatrix interleaved_blocks(std::span<const Triplet> lower_only) {
  constexpr std::size_t m = 150, n = 2 * m;
  std::vector<Triplet> t(lower_only.begin(), lower_only.end());
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i % 2; j < n; j += 2) t.push_back({i, j, i == j ? 2.0 * m : 1.0 / (1.0 + (i + j) % 7)});
  }
  return CscMatrix::from_triplets(n, n, t).value();
}

// The analysis reads the upper triangle, as the factor's definition does. An entry below the
// diagonal whose mirror above is an exact zero (the two triangles of an assembled stiffness
// round apart) lies outside the analysed pattern in either order of the blocks: it is left out
// as the analysis left it out, never a broken invariant.
TEST(SparseLlt, ALowerEntryWithoutAnUpperMirrorIsLeftOutAsTheAnalysisLeftItOut) {
  const Triplet stray[] = {{101, 0, 1e-20}, {100, 1, -1e-20}};
  const CscMatrix plain = interleaved_blocks({});
  const CscMatrix skewed = interleaved_blocks(stray);
  ASSERT_TRUE(chooses_supernodal(skewed));
  auto f = SparseLlt::factorize(plain);
  auto g = SparseLlt::factorize(skewed);
  ASSERT_TRUE(f.has_value()) << f.error().message();
  ASSERT_TRUE(g.has_value()) << g.error().message();
  std::vector<double> x = rhs_block(plain.n(), 3), y = x;
  f->solve(x.data(), plain.n(), 3);
  g->solve(y.data(), plain.n(), 3);
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i], y[i]) << i;
}

}  // namespace
}  // namespace ksn::solver
