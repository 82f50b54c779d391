// The factorisations run on the calling thread only, and their results do not depend on the
// number of worker threads or on concurrent use of one factor.
#include <gtest/gtest.h>

#include <cholmod.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/solver/sparse_ldlt.hpp"
#include "ksn/solver/sparse_llt.hpp"
#include "cholmod_session.hpp"

namespace ksn::solver {
namespace {

using testing::frame_matrix;

std::size_t process_threads() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A frame whose supernodes are large enough for CHOLMOD's OpenMP assembly loops to start.
CscMatrix large_frame() { return frame_matrix(10, 10, 10); }

void factor_with_front_end() {
  const CscMatrix k = large_frame();
  if (process_threads() != 1) std::exit(10);
  const auto f = SparseLlt::factorize(k);
  if (!f) std::exit(11);
  std::vector<double> b(k.n() * 4, 1.0);
  f->solve(b.data(), k.n(), 4);
  const auto g = LdltFactor::analyze_factorize(k);
  if (!g || !g->symbolic().supernodal()) std::exit(13);
  g->solve(b.data(), k.n(), 4);
  std::exit(process_threads() == 1 ? 0 : 12);
}

void factor_with_plain_cholmod() {
  const CscMatrix k = large_frame();
  if (process_threads() != 1) std::exit(10);
  cholmod_common c;
  cholmod_l_start(&c);
  c.supernodal = CHOLMOD_SUPERNODAL;
  cholmod_sparse a = symmetric_view(k);
  cholmod_factor* l = cholmod_l_analyze(&a, &c);
  cholmod_l_factorize(&a, l, &c);
  const std::size_t threads = process_threads();
  cholmod_l_free_factor(&l, &c);
  cholmod_l_finish(&c);
  std::exit(threads > 1 ? 0 : 20);
}

TEST(SolverThreads, FactorisationStartsNoThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The library left alone starts its own team, whatever OMP_NUM_THREADS says ...
  setenv("OMP_NUM_THREADS", "1", 1);
  EXPECT_EXIT(factor_with_plain_cholmod(), ::testing::ExitedWithCode(0), "");
  // ... the front end keeps every step on the calling thread.
  unsetenv("OMP_NUM_THREADS");
  EXPECT_EXIT(factor_with_front_end(), ::testing::ExitedWithCode(0), "");
}

std::vector<double> llt_solution(const CscMatrix& k) {
  const auto f = SparseLlt::factorize(k);
  if (!f) return {};
  std::vector<double> b(k.n() * 3);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(static_cast<double>(i));
  f->solve(b.data(), k.n(), 3);
  return b;
}

std::vector<double> ldlt_rhs(std::size_t n) {
  std::vector<double> b(n * 2);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::cos(static_cast<double>(i));
  return b;
}

std::vector<double> ldlt_solution(const CscMatrix& k) {
  const auto f = LdltFactor::analyze_factorize(k);
  if (!f) return {};
  std::vector<double> b = ldlt_rhs(k.n());
  f->solve(b.data(), k.n(), 2);
  std::vector<double> out = f->diagonal();
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(SolverThreads, ResultsAreBitIdenticalWithOneThreadAndWithAll) {
  const CscMatrix k = frame_matrix(8, 7, 6);
  // Large enough for the supernodal LDL^T and its BLAS products.
  ASSERT_TRUE(LdltSymbolic::analyze(k)->supernodal());
  const std::size_t all = std::max(2u, std::thread::hardware_concurrency());
  const auto llt_one = pool::with_threads(1, [&] { return llt_solution(k); });
  const auto ldlt_one = pool::with_threads(1, [&] { return ldlt_solution(k); });
  ASSERT_FALSE(llt_one.empty());
  ASSERT_FALSE(ldlt_one.empty());
  // Many factorisations and solves at once, inside the loops of a pool of every thread.
  const auto llt_all = pool::with_threads(all, [&] { return pool::par_map(2 * all, 1, [&](std::size_t) { return llt_solution(k); }); });
  const auto ldlt_all = pool::with_threads(all, [&] { return pool::par_map(2 * all, 1, [&](std::size_t) { return ldlt_solution(k); }); });
  for (const auto& r : llt_all) EXPECT_TRUE(same_bits(r, llt_one));
  for (const auto& r : ldlt_all) EXPECT_TRUE(same_bits(r, ldlt_one));

  // One factor shared by concurrent solves, each on its own block.
  const auto shared = SparseLlt::factorize(k);
  ASSERT_TRUE(shared.has_value());
  const auto solved = pool::with_threads(all, [&] {
    return pool::par_map(4 * all, 1, [&](std::size_t) {
      std::vector<double> b(k.n() * 3);
      for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(static_cast<double>(i));
      shared->solve(b.data(), k.n(), 3);
      return b;
    });
  });
  for (const auto& r : solved) EXPECT_TRUE(same_bits(r, llt_one));

  const auto shared_ldlt = LdltFactor::analyze_factorize(k);
  ASSERT_TRUE(shared_ldlt.has_value());
  const std::vector<double> ldlt_x(ldlt_one.begin() + static_cast<std::ptrdiff_t>(k.n()), ldlt_one.end());
  const auto solved_ldlt = pool::with_threads(all, [&] {
    return pool::par_map(4 * all, 1, [&](std::size_t) {
      std::vector<double> b = ldlt_rhs(k.n());
      shared_ldlt->solve(b.data(), k.n(), 2);
      return b;
    });
  });
  for (const auto& r : solved_ldlt) EXPECT_TRUE(same_bits(r, ldlt_x));
}

}  // namespace
}  // namespace ksn::solver
