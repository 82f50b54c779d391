// The stiffness is ordered on its node graph: one vertex per node with free DOFs, an edge per
// element joining two of them; the solutions match those of the per-entry ordering, for the
// Cholesky and the LDL^T factors alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/solver/node_graph.hpp"
#include "ksn/solver/sparse_ldlt.hpp"
#include "ksn/solver/sparse_llt.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

TEST(NodeOrdering, GraphHasAVertexPerNodeWithFreeDofsAndAnEdgePerJoiningBar) {
  // Nodes 1 .. 4 along X; node 1 fixed, node 4 on springs only.
  model::Model m = straight_beam(9.0, 3);
  add_support(m, 1, kFixed);
  m.supports.push_back(model::Support{4, {}, model::ElasticDiag{{1e6, 1e6, 1e6, 1e6, 1e6, 1e6}}, std::nullopt});
  const PreparedSystem sys = prepare(m);
  const solver::NodeGraph& g = sys.node_graph;
  EXPECT_EQ(g.eq_ptr, (std::vector<std::size_t>{0, 6, 12, 18}));
  std::vector<std::size_t> all(18);
  for (std::size_t e = 0; e < 18; ++e) all[e] = e;
  EXPECT_EQ(g.eqs, all);
  // Bar 1 ends on the fixed node: only bars 2 and 3 join vertices.
  EXPECT_EQ(g.adj_ptr, (std::vector<std::size_t>{0, 1, 3, 4}));
  EXPECT_EQ(g.adj, (std::vector<std::size_t>{1, 0, 2, 1}));
}

TEST(NodeOrdering, EachNodesEquationsStayTogether) {
  const PreparedSystem sys = prepare(grid_frame(4, 3, 3));
  const auto perm = solver::node_ordering(sys.node_graph, sys.stiffness.n());
  ASSERT_TRUE(perm.has_value());
  ASSERT_EQ(perm->size(), sys.stiffness.n());
  std::vector<std::size_t> sorted = *perm;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = 0; k < sorted.size(); ++k) ASSERT_EQ(sorted[k], k);
  // Six free DOFs per node above the fixed bases, in the node's own order.
  for (std::size_t k = 0; k < perm->size(); k += 6) {
    const std::size_t first = (*perm)[k];
    ASSERT_EQ(first % 6, 0u);
    for (std::size_t j = 1; j < 6; ++j) ASSERT_EQ((*perm)[k + j], first + j);
  }
}

TEST(NodeOrdering, SolutionsMatchThePerEntryOrdering) {
  const PreparedSystem sys = prepare(grid_frame(5, 4, 3));
  const std::size_t n = sys.stiffness.n();
  std::vector<double> b(2 * n);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(0.37 * static_cast<double>(i)) * 1e4;

  auto per_entry = solver::SparseLlt::factorize(sys.stiffness);
  ASSERT_TRUE(per_entry.has_value());
  std::vector<double> x_entry = b;
  per_entry->solve(x_entry.data(), n, 2);
  std::vector<double> x_node = b;
  sys.factor.solve(x_node.data(), n, 2);

  auto symbolic = solver::LdltSymbolic::analyze(sys.stiffness, sys.node_graph);
  ASSERT_TRUE(symbolic.has_value());
  auto ldlt = solver::LdltFactor::factorize(*symbolic, sys.stiffness);
  ASSERT_TRUE(ldlt.has_value());
  EXPECT_EQ(ldlt->inertia(), (solver::Inertia{0, 0, n}));
  std::vector<double> x_ldlt = b;
  ldlt->solve(x_ldlt.data(), n, 2);

  double scale = 0.0;
  for (double v : x_entry) scale = std::max(scale, std::abs(v));
  for (std::size_t i = 0; i < b.size(); ++i) {
    ASSERT_NEAR(x_node[i], x_entry[i], 1e-10 * scale) << i;
    ASSERT_NEAR(x_ldlt[i], x_entry[i], 1e-10 * scale) << i;
  }
}

TEST(NodeOrdering, AGraphThatMissesEquationsIsABrokenInvariant) {
  solver::NodeGraph g;
  g.eq_ptr = {0, 2};
  g.eqs = {0, 0};
  g.adj_ptr = {0, 0};
  EXPECT_THROW((void)solver::node_ordering(g, 2), std::logic_error);
}

}  // namespace
}  // namespace ksn::analysis
