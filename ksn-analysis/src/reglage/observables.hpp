// Reading one target's observable from a solved state.
#pragma once

#include <span>

#include "ksn/analysis/reglage_paths.hpp"

namespace ksn::analysis::reglage {

/// @brief The observable of a target in one solved case; cable tensions come from `cables`.
/// @throws std::logic_error for a cable tension without cable rows
double observable(const ResolvedTarget& target, const CaseResults& state, std::span<const CableForceRow> cables);

}  // namespace ksn::analysis::reglage
