// Mean-wind vertical profiles U(z) and turbulence-intensity models I_v(z): small value records
// evaluated by every wind analysis. Heights are global +Z (m), speeds m/s.
#pragma once

#include <expected>
#include <optional>
#include <variant>

#include "ksn/analysis/wind_error.hpp"

namespace ksn::analysis {

/// Logarithmic law (u_star / kappa) ln(z / z0).
struct LogProfile {
  double u_star = 0.0;
  double z0 = 0.0;
  double kappa = 0.0;
};

/// Power law u_ref (z / z_ref)^alpha.
struct PowerProfile {
  double u_ref = 0.0;
  double z_ref = 0.0;
  double alpha = 0.0;
};

/// EN 1991-1-4 law v_b c_o k_r ln(max(z, z_min) / z0), k_r = 0.19 (z0 / z0_ii)^0.07.
struct En1991Profile {
  double v_b = 0.0;
  double z0 = 0.0;
  double z0_ii = 0.0;
  double c_o = 0.0;
  double z_min = 0.0;
};

/// A mean-wind profile: one of the three laws.
struct WindProfile {
  std::variant<LogProfile, PowerProfile, En1991Profile> law;

  /// U(z), or none where the law cannot be evaluated or gives a non-finite speed.
  std::optional<double> mean_velocity(double z) const;
  /// The lowest evaluable height, exclusive: z0 (log), 0 (power), -infinity (EN 1991-1-4).
  double min_height() const;
};

/// The first non-physical parameter of a profile (`ProfileParameter`), checked in stored order.
std::expected<void, WindError> validate_wind_profile(const WindProfile& profile);

/// I_v(z) = intensity at every height.
struct ConstantTurbulence {
  double intensity = 0.0;
};

/// I_v(z) = k_i / (c_o ln(max(z, z_min) / z0)), with the model's own c_o, z0 and z_min.
struct En1991Turbulence {
  double k_i = 0.0;
  double c_o = 0.0;
  double z0 = 0.0;
  double z_min = 0.0;
};

/// A turbulence-intensity model.
struct TurbulenceModel {
  std::variant<ConstantTurbulence, En1991Turbulence> law;

  /// I_v(z), or none when the EN denominator is not positive.
  std::optional<double> intensity(double z) const;
};

/// The first failed rule of a turbulence model (`TurbulenceIntensity`).
std::expected<void, WindError> validate_turbulence_model(const TurbulenceModel& model);

}  // namespace ksn::analysis
