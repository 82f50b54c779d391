// Numbering of the free DOFs from the model option and the supports' blocked flags.
#include "ksn/assembly/dof_map.hpp"

#include <array>

#include "ksn/text/format.hpp"

namespace ksn::assembly {

std::expected<DofMap, AssemblyError> DofMap::build(const model::Model& model,
                                                   const model::ModelIndex& index) {
  DofMap map;
  map.n_nodes = model.nodes.size();
  const std::size_t n_full = map.dofs_per_node * map.n_nodes;

  std::vector<bool> blocked(n_full, false);
  const std::array<bool, 6> by_option = model::inactive_dofs(model.option);
  for (std::size_t j = 0; j < n_full; ++j) blocked[j] = by_option[j % 6];

  // Flags are only ever set, so several supports on one node block the union.
  for (const model::Support& support : model.supports) {
    const std::optional<std::size_t> p = index.node(support.node);
    if (!p) {
      return std::unexpected(AssemblyError{
          AssemblyError::BadReference{text::format("support node {}", support.node)}});
    }
    for (std::size_t k = 0; k < 6; ++k) {
      if (support.blocked[k]) blocked[map.dofs_per_node * *p + k] = true;
    }
  }

  map.eq.assign(n_full, std::nullopt);
  for (std::size_t j = 0; j < n_full; ++j) {
    if (!blocked[j]) map.eq[j] = map.n_free++;
  }
  if (map.n_free == 0) return std::unexpected(AssemblyError{AssemblyError::NoFreeDofs{}});
  return map;
}

}  // namespace ksn::assembly
