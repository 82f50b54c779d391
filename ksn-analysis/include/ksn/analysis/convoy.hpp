// Road vehicles composed of wheels and axles, convoys of vehicles at longitudinal offsets, and
// their lowering onto a flat moving-load pattern: on a longitudinal influence line an axle is
// one point load, the sum of its wheel loads.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "ksn/analysis/moving_load.hpp"
#include "ksn/analysis/traffic_error.hpp"

namespace ksn::analysis {

struct Wheel {
  /// Transverse position, m: kept, never used on a longitudinal line.
  double y = 0.0;
  double load = 0.0;
};

struct VehicleAxle {
  std::vector<Wheel> wheels;
  double x_offset = 0.0;

  /// The sum of the wheel loads from -0.0, in wheel order (-0.0 without wheels).
  double load() const;
};

struct Vehicle {
  /// Metadata only.
  std::string name;
  std::vector<VehicleAxle> axles;
};

/// (offset, vehicle) entries in insertion order.
using ConvoyEntries = std::vector<std::pair<double, Vehicle>>;

/// @brief The axles with at least one wheel, at entry offset + axle offset, in convoy and
/// axle order; refused when no point carries a load other than zero (NaN counts as a load).
std::expected<ConvoyPattern, TrafficError> convoy_to_pattern(const ConvoyEntries& entries);

/// @brief `count` copies of `vehicle` at i x spacing.
ConvoyEntries convoy_repeated(const Vehicle& vehicle, double spacing, std::size_t count);

}  // namespace ksn::analysis
