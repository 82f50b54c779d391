// The most adverse EN 1991-2 LM1 arrangement over the notional lanes of a roulable width:
// which positions carry the numbered lanes 1 to 3, which only the UDL of the other lanes,
// and the residual area at its most adverse position, for the maximum and the minimum.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/carriageway.hpp"
#include "ksn/analysis/influence_line.hpp"
#include "ksn/analysis/lm1_loads.hpp"
#include "ksn/analysis/moving_load.hpp"

namespace ksn::analysis {

struct EnLm1Placement {
  /// The weights used: the caller's, or all 1.0.
  std::vector<double> lane_weights;
  /// Per notional position, the lane number 1..3 placed there for the maximum, or 0.
  std::vector<std::size_t> max_numbering;
  std::vector<std::size_t> min_numbering;
  double max = 0.0;
  double min = 0.0;
  /// The residual area's share of (max, min).
  Extreme residual{0.0, 0.0};
};

/// @brief The loads of `lm1_en_placement` once its checks have passed, in its order: a weight
/// count other than the notional lane count, then class 3.
std::expected<EnLm1Loads, TrafficError> en_placement_loads(const NotionalLanes& lanes, TrafficClass c,
                                                           std::optional<std::span<const double>> weights);

/// @brief The governing placement, after the checks of `en_placement_loads`.
std::expected<EnLm1Placement, TrafficError> lm1_en_placement(const InfluenceLine& line, const NotionalLanes& lanes,
                                                             TrafficClass c,
                                                             std::optional<std::span<const double>> weights,
                                                             ScanSteps steps);

}  // namespace ksn::analysis
