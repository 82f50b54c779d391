// Fascicule 61 Titre II coefficients beyond the degressivity tables: the system A lane load
// A(l) and lane intensity A2, the Bt coefficient and the dynamic amplification delta.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>

#include "ksn/analysis/bridge_class.hpp"
#include "ksn/analysis/traffic_error.hpp"

namespace ksn::analysis {

/// @brief A(l) = 36 / (l + 12) + 0.23, t/m^2 (nothing checked).
double al_magnitude(double loaded_length);

/// @brief A2 = max(a1 A(l), 0.4 - 0.0002 l) x v0 / v (0 for v not > 0), t/m^2. Refuses an
/// empty a1 cell, then an l that is not finite or negative.
std::expected<double, TrafficError> system_a_intensity(BridgeClass c, std::size_t loaded_lanes, double loaded_length,
                                                       double lane_width);

/// @brief bt of art. 5.42: 1.0, 0.9, absent for class 3.
std::optional<double> coef_bt(BridgeClass c);

/// @brief delta = (1 + 0.4 / (1 + 0.2 L)) + 0.6 / (1 + 4 G / S), the last term left out
/// when S is not > 0.
double coef_majoration_dynamique(double span_l, double dead_g, double live_s);

}  // namespace ksn::analysis
