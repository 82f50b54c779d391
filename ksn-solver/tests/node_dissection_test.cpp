// A large factor's analysis tries nested dissection on the node graph beside minimum degree and
// keeps the ordering that counts fewer operations; the numeric factor on it solves the system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "cholmod_session.hpp"
#include "frame_fixture.hpp"
#include "llt_numeric.hpp"
#include "node_dissection.hpp"

namespace ksn::solver {
namespace {

/// The node graph of the fixture's nx x ny x nz grid: six equations per node, an edge per bar.
NodeGraph grid_graph(std::size_t nx, std::size_t ny, std::size_t nz) {
  NodeGraph g;
  const auto node = [&](std::size_t i, std::size_t j, std::size_t k) { return (k * ny + j) * nx + i; };
  const std::size_t nv = nx * ny * nz;
  std::vector<std::vector<std::size_t>> adj(nv);
  for (std::size_t k = 0; k < nz; ++k) {
    for (std::size_t j = 0; j < ny; ++j) {
      for (std::size_t i = 0; i < nx; ++i) {
        const std::size_t v = node(i, j, k);
        if (i > 0) adj[v].push_back(node(i - 1, j, k));
        if (i + 1 < nx) adj[v].push_back(node(i + 1, j, k));
        if (j > 0) adj[v].push_back(node(i, j - 1, k));
        if (j + 1 < ny) adj[v].push_back(node(i, j + 1, k));
        if (k > 0) adj[v].push_back(node(i, j, k - 1));
        if (k + 1 < nz) adj[v].push_back(node(i, j, k + 1));
      }
    }
  }
  for (std::size_t v = 0; v < nv; ++v) {
    for (std::size_t e = 0; e < 6; ++e) g.eqs.push_back(6 * v + e);
    g.eq_ptr.push_back(g.eqs.size());
    std::sort(adj[v].begin(), adj[v].end());
    g.adj.insert(g.adj.end(), adj[v].begin(), adj[v].end());
    g.adj_ptr.push_back(g.adj.size());
  }
  return g;
}

/// Operations, entries and permutation of one analysis.
struct Analysis {
  double flops = 0.0;
  double entries = 0.0;
  std::vector<std::size_t> perm;
};

Analysis analysis_of(const CscMatrix& k, const NodeGraph& g, double dissection_flops) {
  CholmodSession session;
  cholmod_sparse view = symmetric_view(k);
  cholmod_factor* l = analyze(view, &g, session, dissection_flops);
  EXPECT_NE(l, nullptr);
  if (l == nullptr) return {};
  const auto* p = static_cast<const SuiteSparse_long*>(l->Perm);
  Analysis out{session.get()->fl, session.get()->lnz, std::vector<std::size_t>(p, p + l->n)};
  cholmod_l_free_factor(&l, session.get());
  return out;
}

/// The analysis under the dissection's permutation alone.
Analysis dissection_of(const CscMatrix& k, const NodeGraph& g) {
  CholmodSession session;
  const auto perm = node_dissection(g, k.n(), session.get());
  EXPECT_TRUE(perm.has_value());
  if (!perm) return {};
  std::vector<SuiteSparse_long> given(perm->begin(), perm->end());
  session.get()->method[0].ordering = CHOLMOD_GIVEN;
  cholmod_sparse view = symmetric_view(k);
  cholmod_factor* l = cholmod_l_analyze_p(&view, given.data(), nullptr, 0, session.get());
  const auto* p = static_cast<const SuiteSparse_long*>(l->Perm);
  Analysis out{session.get()->fl, session.get()->lnz, std::vector<std::size_t>(p, p + l->n)};
  cholmod_l_free_factor(&l, session.get());
  return out;
}

struct Grid {
  std::size_t nx, ny, nz;
};

class OrderingChoice : public ::testing::TestWithParam<Grid> {};

// A cube, where separators pay, and a long thin bar of nodes, where minimum degree leaves no
// fill to save.
INSTANTIATE_TEST_SUITE_P(Grids, OrderingChoice, ::testing::Values(Grid{10, 10, 10}, Grid{2, 1, 40}));

TEST_P(OrderingChoice, KeepsTheOrderingWithFewerOperationsAndReportsItsCounts) {
  const auto [nx, ny, nz] = GetParam();
  const CscMatrix k = testing::frame_matrix(nx, ny, nz);
  const NodeGraph g = grid_graph(nx, ny, nz);
  const Analysis amd = analysis_of(k, g, std::numeric_limits<double>::infinity());
  const Analysis nd = dissection_of(k, g);
  const Analysis chosen = analysis_of(k, g, 0.0);
  const Analysis& fewer = nd.flops < amd.flops ? nd : amd;
  EXPECT_EQ(chosen.flops, fewer.flops);
  EXPECT_EQ(chosen.entries, fewer.entries);
  EXPECT_EQ(chosen.perm, fewer.perm);
  // Below the threshold the dissection is not tried.
  EXPECT_EQ(analysis_of(k, g, 2.0 * std::max(amd.flops, nd.flops)).perm, amd.perm);
}

TEST(OrderingChoice, ACubeTakesTheDissectionAndItsFactorSolvesTheSystem) {
  const CscMatrix k = testing::frame_matrix(10, 10, 10);
  const NodeGraph g = grid_graph(10, 10, 10);
  CholmodSession session;
  cholmod_sparse view = symmetric_view(k);
  const double amd_flops = [&] {
    CholmodSession s;
    cholmod_sparse v = symmetric_view(k);
    cholmod_factor* l = analyze(v, &g, s, std::numeric_limits<double>::infinity());
    const double fl = s.get()->fl;
    cholmod_l_free_factor(&l, s.get());
    return fl;
  }();
  cholmod_factor* l = analyze(view, &g, session, 0.0);
  ASSERT_NE(l, nullptr);
  EXPECT_LT(session.get()->fl, amd_flops);
  ASSERT_TRUE(l->is_super);
  const auto failed = detail::numeric_factor(view, *l, k, session);
  ASSERT_TRUE(failed.has_value());
  EXPECT_FALSE(failed->has_value());
  const std::size_t n = k.n();
  std::vector<double> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::sin(0.3 * static_cast<double>(i));
  cholmod_dense rhs = dense_view(b.data(), n, 1);
  cholmod_dense* x = cholmod_l_solve(CHOLMOD_A, l, &rhs, session.get());
  ASSERT_NE(x, nullptr);
  // The backward error of the solution, against the system's own product.
  const std::span<const double> got(static_cast<const double*>(x->x), n);
  std::vector<double> kx(n);
  k.multiply(got, kx);
  double residual = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    residual = std::max(residual, std::abs(kx[i] - b[i]));
    scale = std::max(scale, std::abs(b[i]));
  }
  EXPECT_LE(residual, 1e-12 * scale);
  cholmod_l_free_dense(&x, session.get());
  cholmod_l_free_factor(&l, session.get());
}

}  // namespace
}  // namespace ksn::solver
