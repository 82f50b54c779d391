// Narrow solves against supernodal factors: accurate, the same bits for a column whatever block
// it is solved in, the batch split of wide blocks unchanged, and no wait on the BLAS lock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>
#include <future>
#include <vector>

#include "cholmod_session.hpp"
#include "frame_fixture.hpp"
#include "ksn/solver/sparse_ldlt.hpp"
#include "ksn/solver/sparse_llt.hpp"

namespace ksn::solver {
namespace {

using testing::dense;
using testing::frame_matrix;

using Solve = std::function<void(double*, std::size_t)>;

// Fills the block as one running sequence, column after column, so an entry depends on its place
// in the whole block and the columns differ from one another.
std::vector<double> rhs(std::size_t n, std::size_t ncols) {
  std::vector<double> b(n * ncols);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(0.61 * static_cast<double>(i)) - 0.2;
  return b;
}

// Compares representations, not values: 0.0 and -0.0 count as different, and no rounding tolerance
// is allowed.
bool same_bits(const double* a, const double* b, std::size_t count) {
  return std::memcmp(a, b, count * sizeof(double)) == 0;
}

struct Factors {
  CscMatrix k;
  SparseLlt llt;
  LdltFactor ldlt;
};

/// The frame with every fifth DOF held: supernodes of odd widths and odd row counts below, which
/// six DOFs per node never give.
CscMatrix every_fifth_dof_held(const CscMatrix& k) {
  // k.n() marks a held DOF. Since m never exceeds k.n(), the mark fails the `< m` test below. DOFs
  // 0 to 3 keep their numbers, 4 stays marked, and 5 becomes 4.
  std::vector<std::size_t> kept(k.n(), k.n());
  std::size_t m = 0;
  for (std::size_t i = 0; i < k.n(); ++i) {
    if (i % 5 != 4) kept[i] = m++;
  }
  std::vector<Triplet> entries;
  for (std::size_t j = 0; j < k.n(); ++j) {
    for (std::size_t p = k.col_ptrs()[j]; p < k.col_ptrs()[j + 1]; ++p) {
      const std::size_t i = k.row_indices()[p];
      // Needs the final m, hence the separate pass. Dropping the row and column of a held DOF
      // together leaves a principal submatrix, so symmetry and positive definiteness carry over.
      if (kept[i] < m && kept[j] < m) entries.push_back({kept[i], kept[j], k.values()[p]});
    }
  }
  return CscMatrix::from_triplets(m, m, entries).value();
}

// Large enough for both kernels to choose supernodes.
Factors supernodal_factors(CscMatrix k = frame_matrix(7, 6, 6)) {
  auto llt = SparseLlt::factorize(k);
  auto ldlt = LdltFactor::analyze_factorize(k);
  // Throws instead of letting the tests run on a fixture that misses the supernodal path. The null
  // checks come first because the last operand dereferences ldlt.
  if (!llt || !ldlt || !ldlt->symbolic().supernodal()) throw std::logic_error("fixture is not supernodal");
  return {std::move(k), std::move(*llt), std::move(*ldlt)};
}

// The callables hold a reference to `f`, which must outlive them; n is copied and serves as the
// leading dimension.
std::vector<std::pair<const char*, Solve>> solvers(const Factors& f) {
  const std::size_t n = f.k.n();
  return {{"llt", [&f, n](double* b, std::size_t c) { f.llt.solve(b, n, c); }},
          {"ldlt", [&f, n](double* b, std::size_t c) { f.ldlt.solve(b, n, c); }}};
}

/// Four columns solve accurately, and each column gives the same bits in any narrower block.
void narrow_blocks_solve_alike(const Factors& f) {
  const std::size_t n = f.k.n();
  const Eigen::MatrixXd kd = dense(f.k);
  for (const auto& [name, solve] : solvers(f)) {
    const std::vector<double> b = rhs(n, 4);
    // The solve overwrites its argument, so b stays untouched for the residual and for cutting the
    // narrower blocks.
    std::vector<double> block = b;
    solve(block.data(), 4);
    const Eigen::Map<const Eigen::MatrixXd> bm(b.data(), static_cast<Eigen::Index>(n), 4);
    const Eigen::Map<const Eigen::MatrixXd> xm(block.data(), static_cast<Eigen::Index>(n), 4);
    EXPECT_LT((kd * xm - bm).norm() / bm.norm(), 1e-12) << name;
    for (std::size_t width : {1, 2, 3}) {
      // Covers each run of adjacent columns: four starts at width 1, three at width 2 and two at
      // width 3.
      for (std::size_t first = 0; first + width <= 4; ++first) {
        std::vector<double> part(b.begin() + static_cast<std::ptrdiff_t>(first * n),
                                 b.begin() + static_cast<std::ptrdiff_t>((first + width) * n));
        solve(part.data(), width);
        EXPECT_TRUE(same_bits(part.data(), block.data() + first * n, width * n)) << name << " " << width;
      }
    }
  }
}

TEST(SupernodalSweep, NarrowBlocksSolveAccuratelyAndEachColumnAlikeInAnyBlock) {
  for (const bool held : {false, true}) {
    const CscMatrix frame = frame_matrix(7, 6, 6);
    const Factors f = supernodal_factors(held ? every_fifth_dof_held(frame) : frame);
    SCOPED_TRACE(held ? "every fifth DOF held" : "whole frame");
    narrow_blocks_solve_alike(f);
  }
}

TEST(SupernodalSweep, WideBlocksSplitIntoBatchesKeepTheirBits) {
  const Factors f = supernodal_factors();
  const std::size_t n = f.k.n();
  // One full batch plus a three-column remainder, which the split run passes as two separate
  // calls.
  const std::size_t head = kSolveColumns, ncols = kSolveColumns + 3;
  const std::vector<double> b = rhs(n, ncols);
  std::vector<double> whole = b;
  f.llt.solve(whole.data(), n, ncols);
  std::vector<double> split = b;
  f.llt.solve(split.data(), n, head);
  f.llt.solve(split.data() + head * n, n, ncols - head);
  EXPECT_TRUE(same_bits(whole.data(), split.data(), n * ncols));
}

TEST(SupernodalSweep, NarrowSolvesDoNotWaitOnTheBlasLock) {
  const Factors f = supernodal_factors();
  const std::size_t n = f.k.n();
  for (const auto& [name, solve] : solvers(f)) {
    std::vector<double> b = rhs(n, 1);
    // Taken after the factorizations are done and held by this thread while the solve runs on
    // another.
    auto held = blas_lock();
    // The async policy matters: a deferred task would not start until get(), and wait_for would
    // never report ready.
    auto done = std::async(std::launch::async, [&] { solve(b.data(), 1); });
    const bool finished = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Released before get(), so that a solve which does wait on the lock can finish and the test
    // fails instead of hanging. The outcome is already stored in `finished`.
    held.unlock();
    done.get();
    EXPECT_TRUE(finished) << name;
  }
}

}  // namespace
}  // namespace ksn::solver
