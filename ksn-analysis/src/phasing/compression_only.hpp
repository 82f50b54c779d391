// The check that keeps a staged state's compression-only supports pressing: a staged run
// holds its supports both ways, so a support that would lift off is refused by name.
#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/phasing_state.hpp"
#include "ksn/model/validate.hpp"

namespace ksn::analysis {

/// @brief Refuses `state` when a compression-only DOF of `supports` (the records of the
/// active supports as the stage holds them) carries a reaction of the sign it refuses,
/// beyond 1e-9 of the state's largest force (or moment, for a rotation) in its reactions
/// and bar end forces: the largest such pull, naming `where`, the node, the DOF and the
/// reaction in its support frame.
std::expected<void, AnalysisError> check_compression_only(const model::ModelIndex& index,
                                                          std::span<const model::Support> supports,
                                                          const CaseState& state, std::string_view where);

}  // namespace ksn::analysis
