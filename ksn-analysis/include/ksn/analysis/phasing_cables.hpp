// Cable elements in a phasage run: activation, re-tensioning and thermal length change of
// cables, the coupled cable-and-frame increment every solve goes through while a cable is
// active, and the driver that runs cable-carrying models and reports the final cable states.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/cable_increment.hpp"
#include "ksn/analysis/phasage_result.hpp"
#include "ksn/analysis/phase_event.hpp"
#include "ksn/analysis/phasing_state.hpp"

namespace ksn::analysis {

/// One cable taking part in a coupled increment.
using CableSlot = CableIncrementEntry;

/// The element settings of every catenary solve of a run: (100, 1e-12) and (200, 1e-13).
inline constexpr CableSolverOptions kPhasageCableOptions{};

/// @brief No cables in the model, an empty list, an unknown id, an id listed twice; in that
/// order.
std::expected<void, AnalysisError> check_cable_list(const PhasageRun& run, std::span<const model::Id> ids);

/// A node's position in the node list and its deformed coordinates in the run's state.
struct AnchorPosition {
  std::size_t position = 0;
  model::Vec3 point;
};
AnchorPosition anchor_position(const PhasageRun& run, model::Id node);

/// @brief The slots of a coupled increment, in model cable order: every active cable (at its
/// override when it has one), then as listed the cables `new_ids` activates at pool length.
std::vector<CableSlot> cable_slots(const PhasageRun& run, std::span<const model::Id> new_ids,
                                   const std::map<model::Id, double>& overrides);

/// @brief One coupled cable-and-frame increment about `u_full` on the stage `view`.
std::expected<CaseState, AnalysisError> cable_increment(PhasageRun& run, const StageView& view,
                                                        std::span<const double> u_full,
                                                        std::span<const model::Load> loads,
                                                        std::span<const CableSlot> slots);

/// @brief Solves the slots' increment, writes the new lengths and books it under `label`.
std::expected<void, AnalysisError> commit_cable_increment(PhasageRun& run, std::span<const CableSlot> slots,
                                                          std::span<const std::pair<model::Id, double>> new_lengths,
                                                          std::string_view label);

/// Brings pool cables into the structure at their pool length ("cable-activate").
std::expected<void, AnalysisError> activate_cables(PhasageRun& run, const PhaseEvent::ActivateCables& e);
/// Re-tensions active cables in one simultaneous increment ("cable-tension").
std::expected<void, AnalysisError> tension_cables(PhasageRun& run, const PhaseEvent::TensionCables& e);
/// Scales active cables' lengths by 1 + alpha dt ("cable-thermal").
std::expected<void, AnalysisError> cable_thermal(PhasageRun& run, const PhaseEvent::CableThermal& e);

/// One active cable at the end of a run.
struct CablePhaseState {
  std::int64_t cable = 0;
  double l0 = 0.0;
  double h = 0.0;
  /// hypot(H, V1).
  double t1 = 0.0;
  /// hypot(H, V1 + w l0).
  double t2 = 0.0;
  /// Forces the cable exerts on its anchors, global axes.
  std::array<double, 3> force_anchor1{};
  std::array<double, 3> force_anchor2{};
};

/// @brief A fresh run that accepts cable elements.
std::expected<PhasageRun, AnalysisError> new_with_cables(const model::Model& model,
                                                         const model::TimeDependentConcrete& concrete, double t0);

/// @brief Every active cable solved between its deformed anchors, ascending by id.
std::expected<std::vector<CablePhaseState>, AnalysisError> cable_phase_states(const PhasageRun& run);

/// @brief The cable-aware driver: refuses a cable-free model before any event, runs the
/// events, then reports the result with the final cable states.
std::expected<std::pair<Phasage, std::vector<CablePhaseState>>, AnalysisError> solve_phasage_cables(
    const model::Model& model, const model::TimeDependentConcrete& concrete, double t0,
    std::span<const PhaseEvent> events);

}  // namespace ksn::analysis
