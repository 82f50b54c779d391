// Numbering of the free degrees of freedom of a model: six DOFs per node (ux, uy, uz,
// rx, ry, rz), full-layout index 6 p + k for DOF k of the node at position p.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <vector>

#include "ksn/assembly/assembly_error.hpp"
#include "ksn/model/model.hpp"

namespace ksn::assembly {

/// @brief Equation number of every free DOF, in ascending full-layout index, i.e. in
/// (node position, DOF) order.
///
/// DOFs of a node with a support frame are understood in that frame.
struct DofMap {
  /// One entry per full-layout index: the equation number, or absent when constrained.
  std::vector<std::optional<std::size_t>> eq;
  /// Always 6; full-layout index = dofs_per_node * position + k.
  std::size_t dofs_per_node = 6;
  std::size_t n_nodes = 0;
  /// Number of equations: the present entries of `eq`.
  std::size_t n_free = 0;

  /// @brief Numbers the DOFs left free by the model option and the supports' blocked
  /// flags (several supports on one node block the union of their flags; a support's
  /// kind does not enter).
  /// @param[in] model validated model
  /// @param[in] index its id index
  /// @return the map; `BadReference` "support node {id}" for a support on an unknown
  /// node, `NoFreeDofs` when nothing is left free (also for a model without nodes)
  static std::expected<DofMap, AssemblyError> build(const model::Model& model,
                                                    const model::ModelIndex& index);

  /// The equations of a bar's 12 end DOFs (origin node at positions `node_or`, extremity
  /// at `node_ex` in the node list), absent where constrained.
  std::array<std::optional<std::size_t>, 12> element_equations(std::size_t node_or,
                                                               std::size_t node_ex) const {
    std::array<std::optional<std::size_t>, 12> out;
    for (std::size_t i = 0; i < 6; ++i) {
      out[i] = eq[dofs_per_node * node_or + i];
      out[i + 6] = eq[dofs_per_node * node_ex + i];
    }
    return out;
  }
};

}  // namespace ksn::assembly
