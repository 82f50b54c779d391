// The symmetric eigen decomposition's n^3 stages taken block by block: bit for bit LAPACK's
// single calls (dsytrd, dstedc, dormtr) on matrices that take the blocked paths, split into
// independent parts, or fit one leaf; and a stop heard inside each stage.
#include "tridiagonal_pieces.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "cholmod_session.hpp"
#include "ksn/util/interrupt.hpp"
#include "lapack_symmetric.hpp"

extern "C" {
void dsytrd_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e, double* tau,
             double* work, const int* lwork, int* info, std::size_t);
void dstedc_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info, std::size_t);
}

namespace ksn::solver {
namespace {

using Matrix = std::vector<double>;

/// A symmetric n x n matrix (column-major, both triangles) made of diagonal blocks of the given
/// sizes, each full of smooth entries with a distinct diagonal: blocks of more than one row
/// leave the tridiagonal split into independent parts, which dstedc solves one by one. A
/// `graded` matrix has diagonals rising over six orders of magnitude, whose localised
/// eigenvectors deflate in the merges.
Matrix blocks(const std::vector<int>& sizes, bool graded) {
  int n = 0;
  for (int s : sizes) n += s;
  Matrix a(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
  int first = 0;
  for (std::size_t b = 0; b < sizes.size(); ++b) {
    const int s = sizes[b];
    for (int j = 0; j < s; ++j) {
      for (int i = j; i < s; ++i) {
        double v = std::sin(0.37 * (i * 31 + j) + 0.11 * static_cast<double>(b)) / (1.0 + std::abs(i - j));
        if (i == j) v += graded ? std::pow(10.0, 6.0 * i / s) : 2.0 + 0.013 * i;
        a[static_cast<std::size_t>(first + j) * static_cast<std::size_t>(n) + static_cast<std::size_t>(first + i)] = v;
        a[static_cast<std::size_t>(first + i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(first + j)] = v;
      }
    }
    first += s;
  }
  return a;
}

bool same_bits(const double* x, const double* y, std::size_t count) {
  return std::memcmp(x, y, count * sizeof(double)) == 0;
}

struct Case {
  std::string name;
  std::vector<int> sizes;
  bool graded;
};

class TridiagonalPiecesTest : public ::testing::TestWithParam<Case> {};

TEST_P(TridiagonalPiecesTest, GiveTheBitsOfLapacksSingleCalls) {
  const Matrix a = blocks(GetParam().sizes, GetParam().graded);
  int n = 0;
  for (int s : GetParam().sizes) n += s;
  const auto count = static_cast<std::size_t>(n);
  const auto lock = blas_lock();

  Matrix whole = a;
  std::vector<double> d(count), e(count), tau(count);
  double query = 0.0;
  int lwork = -1;
  int info = 0;
  dsytrd_("L", &n, whole.data(), &n, d.data(), e.data(), tau.data(), &query, &lwork, &info, 1);
  lwork = static_cast<int>(query);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dsytrd_("L", &n, whole.data(), &n, d.data(), e.data(), tau.data(), work.data(), &lwork, &info, 1);
  ASSERT_EQ(info, 0);
  Matrix pieces = a;
  std::vector<double> pd(count), pe(count), ptau(count);
  detail::tridiagonalize_lower(n, pieces.data(), n, pd.data(), pe.data(), ptau.data());
  EXPECT_TRUE(same_bits(whole.data(), pieces.data(), whole.size())) << "reflectors";
  EXPECT_TRUE(same_bits(d.data(), pd.data(), count - 1) && same_bits(e.data(), pe.data(), count - 1) &&
              same_bits(tau.data(), ptau.data(), count - 1))
      << "tridiagonal";

  Matrix z(count * count);
  std::vector<double> vd = d, ve = e;
  int iquery = 0;
  int liwork = -1;
  lwork = -1;
  dstedc_("I", &n, vd.data(), ve.data(), z.data(), &n, &query, &lwork, &iquery, &liwork, &info, 1);
  lwork = static_cast<int>(query);
  liwork = iquery;
  work.assign(static_cast<std::size_t>(lwork), 0.0);
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  dstedc_("I", &n, vd.data(), ve.data(), z.data(), &n, work.data(), &lwork, iwork.data(), &liwork, &info, 1);
  ASSERT_EQ(info, 0);
  Matrix pz(count * count);
  std::vector<double> pvd = d, pve = e;
  // The merges' products in blocks of a few columns, as a matrix of thousands of rows takes them.
  ASSERT_TRUE(detail::tridiagonal_eigenvectors(n, pvd.data(), pve.data(), pz.data(), n, 2e6));
  EXPECT_TRUE(same_bits(vd.data(), pvd.data(), count)) << "eigenvalues";
  EXPECT_TRUE(same_bits(z.data(), pz.data(), z.size())) << "eigenvectors of the tridiagonal";

  Matrix back = z;
  lwork = -1;
  dormtr_("L", "L", "N", &n, &n, whole.data(), &n, tau.data(), back.data(), &n, &query, &lwork, &info, 1, 1, 1);
  lwork = static_cast<int>(query);
  work.assign(static_cast<std::size_t>(lwork), 0.0);
  dormtr_("L", "L", "N", &n, &n, whole.data(), &n, tau.data(), back.data(), &n, work.data(), &lwork, &info, 1, 1,
          1);
  ASSERT_EQ(info, 0);
  Matrix pback = z;
  detail::apply_tridiagonal_q(n, whole.data(), n, tau.data(), pback.data(), n, n);
  EXPECT_TRUE(same_bits(back.data(), pback.data(), back.size())) << "eigenvectors";
}

// Many panels and merges of one part, with and without deflation; parts split off by the
// blocks (one of a single row, one a leaf); a matrix within one panel and one leaf.
INSTANTIATE_TEST_SUITE_P(Matrices, TridiagonalPiecesTest,
                         ::testing::Values(Case{"one_part", {300}, false}, Case{"graded", {300}, true},
                                           Case{"split_parts", {1, 90, 20, 70, 1}, false},
                                           Case{"one_leaf", {20}, false}),
                         [](const auto& info) { return info.param.name; });

bool stop_asked() { return true; }

TEST(TridiagonalPieces, AStopEndsEachStage) {
  const int n = 300;
  const Matrix a = blocks({n}, false);
  const auto count = static_cast<std::size_t>(n);
  std::vector<double> d(count), e(count), tau(count);
  Matrix reduced = a;
  const auto lock = blas_lock();
  detail::tridiagonalize_lower(n, reduced.data(), n, d.data(), e.data(), tau.data());
  set_interrupt_check(stop_asked);
  {
    // Asked at every poll.
    const InterruptScope armed(std::chrono::nanoseconds(0));
    Matrix c = a;
    std::vector<double> cd(count), ce(count), ctau(count);
    EXPECT_THROW(detail::tridiagonalize_lower(n, c.data(), n, cd.data(), ce.data(), ctau.data()), Interrupt);
    Matrix z(count * count);
    std::vector<double> zd = d, ze = e;
    EXPECT_THROW(detail::tridiagonal_eigenvectors(n, zd.data(), ze.data(), z.data(), n), Interrupt);
    Matrix q(count * count, 1.0);
    EXPECT_THROW(detail::apply_tridiagonal_q(n, reduced.data(), n, tau.data(), q.data(), n, n), Interrupt);
  }
  set_interrupt_check(nullptr);
}

}  // namespace
}  // namespace ksn::solver
