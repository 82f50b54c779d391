// Handlers of the events that change which bars and supports form the structure.
#pragma once

#include <expected>
#include <span>

#include "ksn/analysis/phasing_state.hpp"

namespace ksn::analysis {

/// @brief Removes bars and supports; what they carried springs back onto the remaining
/// structure as one "deactivate-release" increment.
std::expected<void, AnalysisError> deactivate(PhasageRun& run, std::span<const model::Id> bars,
                                              std::span<const model::Id> supports);

}  // namespace ksn::analysis
