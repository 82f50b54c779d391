// Equation → node id and DOF name, by a scan of the DOF layout (only on a failure path).
#include "equation_place.hpp"

#include "ksn/text/format.hpp"

namespace ksn::analysis {

std::string equation_place(const assembly::DofMap& dofs, const model::ModelIndex& index, std::size_t equation) {
  static constexpr const char* kDofNames[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};
  for (std::size_t i = 0; i < dofs.eq.size(); ++i) {
    if (dofs.eq[i] != equation) continue;
    const std::size_t position = i / dofs.dofs_per_node;
    for (const auto& [id, at] : index.nodes) {
      if (at == position) return text::format("at node {}, {}", id, kDofNames[i % dofs.dofs_per_node]);
    }
    return {};
  }
  return {};
}

}  // namespace ksn::analysis
