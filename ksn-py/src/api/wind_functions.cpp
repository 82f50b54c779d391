// Module functions of mean wind: the profile, turbulence and aerodynamic-section builders
// (each record checked before it is returned) and the wind frame of a bar.
#include <cmath>
#include <expected>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "api/wind_records.hpp"
#include "core/declare.hpp"
#include "ksn/analysis/wind_loadcase.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

using analysis::WindError;
using Vec3Tuple = std::tuple<double, double, double>;
/// A bar axis of the wind frame: an infinite component would give some angles their limits and the
/// directions NaN, a frame that is neither; a NaN one is refused with it.
using AxisTuple = std::tuple<Finite, Finite, Finite>;
using RowTuple = std::tuple<Unchecked, Unchecked, Unchecked, Unchecked, Unchecked, Unchecked, Unchecked>;
using VecList = std::vector<double>;

// The one way from a profile record to a Python object: the log, power and EN builders all end
// here, so a further profile kind should too. On failure the engine's error is returned and
// nothing is wrapped.
std::expected<PyWindProfile, WindError> checked_profile(analysis::WindProfile profile) {
  if (auto ok = analysis::validate_wind_profile(profile); !ok) return std::unexpected(ok.error());
  return PyWindProfile{std::move(profile)};
}

// The same gate for turbulence: both the constant and the EN model pass through it.
std::expected<PyTurbulence, WindError> checked_turbulence(analysis::TurbulenceModel model) {
  if (auto ok = analysis::validate_turbulence_model(model); !ok) return std::unexpected(ok.error());
  return PyTurbulence{std::move(model)};
}

// Unlike the two gates above, the engine call takes the section over and returns the made one. The
// argument is moved from at that point, so the object wrapped is `*made` and never `section`.
std::expected<PyAeroSection, WindError> checked_section(analysis::AeroSection section) {
  auto made = analysis::new_aero_section(std::move(section));
  if (!made) return std::unexpected(made.error());
  return PyAeroSection{std::move(*made)};
}

// With u_star = 2 and the default kappa of 0.40 the factor is 5; over z0 = 0.05 a height of 10 m
// gives 5 · ln(200), about 26.5 m/s.
std::expected<PyWindProfile, WindError> wind_profile_log(Unchecked u_star, Unchecked z0, Omittable<Unchecked> kappa) {
  return checked_profile({analysis::LogProfile{u_star, z0, kappa.value_or(0.40)}});
}

// `u_ref` is the speed at `z_ref`: 20 m/s at 10 m with alpha = 0.5 gives 20 · 4^0.5 = 40 m/s at 40
// m.
std::expected<PyWindProfile, WindError> wind_profile_power(Unchecked u_ref, Unchecked z_ref, Unchecked alpha) {
  return checked_profile({analysis::PowerProfile{u_ref, z_ref, alpha}});
}

// The record's order is not the parameter order: `z0_ii` and `c_o` go before `z_min`, while Python
// takes `z_min` third because the two optional arguments must come last. With z0 equal to the
// default `z0_ii` of 0.05, k_r is exactly 0.19.
std::expected<PyWindProfile, WindError> wind_profile_en1991(Unchecked v_b, Unchecked z0, Unchecked z_min,
                                                            Omittable<Unchecked> c_o, Omittable<Unchecked> z0_ii) {
  return checked_profile({analysis::En1991Profile{v_b, z0, z0_ii.value_or(0.05), c_o.value_or(1.0), z_min}});
}

std::expected<PyTurbulence, WindError> turbulence_constant(Unchecked iv) {
  return checked_turbulence({analysis::ConstantTurbulence{iv}});
}

// `c_o` comes before `z0` here, the reverse of the EN profile builder, and has no default. Nothing
// ties these values to those of a profile, so a caller pairing the two must pass matching ones.
// With k_i = c_o = 1 and z0 = 0.05, a height of 10 m (z_min below it) gives 1 / ln(200), about
// 0.19.
std::expected<PyTurbulence, WindError> turbulence_en1991(Unchecked k_i, Unchecked c_o, Unchecked z0, Unchecked z_min) {
  return checked_turbulence({analysis::En1991Turbulence{k_i, c_o, z0, z_min}});
}

// Copies the rows in the caller's order without sorting them, so rows out of ascending incidence
// reach the section's check as they were written.
std::expected<PyAeroSection, WindError> aero_section_table(Unchecked b_ref, std::vector<RowTuple> rows) {
  analysis::AeroSection section{b_ref, {}};
  section.rows.reserve(rows.size());
  for (const auto& [alpha, cd, cl, cm, cd_s, cl_s, cm_s] : rows) {
    section.rows.push_back({alpha, cd, cl, cm, cd_s, cl_s, cm_s});
  }
  return checked_section(std::move(section));
}

// Builds a table of one row at incidence 0 with zero slopes. Values are held constant outside the
// table, so that single row answers for every incidence.
std::expected<PyAeroSection, WindError> aero_section_constant(Unchecked b_ref, Unchecked cd, Unchecked cl,
                                                              Unchecked cm) {
  auto section = checked_section({b_ref, {{0.0, cd, cl, cm, 0.0, 0.0, 0.0}}});
  // A section that passes leaves here; the rest of the body only picks a better message for one
  // that has already failed.
  if (section) return section;
  // The section's check names its row 0, a row the caller never wrote: a coefficient at fault is
  // named instead, in the check's order (b_ref first).
  if (std::isfinite(b_ref) && b_ref > 0.0) {
    // Reached only with a usable `b_ref`, since a bad one is reported first. The array order
    // settles which fault is named: with `cl` NaN and `cm` infinite, the message speaks of `cl`.
    const std::pair<const char*, double> coefficients[] = {{"cd", cd}, {"cl", cl}, {"cm", cm}};
    for (const auto& [name, value] : coefficients) {
      if (!std::isfinite(value)) {
        return std::unexpected(
            WindError{WindError::AeroSectionInvalid{text::format("{} must be finite (got {})", name, value)}});
      }
    }
    // Tested after the finiteness loop, so a `cd` of -inf is reported as not finite and this
    // message is left for finite negative values such as -0.5.
    if (cd < 0.0) {
      return std::unexpected(WindError{WindError::AeroSectionInvalid{
          text::format("cd must be >= 0: drag acts along the wind (got {})", cd.value())}});
    }
  }
  // What was not named above, a faulty `b_ref` for instance, keeps the section's own error.
  return section;
}

// A template because the axes and the wind direction are different tuple types, one of `Finite`
// and one of plain doubles; both convert to the doubles of a `Vec3`.
template <class T>
model::Vec3 vec(const T& v) {
  return {std::get<0>(v), std::get<1>(v), std::get<2>(v)};
}
// Gives a vector of three numbers, so the directions reach Python as lists, while the axes come in
// as tuples.
VecList list(const model::Vec3& v) { return {v.x, v.y, v.z}; }

std::optional<std::tuple<double, double, VecList, VecList, VecList>> wind_frame_body(AxisTuple ex, AxisTuple oy,
                                                                                    AxisTuple oz, Vec3Tuple wind_dir) {
  const auto frame = analysis::wind_frame(vec(ex), vec(oy), vec(oz), vec(wind_dir));
  // Wind along the bar's axis leaves no frame to build. That is a regular outcome, answered with
  // None, so callers must test for it before unpacking.
  if (!frame) return std::nullopt;
  // Callers unpack by position: the two scalars first, then the drag, lift and axis directions.
  return std::tuple{frame->alpha, frame->yaw_factor, list(frame->drag), list(frame->lift), list(frame->axis)};
}

}  // namespace

}  // namespace ksn::py

KSN_PY_FUNCTION(wind_profile_log) = ksn::py::function<"wind_profile_log(u_star, z0, kappa=0.4)",
                                                      ksn::py::wind_profile_log>(
    "Logarithmic mean-wind profile `U(z) = (u_star / kappa) ln(z / z0)`, defined above z0.");
KSN_PY_FUNCTION(wind_profile_power) = ksn::py::function<"wind_profile_power(u_ref, z_ref, alpha)",
                                                        ksn::py::wind_profile_power>(
    "Power-law mean-wind profile `U(z) = u_ref (z / z_ref)^alpha`, defined above 0.");
KSN_PY_FUNCTION(wind_profile_en1991) = ksn::py::function<"wind_profile_en1991(v_b, z0, z_min, c_o=1.0, z0_ii=0.05)",
                                                         ksn::py::wind_profile_en1991>(
    "EN 1991-1-4 mean-wind profile `U(z) = v_b c_o k_r ln(max(z, z_min) / z0)`, `k_r = 0.19 (z0 / z0_ii)^0.07`.");
KSN_PY_FUNCTION(turbulence_constant) = ksn::py::function<"turbulence_constant(iv)", ksn::py::turbulence_constant>(
    "Turbulence intensity `iv` at every height.");
KSN_PY_FUNCTION(turbulence_en1991) = ksn::py::function<"turbulence_en1991(k_i, c_o, z0, z_min)",
                                                       ksn::py::turbulence_en1991>(
    "EN 1991-1-4 turbulence intensity `I_v(z) = k_i / (c_o ln(max(z, z_min) / z0))`.");
KSN_PY_FUNCTION(aero_section_table) = ksn::py::function<"aero_section_table(b_ref, rows)",
                                                        ksn::py::aero_section_table>(
    "Aerodynamic section of reference width `b_ref` from rows `(alpha, cd, cl, cm, cd_slope, cl_slope,\n"
    "cm_slope)` in strictly ascending incidence (radians); a row's drag coefficient `cd` is >= 0.");
KSN_PY_FUNCTION(aero_section_constant) = ksn::py::function<"aero_section_constant(b_ref, cd, cl, cm)",
                                                           ksn::py::aero_section_constant>(
    "Aerodynamic section with the same coefficients at every incidence (a symmetric or circular member); the\n"
    "drag coefficient `cd` is >= 0.");
// The C++ function carries a `_body` suffix, apart from the engine's `analysis::wind_frame` that
// it calls; Python sees the plain name from the signature string.
KSN_PY_FUNCTION(wind_frame) = ksn::py::function<"wind_frame(ex, oy, oz, wind_dir)", ksn::py::wind_frame_body>(
    "Wind frame of a bar with local axes `ex`, `oy`, `oz` under wind `wind_dir`: `(alpha, yaw_factor,\n"
    "drag_dir, lift_dir, axis)`, or None for wind along the axis. The axes' components are finite.");
