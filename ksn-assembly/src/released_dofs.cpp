// Released local DOFs of a bar from its end releases.
#include "ksn/assembly/released_dofs.hpp"

namespace ksn::assembly {

std::vector<std::size_t> released_dofs(const model::EndReleases& releases) {
  std::vector<std::size_t> dofs;
  if (releases.ry_or) dofs.push_back(4);
  if (releases.rz_or) dofs.push_back(5);
  if (releases.ry_ex) dofs.push_back(10);
  if (releases.rz_ex) dofs.push_back(11);
  return dofs;
}

}  // namespace ksn::assembly
