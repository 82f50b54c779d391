// Aerodynamic sections (static force coefficients against incidence) and the mean-wind field
// over a model: profile, direction, air density, the optional peak-form turbulence model and
// the sections of the bars.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ksn/analysis/wind_error.hpp"
#include "ksn/analysis/wind_profile.hpp"
#include "ksn/model/records.hpp"

namespace ksn::analysis {

/// One row of an aerodynamic coefficient table: incidence (rad), C_D, C_L, C_M and their
/// derivatives with respect to the incidence (per rad).
struct AeroRow {
  double alpha = 0.0;
  double cd = 0.0;
  double cl = 0.0;
  double cm = 0.0;
  double cd_slope = 0.0;
  double cl_slope = 0.0;
  double cm_slope = 0.0;
};

/// The coefficients interpolated at one incidence, in row order without the incidence.
struct AeroCoeffs {
  double cd = 0.0;
  double cl = 0.0;
  double cm = 0.0;
  double cd_slope = 0.0;
  double cl_slope = 0.0;
  double cm_slope = 0.0;
};

/// Reference width B (m) and coefficient rows in strictly ascending incidence.
struct AeroSection {
  double b_ref = 0.0;
  std::vector<AeroRow> rows;
};

/// The section checked: b_ref finite and > 0, rows present, finite and ascending in incidence.
std::expected<AeroSection, WindError> new_aero_section(AeroSection section);

/// Linear interpolation in the incidence, held constant outside the table (a NaN incidence
/// gives the last row; an empty table six zeros).
AeroCoeffs aero_coeffs_at(const AeroSection& section, double alpha);

/// Everything a deterministic mean-wind analysis needs over a model.
struct WindField {
  WindProfile profile;
  /// Present exactly in the peak form (velocity pressure times 1 + 7 I_v).
  std::optional<TurbulenceModel> turbulence;
  std::optional<AeroSection> default_aero;
  /// Name of the generated load case.
  std::optional<std::string> name;
  double rho = 1.225;
  model::Vec3 direction{};
  /// Per-bar overrides, in ascending bar id.
  std::map<std::int64_t, AeroSection> bar_aero;
  /// Id of the generated load case.
  std::int64_t case_id = 0;

  /// The unit wind direction, or none when the direction cannot be normalised.
  std::optional<model::Vec3> unit_direction() const;
  /// The bar's own section, else the default, else none.
  const AeroSection* aero_for_bar(std::int64_t bar) const;
};

/// Profile, air density, direction, turbulence model, default section, then the bar
/// sections in ascending bar id; the first failure.
std::expected<void, WindError> validate_wind_field(const WindField& field);

/// Mean velocity pressure rho U^2 / 2 at height z, or the peak one (1 + 7 I_v(z)) times it
/// when the field holds a turbulence model; none where U or I_v cannot be evaluated.
std::optional<double> velocity_pressure_at(const WindField& field, double z);

}  // namespace ksn::analysis
