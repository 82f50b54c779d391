// EN 1991-2 Load Model 3: one special vehicle on a designated lane, co-extremised with the
// accompanying frequent LM1 uniform load outside its footprint widened by a clearance, and the
// frequent LM1 of their rank on the other lanes, partitioned across the lanes as the cumul.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/carriageway.hpp"
#include "ksn/analysis/influence_line.hpp"
#include "ksn/analysis/lm1_loads.hpp"
#include "ksn/analysis/moving_load.hpp"
#include "ksn/analysis/special_vehicles.hpp"
#include "ksn/analysis/traffic_error.hpp"

namespace ksn::analysis {

/// kN per tonne.
inline constexpr double kTonneToKn = 9.81;

struct Lm3Placement {
  /// Per lane (max, min) before its weight: the vehicle term on the designated lane.
  std::vector<Extreme> per_lane;
  std::vector<double> lane_weights;
  double max = 0.0;
  double min = 0.0;
  Extreme vehicle_term{0.0, 0.0};
};

/// Positions per task of the parallel LM3 sweep.
inline constexpr std::size_t kLm3Chunk = 256;

/// @brief The vehicle geometry in kN (loads and totals times 9.81).
ConvoyPattern special_vehicle_load_pattern(SpecialVehicle vehicle);

/// @brief The vehicle (axles and blocks) slid from entering to leaving the line, with
/// `acc_udl` on the sign-matched areas outside its footprint widened by clearance / 2 on each
/// side; (0, 0) for an empty line or vehicle. Calling thread.
Extreme vehicle_lane_extreme(const InfluenceLine& line, const ConvoyPattern& vehicle, double clearance,
                             double acc_udl, ScanSteps steps);

/// @brief The same for point axles, through the running integrals, on the worker pool.
Extreme il_lm3_with_lm1_extreme(const InfluenceLine& line, std::span<const PatternAxle> axles, double clearance,
                                double q_freq, ScanSteps steps);

/// @brief Refuses a special vehicle with no axle and no block of non-zero load (a block of
/// length <= 0 carries nothing): there is no vehicle to place.
std::expected<void, TrafficError> check_special_vehicle(const ConvoyPattern& vehicle);

/// The lanes of an LM3 placement once its checks have passed.
struct Lm3Lanes {
  /// The lane the special vehicle runs on.
  std::size_t designated = 0;
  /// The weight of each lane: the caller's, or 1.0.
  std::vector<double> weights;
  /// Each lane's LM1 load of its rank at its frequent value (UDL x 0.4, tandem x 0.75).
  std::vector<LaneLoad> frequent;
};

/// @brief The lanes of `lm3_placement`, after its checks on them in its order: a carriageway
/// without a lane; no designated lane; a lane index past the lanes; several lanes; a weight
/// count other than the lane count; class 3.
std::expected<Lm3Lanes, TrafficError> lm3_lanes(const Carriageway& carriageway, std::span<const std::size_t> vs_lanes,
                                                TrafficClass c, std::optional<std::span<const double>> weights);

/// @brief The vehicle on the designated lane of checked lanes, every other lane at its frequent
/// LM1 extremes, partitioned as the cumul. Refuses a vehicle without load.
std::expected<Lm3Placement, TrafficError> lm3_place(const InfluenceLine& line, const Lm3Lanes& lanes,
                                                    const ConvoyPattern& vehicle, double clearance, ScanSteps steps);

/// @brief The LM3 placement on a carriageway: `lm3_lanes`, then `lm3_place`.
std::expected<Lm3Placement, TrafficError> lm3_placement(const InfluenceLine& line, const Carriageway& carriageway,
                                                        const ConvoyPattern& vehicle,
                                                        std::span<const std::size_t> vs_lanes, TrafficClass c,
                                                        double clearance,
                                                        std::optional<std::span<const double>> weights,
                                                        ScanSteps steps);

}  // namespace ksn::analysis
