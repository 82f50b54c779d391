// Nested dissection on the node graph by the library's partitioner, expanded to the equations.
#include "node_dissection.hpp"

#include <limits>

namespace ksn::solver {

// Orders the equations by nested dissection of the node graph. The adjacency is copied into a
// CHOLMOD pattern with a diagonal entry added to each column, the library orders the vertices, and
// each vertex is then replaced by its run of equations. An empty graph, one too large for the
// index type, or a library failure gives nothing, so the caller needs another ordering at hand.
std::optional<std::vector<std::size_t>> node_dissection(const NodeGraph& graph, std::size_t n,
                                                        cholmod_common* common) {
  const std::size_t nv = graph.vertices();
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<SuiteSparse_long>::max());
  if (nv == 0 || nv >= kMax || graph.adj.size() + nv >= kMax) return std::nullopt;
  // The graph as a symmetric pattern with both triangles and the diagonal; the library reads
  // the upper one.
  std::vector<SuiteSparse_long> col_ptr(nv + 1), rows;
  rows.reserve(graph.adj.size() + nv);
  for (std::size_t v = 0; v < nv; ++v) {
    col_ptr[v] = static_cast<SuiteSparse_long>(rows.size());
    bool diagonal = false;
    for (std::size_t p = graph.adj_ptr[v]; p < graph.adj_ptr[v + 1]; ++p) {
      // Slips the diagonal in before the first larger neighbour to keep the column ascending, as
      // the sorted flag promises: vertex 2 with neighbours 0, 1, 4 gives 0, 1, 2, 4.
      if (!diagonal && graph.adj[p] > v) {
        rows.push_back(static_cast<SuiteSparse_long>(v));
        diagonal = true;
      }
      rows.push_back(static_cast<SuiteSparse_long>(graph.adj[p]));
    }
    if (!diagonal) rows.push_back(static_cast<SuiteSparse_long>(v));
  }
  col_ptr[nv] = static_cast<SuiteSparse_long>(rows.size());
  // Only borrows the two vectors' storage, so they must outlive the library call and the pattern
  // is not freed through CHOLMOD.
  cholmod_sparse pattern{};
  pattern.nrow = nv;
  pattern.ncol = nv;
  pattern.nzmax = rows.size();
  pattern.p = col_ptr.data();
  pattern.i = rows.data();
  pattern.stype = 1;
  pattern.itype = CHOLMOD_LONG;
  pattern.xtype = CHOLMOD_PATTERN;
  pattern.dtype = CHOLMOD_DOUBLE;
  pattern.sorted = 1;
  pattern.packed = 1;
  std::vector<SuiteSparse_long> order(nv), parent(nv), member(nv);
  // Remembered so that a failed attempt does not leave its error in the shared common.
  const int status = common->status;
  if (cholmod_l_nested_dissection(&pattern, nullptr, 0, order.data(), parent.data(), member.data(), common) < 0) {
    common->status = status;
    return std::nullopt;
  }
  std::vector<std::size_t> perm;
  perm.reserve(n);
  for (SuiteSparse_long v : order) {
    const auto u = static_cast<std::size_t>(v);
    // order lists vertices by new position: with equations {0, 1} and {2, 3}, the order 1, 0 gives
    // 2, 3, 0, 1.
    perm.insert(perm.end(), graph.eqs.begin() + static_cast<std::ptrdiff_t>(graph.eq_ptr[u]),
                graph.eqs.begin() + static_cast<std::ptrdiff_t>(graph.eq_ptr[u + 1]));
  }
  return perm;
}

}  // namespace ksn::solver
