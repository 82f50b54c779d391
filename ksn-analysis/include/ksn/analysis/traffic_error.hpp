// The refusal of the road-traffic models: carriageways and notional lanes, lane loads and
// placements, the Fascicule 61 and EN 1991-2 tables, degressivity, convoys and remanence.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "ksn/analysis/bridge_class.hpp"

namespace ksn::analysis {

/// Why a road-traffic operation was refused. `message()` is the text the user sees; numbers
/// print in their shortest exact positional form (3.0 as 3).
struct TrafficError {
  struct ChargeableWidth { double width = 0.0; };
  /// `given` is the count asked for, `derived` the one the width yields.
  struct LaneCountContradiction { std::size_t given = 0; double width = 0.0; std::size_t derived = 0; };
  struct EmptyA1Cell { BridgeClass bridge_class = BridgeClass::Premiere; std::size_t loaded_lanes = 0; };
  /// `system` names the load system, `source` what to supply it from (both fixed texts).
  struct LoadSystemNotHeld { std::string system; std::string source; };
  struct WeightCount { std::size_t entries = 0; std::size_t lanes = 0; };
  /// `lane_width` is the smallest notional lane width.
  struct RoulableWidth { double width = 0.0; double lane_width = 0.0; };
  struct Lm3Lanes { std::size_t lanes = 0; };
  struct LoadedLength { double length = 0.0; };
  struct EmptyConvoy {};
  struct LaneModeNeeds2D { std::string mode; std::string missing; };
  struct DegressivityCell { std::string scheme; std::size_t files = 0; std::string detail; };
  struct RemanenceFraction { double fraction = 0.0; };
  /// More lanes than a carriageway, a notional division or a lane assignment may hold.
  struct TooManyLanes { std::size_t lanes = 0; std::size_t limit = 0; };
  /// A placement asked of a carriageway whose chargeable width holds no lane.
  struct NoLane { double width = 0.0; };
  /// A special vehicle without a loaded axle or block.
  struct EmptySpecialVehicle {};

  using Variant = std::variant<ChargeableWidth, LaneCountContradiction, EmptyA1Cell, LoadSystemNotHeld, WeightCount,
                               RoulableWidth, Lm3Lanes, LoadedLength, EmptyConvoy, LaneModeNeeds2D,
                               DegressivityCell, RemanenceFraction, TooManyLanes, NoLane, EmptySpecialVehicle>;
  Variant value;

  std::string message() const;
};

}  // namespace ksn::analysis
