// The stage-list driver of staged construction: each stage activates or removes bars and
// supports and adds loads, solved as a linear increment on the then-active substructure.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/phasing_records.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// One stage of the stage-list driver.
struct Stage {
  std::vector<model::Id> activate_bars;
  std::vector<model::Id> deactivate_bars;
  /// Node ids of supports of the model's support list.
  std::vector<model::Id> activate_supports;
  /// Released supports: their accumulated reactions spring back onto the structure.
  std::vector<model::Id> deactivate_supports;
  std::vector<model::Load> loads;
};

/// @brief The accumulated state after each stage, in stage order (no clock, creep, ledgers
/// or regimes). A cable-carrying model is refused before validation.
std::expected<std::vector<CaseState>, AnalysisError> solve_staged_construction(
    const model::Model& model, std::span<const Stage> stages);

}  // namespace ksn::analysis
