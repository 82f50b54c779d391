// The governing placement of lane loads over the lanes of a carriageway on one longitudinal
// influence line: each lane's longitudinal extremes, then a transverse rule (the lane mode)
// that decides which lanes load the structure and with which supplied weight.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/carriageway.hpp"
#include "ksn/analysis/influence_line.hpp"
#include "ksn/analysis/lm1_loads.hpp"
#include "ksn/analysis/moving_load.hpp"
#include "ksn/analysis/traffic_error.hpp"

namespace ksn::analysis {

/// The lane study procedures, in this order.
enum class LaneMode : std::uint8_t {
  ConvoyLongitudinal,
  ConvoyFileCumul,
  ConvoyFileNumbering,
  ConvoyFrontAbreast,
  ConvoyDamier,
  DistributedLongitudinal,
  DistributedVoieCumul,
  DistributedDamier,
};

struct GoverningPlacement {
  double max = 0.0;
  double min = 0.0;
  /// The weight used per lane (the caller's, or 1.0).
  std::vector<double> lane_weights;
  /// Each lane's unweighted (max, min).
  std::vector<Extreme> per_lane;
};

/// @brief (udl A+ + Pmax, udl A- + Pmin): the line load on the sign-matched areas plus the
/// convoy slid to its extremes (no convoy: the line load alone).
Extreme lane_load_extreme(const LaneLoad& lane_load, const InfluenceLine& line, ScanSteps steps);

/// @brief The larger of a and b, a NaN giving way to the other.
double larger_of(double a, double b);
/// @brief The smaller of a and b, a NaN giving way to the other.
double smaller_of(double a, double b);

/// @brief The independent-file cumul: every lane at its own worst, weighted, each weighted
/// extreme added only where it works for the sought value. Refuses a carriageway without a
/// lane, a lane-load count other than the lane count, then a weight count other than the
/// lane-load count.
std::expected<GoverningPlacement, TrafficError> placement_per_lane(const InfluenceLine& line,
                                                                   const Carriageway& carriageway,
                                                                   std::span<const LaneLoad> lane_loads,
                                                                   std::optional<std::span<const double>> weights,
                                                                   ScanSteps steps);

/// @brief `placement_per_lane` with one copy of `lane_load` per lane.
std::expected<GoverningPlacement, TrafficError> placement_same_lane_load(const InfluenceLine& line,
                                                                         const Carriageway& carriageway,
                                                                         const LaneLoad& lane_load,
                                                                         std::optional<std::span<const double>> weights,
                                                                         ScanSteps steps);

/// @brief Whether a lane mode reads the transverse weights: every mode but the longitudinal ones.
bool mode_reads_weights(LaneMode mode);

/// @brief The checks of `worst_placement_by_lane_mode`, in its order: a carriageway without a
/// lane, a lane-load count other than the lane count, then, in the modes that read the weights,
/// a weight count other than the lane count and the damier modes.
std::expected<void, TrafficError> check_lane_mode(const Carriageway& carriageway, std::size_t lane_loads,
                                                  LaneMode mode, std::optional<std::span<const double>> weights);

/// @brief The placement of one lane mode, after the checks of `check_lane_mode`.
std::expected<GoverningPlacement, TrafficError> worst_placement_by_lane_mode(
    const InfluenceLine& line, const Carriageway& carriageway, std::span<const LaneLoad> lane_loads, LaneMode mode,
    std::optional<std::span<const double>> weights, ScanSteps steps);

/// @brief The placement rules of the lane modes on given per-lane extremes (the lane loads
/// already extremised), for the modes that need nothing else of the loads: longitudinal,
/// cumul and numbering (the damier modes are refused; front abreast is a broken invariant).
/// `weights` has one entry per lane.
std::expected<GoverningPlacement, TrafficError> place_extremes(std::vector<Extreme> per_lane, LaneMode mode,
                                                               std::vector<double> weights);

}  // namespace ksn::analysis
