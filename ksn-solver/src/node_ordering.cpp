// AMD on the graph of the nodes, expanded to the equations: an axis-aligned bar leaves exact
// zeros in its block (axial and bending DOFs do not couple), and AMD run entry by entry on
// that sparser pattern no longer sees the DOFs of a node as one vertex and orders worse.
#include <amd.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "ksn/solver/node_graph.hpp"

namespace ksn::solver {

std::expected<std::vector<std::size_t>, NodeOrderingFailure> node_ordering(const NodeGraph& graph,
                                                                           std::size_t n) {
  const std::size_t nv = graph.vertices();
  if (graph.eqs.size() != n || graph.eq_ptr.back() != n || graph.adj_ptr.size() != nv + 1 ||
      graph.adj_ptr.back() != graph.adj.size()) {
    throw std::logic_error("node graph does not describe the matrix's equations");
  }
  std::vector<bool> seen(n, false);
  for (std::size_t e : graph.eqs) {
    if (e >= n || seen[e]) throw std::logic_error("node graph equations are not a partition");
    seen[e] = true;
  }
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<SuiteSparse_long>::max());
  if (nv >= kMax || graph.adj.size() >= kMax) return std::unexpected(NodeOrderingFailure::IndexOverflow);

  std::vector<SuiteSparse_long> ap(nv + 1);
  // AMD takes a missing index array for an invalid matrix, also when there are no edges.
  std::vector<SuiteSparse_long> ai(std::max<std::size_t>(graph.adj.size(), 1));
  std::vector<SuiteSparse_long> order(nv);
  for (std::size_t v = 0; v <= nv; ++v) ap[v] = static_cast<SuiteSparse_long>(graph.adj_ptr[v]);
  for (std::size_t k = 0; k < graph.adj.size(); ++k) ai[k] = static_cast<SuiteSparse_long>(graph.adj[k]);
  double control[AMD_CONTROL];
  double info[AMD_INFO];
  amd_l_defaults(control);
  control[AMD_DENSE] = 10.0;
  control[AMD_AGGRESSIVE] = 1.0;
  const int status = nv == 0 ? AMD_OK
                             : amd_l_order(static_cast<SuiteSparse_long>(nv), ap.data(), ai.data(),
                                           order.data(), control, info);
  if (status == AMD_OUT_OF_MEMORY) return std::unexpected(NodeOrderingFailure::OutOfMemory);
  if (status != AMD_OK) throw std::logic_error("AMD refused the node graph");

  std::vector<std::size_t> perm;
  perm.reserve(n);
  for (SuiteSparse_long v : order) {
    const auto u = static_cast<std::size_t>(v);
    perm.insert(perm.end(), graph.eqs.begin() + static_cast<std::ptrdiff_t>(graph.eq_ptr[u]),
                graph.eqs.begin() + static_cast<std::ptrdiff_t>(graph.eq_ptr[u + 1]));
  }
  return perm;
}

}  // namespace ksn::solver
