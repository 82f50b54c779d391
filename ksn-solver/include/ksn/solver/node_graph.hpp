// The node structure of a stiffness-shaped matrix: its equations grouped by node and the
// graph of the nodes, from which the fill-reducing ordering is computed node by node.
#pragma once

#include <cstddef>
#include <expected>
#include <vector>

namespace ksn::solver {

/// Equations grouped by vertex (a node with free DOFs) and the vertex adjacency, both in
/// compressed form. Vertex v holds equations `eqs[eq_ptr[v] .. eq_ptr[v + 1])`, ascending,
/// and is joined to vertices `adj[adj_ptr[v] .. adj_ptr[v + 1])`, ascending, each once,
/// never itself. Every equation of the matrix belongs to exactly one vertex.
struct NodeGraph {
  std::vector<std::size_t> eq_ptr{0};
  std::vector<std::size_t> eqs{};
  std::vector<std::size_t> adj_ptr{0};
  std::vector<std::size_t> adj{};

  std::size_t vertices() const { return eq_ptr.size() - 1; }
};

/// Why no node ordering was computed.
enum class NodeOrderingFailure { OutOfMemory, IndexOverflow };

/// @brief The equation permutation (element k is the equation of the k-th pivot) of AMD on
/// the node graph, with the same knobs as the per-entry ordering (dense-row parameter 10,
/// aggressive absorption): each vertex's equations together, ascending, vertices in AMD's
/// order. A graph whose groups are not a partition of 0 .. n − 1 throws std::logic_error.
/// @param[in] n order of the matrix
std::expected<std::vector<std::size_t>, NodeOrderingFailure> node_ordering(const NodeGraph& graph,
                                                                           std::size_t n);

}  // namespace ksn::solver
