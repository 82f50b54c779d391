// System A intensity, Bt coefficient and dynamic amplification of Fascicule 61 Titre II.
#include "ksn/analysis/fascicule61.hpp"

#include <cmath>

#include "ksn/analysis/degressivity.hpp"

namespace ksn::analysis {

double al_magnitude(double loaded_length) { return 36.0 / (loaded_length + 12.0) + 0.23; }

// The a1 cell is looked up before the length is checked, so an empty cell is the error reported
// when both are bad.
std::expected<double, TrafficError> system_a_intensity(BridgeClass c, std::size_t loaded_lanes, double loaded_length,
                                                       double lane_width) {
  const auto a1 = fasc61_a1(c, loaded_lanes);
  if (!a1) return std::unexpected(TrafficError{TrafficError::EmptyA1Cell{c, loaded_lanes}});
  const double l = loaded_length;
  if (!std::isfinite(l) || l < 0.0) return std::unexpected(TrafficError{TrafficError::LoadedLength{l}});
  const double law = *a1 * (36.0 / (12.0 + l) + 0.23);
  const double floor = 0.4 - 0.0002 * l;
  // The floor applies before a2. With a1 = 0.8 and l = 188 the law gives 0.328 and the floor
  // 0.3624, so the floor governs; it also replaces a NaN law.
  const double a1_l = std::isnan(law) || floor > law ? floor : law;
  const double v0 = c == BridgeClass::Premiere ? 3.5 : c == BridgeClass::Deuxieme ? 3.0 : 2.75;
  // A zero, negative or NaN width makes the whole intensity 0 rather than an error.
  const double a2 = lane_width > 0.0 ? v0 / lane_width : 0.0;
  return a1_l * a2;
}

std::optional<double> coef_bt(BridgeClass c) {
  if (c == BridgeClass::Premiere) return 1.0;
  if (c == BridgeClass::Deuxieme) return 0.9;
  return std::nullopt;
}

double coef_majoration_dynamique(double span_l, double dead_g, double live_s) {
  const double base = 1.0 + 0.4 / (1.0 + 0.2 * span_l);
  // The negated test also catches NaN, and keeps a zero live load out of the division. With span
  // 20 and dead_g equal to live_s, the result is 1 + 0.08 + 0.12 = 1.2.
  if (!(live_s > 0.0)) return base;
  return base + 0.6 / (1.0 + 4.0 * dead_g / live_s);
}

}  // namespace ksn::analysis
