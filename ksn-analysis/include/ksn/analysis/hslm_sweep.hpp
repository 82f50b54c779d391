// The HSLM resonance sweep: for each speed of a list, one moving-convoy force history over a
// deck path and one direct time integration, reduced to the peak displacement of one free DOF.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/force_histories.hpp"
#include "ksn/analysis/moving_load.hpp"
#include "ksn/analysis/time_integration.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// (speed m/s, peak |u| of the privileged free DOF over the crossing).
using SpeedPeak = std::pair<double, double>;

/// A convoy as the moving-convoy force history takes it, in the pattern's order.
struct ConvoyLoads {
  std::vector<ConvoyAxle> axles;
  std::vector<ConvoyBlock> blocks;
};

ConvoyLoads convoy_loads(const ConvoyPattern& convoy);

/// @brief The axle extent of a convoy: max(0, offsets) - min(0, offsets), NaN offsets ignored;
/// the segments do not count.
double axle_extent(const ConvoyPattern& convoy);

/// @brief One crossing per speed, in the order given: the convoy's reference runs from r0 over
/// the path length plus the axle extent in `steps` increments, the force history is
/// integrated from rest with C = rayleigh_a M + rayleigh_b K, and the largest |u| of
/// `privileged_free_dof` over all samples is kept (0 when the index is beyond the free DOFs).
///
/// Refuses, as unsupported: an empty path ("hslm_resonance_sweep_dynamic: empty deck path"),
/// then per speed a speed that is not finite and > 0 ("...: speed {} must be > 0"), the force
/// history's refusals, a time step that is not finite and > 0 ("...: time step {} for speed {}
/// must be finite and > 0 (axle extent {} m, path length {} m)") and the integration's
/// refusals. All or nothing: no partial list.
std::expected<std::vector<SpeedPeak>, AnalysisError> hslm_resonance_sweep_dynamic(
    const model::Model& model, std::span<const std::pair<model::Id, double>> path, const ConvoyPattern& convoy,
    std::uint64_t comp, std::uint64_t privileged_free_dof, std::span<const double> speeds, double rayleigh_a,
    double rayleigh_b, const NewmarkScheme& scheme, double r0, ScanSteps steps);

}  // namespace ksn::analysis
