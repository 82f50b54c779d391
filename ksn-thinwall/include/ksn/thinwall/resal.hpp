// The Resal correction: the share of the shear that the inclined flanges of a
// variable-depth member carry.
#pragma once

#include <expected>
#include <optional>
#include <span>

#include "ksn/thinwall/thinwall_error.hpp"

namespace ksn::thinwall {

/// One flange: chord area (m²), slope tan α = dh/dx and the normal stress at its centroid
/// (Pa, tension-positive).
struct ResalFlange {
  double area = 0.0;
  double tan_alpha = 0.0;
  double sigma = 0.0;
};

/// Shear carried by the flanges, shear left to the web and their ratio to the applied shear.
struct ResalCorrection {
  double delta_v = 0.0;
  double v_web = 0.0;
  /// delta_v / v_applied, absent for a zero applied shear.
  std::optional<double> factor;
};

/// delta_v = Σ tan α·(area·σ); `NonFiniteResal` names the first non-finite input
/// ("v_applied", "flange area", "flange tan_alpha", "flange sigma") or "delta_v".
std::expected<ResalCorrection, ThinWallError> resal_correction(double v_applied, std::span<const ResalFlange> flanges);

}  // namespace ksn::thinwall
