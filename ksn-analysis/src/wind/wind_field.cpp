// Aerodynamic sections and the mean-wind field: checks, coefficient interpolation and the
// velocity pressure.
#include "ksn/analysis/wind_field.hpp"

#include <cmath>
#include <limits>

#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

// Below this norm a wind direction cannot be normalised.
constexpr double min_direction_norm = 1e-12;

// Returns the text of the first fault found, or nothing for a usable section. Both
// new_aero_section and validate_wind_field rely on it, so a rule added here applies to each.
std::optional<std::string> section_fault(const AeroSection& s) {
  if (!(std::isfinite(s.b_ref) && s.b_ref > 0.0)) return text::format("b_ref must be finite and > 0 (got {})", s.b_ref);
  if (s.rows.empty()) return std::string("coefficient table is empty");
  // Starting at minus infinity lets the first row pass the order test with any finite incidence.
  double previous = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    const AeroRow& r = s.rows[i];
    for (double v : {r.alpha, r.cd, r.cl, r.cm, r.cd_slope, r.cl_slope, r.cm_slope}) {
      if (!std::isfinite(v)) return text::format("row {} has a non-finite value", i);
    }
    // Drag acts along the wind: a negative cd would pull the section into it.
    if (r.cd < 0.0) return text::format("row {} cd must be >= 0: drag acts along the wind (got {})", i, r.cd);
    // Equal incidences are refused too, because they would make a segment of zero width, and the
    // interpolation divides by that width.
    if (!(r.alpha > previous)) {
      return text::format("incidence column must be strictly ascending (row {} alpha {} <= previous {})", i, r.alpha,
                          previous);
    }
    previous = r.alpha;
  }
  return std::nullopt;
}

AeroCoeffs coeffs_of(const AeroRow& r) { return {r.cd, r.cl, r.cm, r.cd_slope, r.cl_slope, r.cm_slope}; }

double direction_norm(const model::Vec3& d) { return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z); }

}  // namespace

// Hands the section back unchanged if it passes. A section filled in directly skips this check, so
// validate_wind_field repeats it.
std::expected<AeroSection, WindError> new_aero_section(AeroSection section) {
  if (auto fault = section_fault(section)) return std::unexpected(WindError{WindError::AeroSectionInvalid{*fault}});
  return section;
}

// Interpolates linearly between the two rows around alpha and holds the end rows outside the
// table, without extrapolating. It relies on ascending rows.
AeroCoeffs aero_coeffs_at(const AeroSection& section, double alpha) {
  const std::vector<AeroRow>& rows = section.rows;
  if (rows.empty()) return {};
  if (rows.size() == 1 || alpha <= rows.front().alpha) return coeffs_of(rows.front());
  if (alpha >= rows.back().alpha) return coeffs_of(rows.back());
  for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
    const AeroRow& a = rows[k];
    const AeroRow& b = rows[k + 1];
    if (a.alpha <= alpha && alpha <= b.alpha) {
      // With cd 1.0 at alpha 0 and 1.4 at alpha 0.1, an incidence of 0.025 gives t = 0.25 and cd =
      // 1.1. The slopes are interpolated from their own columns, not derived from the
      // coefficients.
      const double t = (alpha - a.alpha) / (b.alpha - a.alpha);
      const auto lerp = [t](double va, double vb) { return (vb - va) * t + va; };
      return {lerp(a.cd, b.cd),       lerp(a.cl, b.cl),       lerp(a.cm, b.cm),
              lerp(a.cd_slope, b.cd_slope), lerp(a.cl_slope, b.cl_slope), lerp(a.cm_slope, b.cm_slope)};
    }
  }
  // A NaN incidence matches no segment.
  return coeffs_of(rows.back());
}

std::optional<model::Vec3> WindField::unit_direction() const {
  const double n = direction_norm(direction);
  if (!std::isfinite(n) || n < min_direction_norm) return std::nullopt;
  return model::Vec3{direction.x / n, direction.y / n, direction.z / n};
}

// A bar's own entry wins over the default. The pointer refers into this field, so it must not
// outlive the field or the entry.
const AeroSection* WindField::aero_for_bar(std::int64_t bar) const {
  if (const auto it = bar_aero.find(bar); it != bar_aero.end()) return &it->second;
  return default_aero ? &*default_aero : nullptr;
}

std::expected<void, WindError> validate_wind_field(const WindField& field) {
  if (auto ok = validate_wind_profile(field.profile); !ok) return ok;
  if (!(std::isfinite(field.rho) && field.rho > 0.0)) {
    return std::unexpected(WindError{WindError::AirDensity{field.rho}});
  }
  const double norm = direction_norm(field.direction);
  if (!std::isfinite(norm) || norm < min_direction_norm) {
    return std::unexpected(WindError{WindError::DegenerateDirection{norm}});
  }
  if (field.turbulence) {
    if (auto ok = validate_turbulence_model(*field.turbulence); !ok) return ok;
  }
  if (field.default_aero) {
    if (auto fault = section_fault(*field.default_aero)) {
      return std::unexpected(WindError{WindError::AeroSectionInvalid{*fault}});
    }
  }
  // The bar id is put before the reason, since the same fault text could come from any entry or
  // from the default.
  for (const auto& [bar, section] : field.bar_aero) {
    if (auto fault = section_fault(section)) {
      return std::unexpected(WindError{WindError::AeroSectionInvalid{text::format("bar {}: {}", bar, *fault)}});
    }
  }
  return {};
}

// Returns nothing if the speed or the intensity has no value at z; wind_loadcase turns that into a
// height error.
std::optional<double> velocity_pressure_at(const WindField& field, double z) {
  const std::optional<double> u = field.profile.mean_velocity(z);
  if (!u) return std::nullopt;
  // A density of 1.25 and a speed of 20 give 0.625 · 400 = 250.
  const double q = (field.rho * 0.5) * *u * *u;
  if (!field.turbulence) return q;
  const std::optional<double> iv = field.turbulence->intensity(z);
  if (!iv) return std::nullopt;
  // An intensity of 0.2 multiplies the pressure by 2.4, so 250 becomes 600. Without a turbulence
  // model the mean pressure is returned as it is.
  return q * (7.0 * *iv + 1.0);
}

}  // namespace ksn::analysis
