// The result of a finished phasage run: its Etat states, final state, save points, origin
// ledgers and bookkeeping, and the weighted (ETAT PONDERE-class) state read from them.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ksn/analysis/phasing_state.hpp"

namespace ksn::analysis {

/// A finished run; owns all its data and cannot be continued (continue from a save point).
struct Phasage {
  std::vector<std::pair<std::string, CaseState>> etats;
  /// The master accumulated state when the run ended.
  CaseState final_state;
  std::vector<std::pair<std::string, PhasingSnapshot>> save_points;
  CaseState ledger_g;
  CaseState ledger_po;
  CaseState ledger_dp;
  std::optional<std::string> ledger_invalidated_by;
  /// Ascending by node.
  std::vector<Placement> placements;
  std::vector<SectionStage> section_stages;
  std::vector<std::pair<std::string, AnalysisRegime>> regime_stamps;
  std::optional<ResumedFrom> resumed_from;
};

/// Moves the run's records into its result; the rest of the run is discarded.
Phasage finish(PhasageRun&& run);

/// @brief final + (w_g − 1) S(G) + (w_po − 1) S(Po) + (w_dp − 1) S(ΔP), component by
/// component in that order.
///
/// Checks in order: each weight finite ("w_g", "w_po", "w_dp"), the ledgers not
/// invalidated, each ledger's vector lengths equal to the final state's.
std::expected<CaseState, AnalysisError> weighted_state(
    const CaseState& s_g, const CaseState& s_po, const CaseState& s_dp,
    const std::optional<std::string>& invalidated_by, const CaseState& final_state, double w_g,
    double w_po, double w_dp);

}  // namespace ksn::analysis
