// The node and DOF behind an equation of the free-DOF system, for the texts of a failed
// factorisation or solve (a pivot index alone means nothing to the user).
#pragma once

#include <cstddef>
#include <string>

#include "ksn/assembly/dof_map.hpp"
#include "ksn/model/validate.hpp"

namespace ksn::analysis {

/// "at node {id}, {dof}" for equation `equation`, or "" when no DOF carries it.
std::string equation_place(const assembly::DofMap& dofs, const model::ModelIndex& index, std::size_t equation);

}  // namespace ksn::analysis
