// The tabulated road vehicles: the EN 1991-2 LM3 special-vehicle library (which holds the
// SETRA 1982/83 convoy types) and the Fascicule 61 system Bc two-truck file. Loads in tonnes,
// lengths in m, no factor applied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ksn/analysis/moving_load.hpp"

namespace ksn::analysis {

/// The library vehicles, in table order.
enum class SpecialVehicle : std::uint8_t { C1, C2, D2F1, D3F1, D3F2, E2F1, E3F1, E3F2, VS_48_GRUE };

inline constexpr std::size_t kSpecialVehicleCount = 9;

/// @brief The vehicle's row: point axles (offset, t) and blocks (start, length, total t) from
/// the pattern origin, in table order.
ConvoyPattern special_vehicle_geometry(SpecialVehicle vehicle);

/// @brief Axle loads plus block totals of the geometry, t.
double special_vehicle_total_weight(SpecialVehicle vehicle);

/// @brief Two Bc trucks (6 t, 12 t, 12 t at 0, 4.5, 6.0 m), the second front axle at the
/// larger of `front_axle_distance` and 10.5 m (NaN: 10.5).
ConvoyPattern bc_two_truck_file(double front_axle_distance);

}  // namespace ksn::analysis
