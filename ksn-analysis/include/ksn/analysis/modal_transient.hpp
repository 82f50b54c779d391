// Operations on dynamic histories: the modal-superposition transient of a modal result,
// the concomitant envelope of one DOF of a displacement history, and the local end forces
// of one bar along a free-DOF displacement history.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/modal_result.hpp"
#include "ksn/analysis/time_integration.hpp"
#include "ksn/elements/matrix.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// @brief Full-layout histories of a modal transient, max(rows, 1) samples each.
struct ModalTimeHistory {
  std::vector<std::vector<double>> displacements;
  std::vector<std::vector<double>> velocities;
  std::vector<std::vector<double>> accelerations;
};

/// @brief Integrates every mode as q'' + 2 xi w q' + w^2 q = phi . f from rest with the
/// scheme of the direct integration, and sums phi_m q_m in mode order.
///
/// Checks in order: one ratio per mode, finite ratios, a finite dt, then row by row the row
/// length (the mode-shape length) and finite entries.
/// @param[in] force one full-layout load vector per sample
std::expected<ModalTimeHistory, AnalysisError> time_history_modal(const ModalResult& modal, double dt,
                                                                  std::span<const std::vector<double>> force,
                                                                  std::span<const double> xis,
                                                                  const NewmarkScheme& scheme);

/// @brief One side of a history envelope: the value, its step and a copy of the step's vector.
struct EnvelopeExtreme {
  double value = 0.0;
  std::size_t step = 0;
  std::vector<double> companions;
};

/// @brief (maximum, minimum) of entry `privileged` over the steps (0.0 for a shorter step);
/// ties keep the earliest step and a NaN never replaces an extreme. None for no steps.
std::optional<std::pair<EnvelopeExtreme, EnvelopeExtreme>> time_history_envelope(
    std::span<const std::vector<double>> steps, std::size_t privileged);

/// @brief The 12 local end forces Ke (R u) of bar `bar` at every step of a free-DOF
/// displacement history, without span loads.
///
/// Refuses, in order: validation and assembly failures, an unknown bar, a bar with moment
/// releases (ART), a rigid end offset (EXC) or a rotated support frame at an end node (ROT),
/// then a step of another length than the free-DOF count ("bar_force_history: step {} has {}
/// entries, expected {} free DOFs", with a hint when it is the full six-per-node layout).
std::expected<std::vector<elements::Vec12>, AnalysisError> bar_force_history(
    const model::Model& model, std::span<const std::vector<double>> u, model::Id bar);

}  // namespace ksn::analysis
