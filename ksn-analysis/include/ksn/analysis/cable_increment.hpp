// The coupled cable-and-frame increment of a staged state: the displacement increment about a
// fixed accumulated geometry under an event's loads and the cables' change of length or
// activation, the frame linear and the cables exact catenaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/cable_static.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/model/loads.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// One cable active after the event, in model cable order.
struct CableIncrementEntry {
  /// Active before the event (false for a cable the event activates).
  bool was_active = false;
  /// Unstrained length before the event; read only when `was_active`.
  double l0_before = 0.0;
  std::int64_t cable = 0;
  /// Positions of the anchor nodes in the model's node list.
  std::size_t node1 = 0;
  std::size_t node2 = 0;
  double ea = 0.0;
  double w = 0.0;
  /// Unstrained length after the event.
  double l0_after = 0.0;
};

/// Newton iterations allowed to one increment.
inline constexpr std::size_t kCableIncrementMaxIterations = 60;
/// Trial steps allowed per iteration.
inline constexpr std::size_t kCableIncrementMaxBacktracks = 40;
/// Relative residual tolerance of an increment.
inline constexpr double kCableIncrementTolRel = 1e-10;

/// @brief The increment of one event about the accumulated state.
/// @param[in] working_model the stage's model (its node list is the run's)
/// @param[in] loads the event's loads, solved as one case with id −1
/// @param[in] u_acc accumulated displacement, full layout, global axes
/// @param[in] entries every cable active after the event
/// @return the increment (displacements, reactions including the change of the cables' pull,
/// bar end forces of the linear frame), non-superposable with the synthesised case id
std::expected<CaseResults, AnalysisError> solve_cable_increment(
    const model::Model& working_model, std::span<const model::Load> loads,
    std::span<const double> u_acc, std::span<const CableIncrementEntry> entries,
    const CableSolverOptions& element_options);

}  // namespace ksn::analysis
