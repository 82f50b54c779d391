// The two transverse lane models of road traffic: the Fascicule 61 carriageway, whose
// chargeable width is shared equally among its traffic lanes, and the EN 1991-2 notional
// lanes of a roulable width with their residual area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "ksn/analysis/bridge_class.hpp"
#include "ksn/analysis/traffic_error.hpp"

namespace ksn::analysis {

/// Most lanes a carriageway or a notional division may have: the lane-assignment search holds
/// lanes x 2^lanes entries.
inline constexpr std::size_t kMaxLanes = 16;

struct Lane {
  std::size_t index = 0;
  double width = 0.0;
  /// Signed transverse position of the centre from the carriageway axis, m.
  double centre = 0.0;
};

struct Carriageway {
  /// The carried deck-line bars, as given (not checked against a model).
  std::vector<std::int64_t> carried_bars;
  /// Lanes by increasing centre.
  std::vector<Lane> lanes;
  double chargeable_width = 0.0;
  /// Stored only: it does not change the lane division.
  BridgeClass bridge_class = BridgeClass::Premiere;

  /// @brief Divides a finite positive width into floor(w / 3) equal lanes (two in the
  /// 5-6 m band, none below 3 m outside it). Refuses another width, and more than
  /// `kMaxLanes` lanes.
  static std::expected<Carriageway, TrafficError> create(std::vector<std::int64_t> carried_bars,
                                                         double chargeable_width, BridgeClass bridge_class);

  /// @brief Refuses a `requested` lane count other than the derived one.
  std::expected<void, TrafficError> check_lane_count(std::size_t requested) const;

  /// @brief Refuses a carriageway without a lane, on which every placement would read zero.
  std::expected<void, TrafficError> check_has_lanes() const;
};

/// The EN 1991-2 Table 4.1 division of a roulable width.
struct NotionalLanes {
  double roulable_width = 0.0;
  std::size_t n_lanes = 0;
  /// 3.0, or w / 2 in the 5.4-6 m band.
  double lane_width = 0.0;
  double residual_width = 0.0;

  /// @brief Refuses a width that is not finite or below 3 m, and more than `kMaxLanes`
  /// notional lanes.
  static std::expected<NotionalLanes, TrafficError> create(double roulable_width);
};

/// @brief floor(w / 3) as a count, saturating (and 0 for a negative or NaN quotient).
std::size_t saturating_lane_count(double width);

}  // namespace ksn::analysis
