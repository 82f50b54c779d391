// The node structure of the global stiffness, for its fill-reducing ordering.
#pragma once

#include <span>

#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/node_graph.hpp"

namespace ksn::assembly {

/// @brief One vertex per node with free DOFs (in node order) holding its equations, and an
/// edge wherever an element or a spring triplet joins two such nodes: the structure of the
/// stiffness that `assemble_stiffness` builds from the same data.
/// @param[in] springs triplets of `support_spring_triplets` (full-layout indices)
solver::NodeGraph stiffness_node_graph(std::span<const BarElement> elements, const DofMap& dofs,
                                       std::span<const solver::Triplet> springs);

}  // namespace ksn::assembly
