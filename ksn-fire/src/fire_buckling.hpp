// Whether a converged fire state stands below the hot buckling load of its frame: the loop is
// first order and would otherwise settle compressed members far beyond the load they can carry.
#pragma once

#include <expected>
#include <optional>
#include <span>

#include "fire_prepare.hpp"

namespace ksn::fire::detail {

/// The state's buckling, when the working model (its equivalent sections, the hot rigidities the
/// state converged on) loses its stability under the state's own axial forces: K − KG(N) is not
/// positive-definite. Names the heated bar carrying the largest compression (any bar when no
/// heated bar is compressed), its force and the compression it carries at the critical
/// multiplier. None when the state is stable; an assembly failure keeps its text.
std::expected<std::optional<FireError::Buckling>, FireError> buckling_beyond(
    const model::Model& working, std::span<const PreparedFireBar> bars, const analysis::CaseResults& state);

}  // namespace ksn::fire::detail
