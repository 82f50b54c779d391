// Node graph of the stiffness: vertices from the DOF map, edges from the elements' end nodes
// and from springs that couple two nodes.
#include "ksn/assembly/node_graph.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace ksn::assembly {

// Numbers the nodes that own at least one free equation as vertices, then links two of them when a
// bar or a spring triplet joins them. The result is in compressed form: one pointer list cuts the
// equations by vertex, another cuts the neighbours. Every link is stored both ways, so the
// adjacency is symmetric.
solver::NodeGraph stiffness_node_graph(std::span<const BarElement> elements, const DofMap& dofs,
                                       std::span<const solver::Triplet> springs) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  solver::NodeGraph g;
  std::vector<std::size_t> vertex(dofs.n_nodes, kNone);
  for (std::size_t p = 0; p < dofs.n_nodes; ++p) {
    for (std::size_t k = 0; k < dofs.dofs_per_node; ++k) {
      if (const auto e = dofs.eq[dofs.dofs_per_node * p + k]) g.eqs.push_back(*e);
    }
    // A node whose DOFs are all blocked adds no equation and keeps kNone, so vertex numbers can
    // run behind node positions.
    if (g.eqs.size() != g.eq_ptr.back()) {
      vertex[p] = g.eq_ptr.size() - 1;
      g.eq_ptr.push_back(g.eqs.size());
    }
  }
  const std::size_t nv = g.vertices();

  std::vector<std::pair<std::size_t, std::size_t>> edges;
  edges.reserve(2 * elements.size());
  const auto join = [&](std::size_t a, std::size_t b) {
    if (a >= dofs.n_nodes || b >= dofs.n_nodes) return;
    const std::size_t u = vertex[a];
    const std::size_t v = vertex[b];
    // Diagonal springs give u == v and end here, so no vertex lists itself.
    if (u == kNone || v == kNone || u == v) return;
    edges.emplace_back(u, v);
    edges.emplace_back(v, u);
  };
  for (const BarElement& el : elements) join(el.node_or, el.node_ex);
  for (const solver::Triplet& s : springs) join(s.row / dofs.dofs_per_node, s.col / dofs.dofs_per_node);

  // Rows by counting, then each row sorted with its repeats dropped.
  std::vector<std::size_t> start(nv + 1, 0);
  // Counts sit one place ahead so the running sum turns them into row starts: links 0-1 and 1-2
  // count as 0,1,2,1 and sum to 0,1,3,4.
  for (const auto& [u, v] : edges) ++start[u + 1];
  for (std::size_t u = 0; u < nv; ++u) start[u + 1] += start[u];
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  std::vector<std::size_t> adj(edges.size());
  for (const auto& [u, v] : edges) adj[fill[u]++] = v;
  g.adj.reserve(adj.size());
  for (std::size_t u = 0; u < nv; ++u) {
    const auto first = adj.begin() + static_cast<std::ptrdiff_t>(start[u]);
    const auto last = adj.begin() + static_cast<std::ptrdiff_t>(start[u + 1]);
    std::sort(first, last);
    // Parallel bars between the same nodes repeat a neighbour; sorting first makes the repeats
    // adjacent, as std::unique needs.
    g.adj.insert(g.adj.end(), first, std::unique(first, last));
    g.adj_ptr.push_back(g.adj.size());
  }
  return g;
}

}  // namespace ksn::assembly
