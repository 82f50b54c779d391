// Local DOFs that a bar's moment releases free from its nodes.
#pragma once

#include <cstddef>
#include <vector>

#include "ksn/model/records.hpp"

namespace ksn::assembly {

/// @brief Released local DOFs of a bar, in condensation order: 4 (ry_or), 5 (rz_or),
/// 10 (ry_ex), 11 (rz_ex), each when set; empty for a bar without releases.
std::vector<std::size_t> released_dofs(const model::EndReleases& releases);

}  // namespace ksn::assembly
