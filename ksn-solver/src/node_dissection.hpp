// A nested-dissection ordering of a stiffness's node graph, the alternative to AMD for large
// factors: separators of the graph are ordered last, which on a structure that is large in two
// or three directions leaves far less fill and fewer operations than minimum degree.
#pragma once

#include <cholmod.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "ksn/solver/node_graph.hpp"

namespace ksn::solver {

/// The equation permutation of the library's nested dissection on the node graph (each vertex's
/// equations together, ascending), or nothing when the library could not compute it (its memory
/// or index range). The graph is the one `node_ordering` checked for order `n`.
std::optional<std::vector<std::size_t>> node_dissection(const NodeGraph& graph, std::size_t n,
                                                        cholmod_common* common);

}  // namespace ksn::solver
