// Sparse LDL^T on both layouts (simplicial for small frames, supernodal for larger ones):
// inertia of indefinite matrices, solves, the zero / non-finite pivot rule and its column,
// agreement of the supernodal kernel with the simplicial one, reuse of one analysis across
// refactorisations, value storage resizing, and a refactorisation in place where a fresh factor
// finds no room.
#include "ksn/solver/sparse_ldlt.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/util/memory_room.hpp"
#include "simplicial.hpp"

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

/// A frame of the test tables and the layout the analysis must choose for it.
struct Frame {
  std::size_t nx, ny, nz;
  bool supernodal;
  std::size_t n() const { return 6 * nx * ny * nz; }
};

// The two smaller frames need few operations per entry; the larger ones are factored by supernodes.
const Frame kFrames[] = {{3, 2, 2, false}, {3, 3, 2, false}, {4, 4, 3, true}, {5, 4, 4, true}};

/// The first pivot that the simplicial kernel refuses on the permutation of `s`.
std::optional<std::size_t> simplicial_failure(const LdltSymbolic& s, const CscMatrix& a) {
  const auto perm = s.permutation();
  const simplicial::Pattern pattern = simplicial::analyse(a, std::vector<std::size_t>(perm.begin(), perm.end()));
  std::vector<double> values(pattern.stored_entries());
  return simplicial::factor(pattern, a, values, simplicial::PivotRule::NonZeroFinite);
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

TEST(SparseLdlt, MatricesWithoutEntries) {
  // The empty system factors to an empty diagonal; a system with no stored entry has a zero
  // first pivot.
  const auto empty = LdltFactor::analyze_factorize(CscMatrix());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->diagonal().empty());
  EXPECT_EQ(empty->inertia(), Inertia{});
  empty->solve(nullptr, 0, 2);
  const auto none = LdltFactor::analyze_factorize(build(3, {}));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), zero_pivot(0));
}

TEST(SparseLdlt, OneByOneDiagonalIsTheEntry) {
  const auto f = LdltFactor::analyze_factorize(build(1, {{0, 0, -7.5}}));
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->diagonal(), std::vector<double>{-7.5});
}

TEST(SparseLdlt, InertiaOfAShiftedFrameCountsTheEigenvaluesBelowTheShift) {
  for (const Frame& fr : kFrames) {
    const std::size_t n = fr.n();
    // Generalised eigenvalues of (K, M) from a dense reference.
    const Eigen::MatrixXd k = dense(shifted_frame(fr.nx, fr.ny, fr.nz, 0.0));
    Eigen::VectorXd m(static_cast<Eigen::Index>(n));
    for (std::size_t i = 0; i < n; ++i) m(static_cast<Eigen::Index>(i)) = 1.0 + 0.5 * static_cast<double>(i % 3);
    const Eigen::VectorXd s = m.cwiseSqrt().cwiseInverse();
    const Eigen::VectorXd ev = Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(s.asDiagonal() * k * s.asDiagonal()).eigenvalues();

    const auto symbolic = LdltSymbolic::analyze(shifted_frame(fr.nx, fr.ny, fr.nz, 0.0));
    ASSERT_TRUE(symbolic.has_value());
    ASSERT_EQ(symbolic->supernodal(), fr.supernodal) << n;
    for (std::size_t below : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{40}, n / 2, n - 3}) {
      const double lambda = below == 0 ? 0.5 * ev(0) : 0.5 * (ev(static_cast<Eigen::Index>(below - 1)) + ev(static_cast<Eigen::Index>(below)));
      const CscMatrix a = shifted_frame(fr.nx, fr.ny, fr.nz, lambda);
      const auto f = LdltFactor::factorize(*symbolic, a);
      ASSERT_TRUE(f.has_value()) << f.error().message();
      EXPECT_EQ(f->inertia(), (Inertia{.negative = below, .zero = 0, .positive = n - below})) << n << " " << lambda;

      // The indefinite factor solves too, several right-hand sides in one call.
      constexpr std::size_t cases = 3;
      std::vector<double> x(n * cases);
      for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::cos(static_cast<double>(i));
      const Eigen::MatrixXd b = Eigen::Map<const Eigen::MatrixXd>(x.data(), static_cast<Eigen::Index>(n), cases);
      f->solve(x.data(), n, cases);
      const Eigen::Map<const Eigen::MatrixXd> xv(x.data(), static_cast<Eigen::Index>(n), cases);
      for (Eigen::Index c = 0; c < static_cast<Eigen::Index>(cases); ++c) {
        EXPECT_LT((dense(a) * xv.col(c) - b.col(c)).norm() / b.col(c).norm(), 1e-9) << n << " " << lambda;
      }
    }
  }
}

TEST(SparseLdlt, SupernodalFactorAgreesWithTheSimplicialKernelOnItsPermutation) {
  // The largest frame has supernodes wider than one strip of the blocked products.
  for (const Frame& fr : {kFrames[2], kFrames[3], Frame{8, 7, 6, true}}) {
    const CscMatrix base = shifted_frame(fr.nx, fr.ny, fr.nz, 0.0);
    const auto symbolic = LdltSymbolic::analyze(base);
    ASSERT_TRUE(symbolic.has_value());
    ASSERT_TRUE(symbolic->supernodal());
    const auto perm = symbolic->permutation();
    const simplicial::Pattern pattern = simplicial::analyse(base, std::vector<std::size_t>(perm.begin(), perm.end()));
    for (double lambda : {0.0, 7.0, 40.0}) {
      const CscMatrix a = shifted_frame(fr.nx, fr.ny, fr.nz, lambda);
      const auto f = LdltFactor::factorize(*symbolic, a);
      ASSERT_TRUE(f.has_value());
      std::vector<double> values(pattern.stored_entries());
      ASSERT_FALSE(simplicial::factor(pattern, a, values, simplicial::PivotRule::NonZeroFinite).has_value());
      // Same pivots, in the same permuted order, up to rounding. Without pivoting, the small
      // pivots that the larger shifts bring amplify rounding into the pivots after them, so the
      // bound is taken against the largest pivot.
      const std::vector<double> d = f->diagonal();
      ASSERT_EQ(d.size(), fr.n());
      double scale = 0.0;
      for (std::size_t j = 0; j < fr.n(); ++j) scale = std::max(scale, std::abs(values[pattern.col_start[j]]));
      for (std::size_t j = 0; j < fr.n(); ++j) {
        const double reference = values[pattern.col_start[j]];
        EXPECT_NEAR(d[j], reference, 1e-8 * scale) << "column " << j << " lambda " << lambda;
      }
    }
  }
}

TEST(SparseLdlt, OnlyExactlyZeroOrNonFinitePivotsFail) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double diagonal;  // new value of the diagonal entry of a DOF whose row and column are zero
    bool fails;
  };
  const Case cases[] = {{0.0, true}, {-0.0, true}, {nan, true}, {inf, true}, {-inf, true},
                        {1e-300, false}, {-1e-300, false}};
  for (const Frame& fr : {kFrames[0], kFrames[2]}) {
    const std::size_t n = fr.n();
    const CscMatrix k = build(n, frame_triplets(fr.nx, fr.ny, fr.nz));
    const auto symbolic = LdltSymbolic::analyze(k);
    ASSERT_TRUE(symbolic.has_value());
    ASSERT_EQ(symbolic->supernodal(), fr.supernodal);
    // The first pivot, one in the middle and the last, which lies inside the last supernode.
    const auto perm = symbolic->permutation();
    for (std::size_t eq : {perm[0], perm[n / 2], perm[n - 1], std::size_t{17}}) {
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
          EXPECT_EQ(simplicial_failure(*symbolic, a), pivot_index(*symbolic, eq)) << c.diagonal << " at " << eq;
        } else {
          ASSERT_TRUE(f.has_value()) << c.diagonal << " at " << eq;
          EXPECT_EQ(f->inertia(), (Inertia{.negative = c.diagonal < 0 ? 1u : 0u, .zero = 0,
                                           .positive = c.diagonal < 0 ? n - 1 : n}));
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
}

TEST(SparseLdlt, SingularMessageText) {
  const auto f = LdltFactor::analyze_factorize(build(2, {{0, 0, 0.0}, {1, 1, 1.0}}));
  ASSERT_FALSE(f.has_value());
  EXPECT_EQ(f.error().message().substr(0, 17), "singular matrix (");
  EXPECT_NE(f.error().message().find("(LDLT pivot exactly zero or non-finite: ZeroPivot { index: "), std::string::npos);
}

TEST(SparseLdlt, RefactorisationReusesTheAnalysisAndMatchesAFreshFactor) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Frame& fr : {Frame{3, 3, 2, false}, Frame{4, 3, 3, true}, Frame{5, 4, 4, true}}) {
    const auto symbolic = LdltSymbolic::analyze(shifted_frame(fr.nx, fr.ny, fr.nz, 0.0));
    ASSERT_TRUE(symbolic.has_value());
    ASSERT_EQ(symbolic->supernodal(), fr.supernodal);
    auto f = LdltFactor::factorize(*symbolic, shifted_frame(fr.nx, fr.ny, fr.nz, 0.0));
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(symbolic->holders(), 2);
    // The broken trial has a NaN on its last pivot: it fails after writing nearly all values,
    // and the next refactorisation must not depend on what it left behind.
    const std::size_t last = symbolic->permutation()[fr.n() - 1];
    struct Trial {
      double lambda;
      bool broken;
    };
    for (const Trial trial : {Trial{3.0, false}, Trial{25.0, true}, Trial{25.0, false}, Trial{0.0, false}}) {
      CscMatrix a = shifted_frame(fr.nx, fr.ny, fr.nz, trial.lambda);
      if (trial.broken) a.values_mut()[position(a, last, last)] = nan;
      const auto done = f->refactorize(*symbolic, a);
      EXPECT_TRUE(f->symbolic().shares_analysis_with(*symbolic));
      EXPECT_EQ(symbolic->holders(), 2);  // no second analysis was made
      if (trial.broken) {
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), zero_pivot(fr.n() - 1));
        continue;
      }
      ASSERT_TRUE(done.has_value());
      const auto fresh = LdltFactor::factorize(*symbolic, a);
      ASSERT_TRUE(fresh.has_value());
      ASSERT_TRUE(std::equal(f->values().begin(), f->values().end(), fresh->values().begin(), fresh->values().end()));
    }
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

/// The address space this process has mapped.
std::uint64_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * 4096;
}

/// Limits the address space to what is mapped now and `room` more, for its lifetime.
class AddressSpaceRoom {
 public:
  explicit AddressSpaceRoom(std::uint64_t room) {
    getrlimit(RLIMIT_AS, &before_);
    const rlimit limited{mapped_bytes() + room, before_.rlim_max};
    setrlimit(RLIMIT_AS, &limited);
  }
  ~AddressSpaceRoom() { setrlimit(RLIMIT_AS, &before_); }
  AddressSpaceRoom(const AddressSpaceRoom&) = delete;
  AddressSpaceRoom& operator=(const AddressSpaceRoom&) = delete;

 private:
  rlimit before_{};
};

TEST(SparseLdlt, ARefactorisationWritesOverItsValuesWhereAFreshFactorFindsNoRoom) {
  const std::size_t n = 6 * 10 * 10 * 10;
  const CscMatrix k1 = shifted_frame(10, 10, 10, 0.0);
  const CscMatrix k2 = shifted_frame(10, 10, 10, 5.0);
  const auto symbolic = LdltSymbolic::analyze(k1);
  ASSERT_TRUE(symbolic.has_value());
  auto held = LdltFactor::factorize(*symbolic, k1);
  const auto expected = LdltFactor::factorize(*symbolic, k2);
  ASSERT_TRUE(held && expected);
  const std::uint64_t factor_bytes = symbolic->stored_entries() * sizeof(double);
  ASSERT_GT(factor_bytes, std::uint64_t{8} << 20);
  {
    // Half the factor's size: enough for the work of one factorisation, not for its values.
    const AddressSpaceRoom room(factor_bytes / 2);
    ASSERT_TRUE(held->refactorize(*symbolic, k2).has_value());
    try {
      (void)LdltFactor::factorize(*symbolic, k2);
      FAIL() << "a fresh factor was not refused";
    } catch (const memory::NoRoom& e) {
      EXPECT_EQ(std::string(e.what()).rfind("the sparse LDL^T factor of " + std::to_string(n) + " equations needs " +
                                                std::to_string(factor_bytes) + " bytes, more than the ",
                                            0),
                0u)
          << e.what();
    }
  }
  EXPECT_TRUE(std::equal(held->values().begin(), held->values().end(), expected->values().begin(),
                         expected->values().end()));
}

TEST(SparseLdlt, AMatrixOutsideTheAnalysedPatternIsRefused) {
  // A diagonal analysis cannot hold the fill of a coupled matrix; writing it would corrupt the factor.
  const auto sd = LdltSymbolic::analyze(build(3, {{0, 0, 1.0}, {1, 1, 1.0}, {2, 2, 1.0}}));
  ASSERT_TRUE(sd.has_value());
  const CscMatrix coupled = build(3, {{0, 0, 4.0}, {1, 1, 4.0}, {2, 2, 4.0}, {0, 2, 1.0}, {2, 0, 1.0}});
  EXPECT_THROW((void)LdltFactor::factorize(*sd, coupled), std::logic_error);
  const CscMatrix larger = build(4, {{0, 0, 1.0}});
  EXPECT_THROW((void)LdltFactor::factorize(*sd, larger), std::logic_error);

  // Two separate frames are factored by separate supernodes; an entry joining them has no place.
  const Frame fr = kFrames[2];
  const std::size_t half = fr.n();
  std::vector<Triplet> two = frame_triplets(fr.nx, fr.ny, fr.nz);
  for (const Triplet& t : frame_triplets(fr.nx, fr.ny, fr.nz)) two.push_back({t.row + half, t.col + half, t.value});
  const auto ss = LdltSymbolic::analyze(build(2 * half, two));
  ASSERT_TRUE(ss.has_value());
  ASSERT_TRUE(ss->supernodal());
  two.push_back({3, half + 5, 1.0});
  two.push_back({half + 5, 3, 1.0});
  EXPECT_THROW((void)LdltFactor::factorize(*ss, build(2 * half, two)), std::logic_error);
}

}  // namespace
}  // namespace ksn::solver
