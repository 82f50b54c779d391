// The Python wind classes: `WindProfile`, `Turbulence`, `AeroSection`, `WindField`,
// `WindPoint` and `FrequencyGrid`, thin holders of the engine records that evaluate them.
#include <cstdint>
#include <expected>
#include <optional>
#include <tuple>
#include <vector>

#include "api/wind_records.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

using Vec3Tuple = std::tuple<Unchecked, Unchecked, Unchecked>;
using CoeffTuple = std::tuple<double, double, double, double, double, double>;

// Takes the components by position, as x, y, z, and unwraps them without a check; a direction is
// judged later with its field, a point's position where an analysis uses it.
model::Vec3 to_vec3(const Vec3Tuple& v) { return {std::get<0>(v), std::get<1>(v), std::get<2>(v)}; }

/// A height for a mean speed or pressure: None is the answer below the profile, which a NaN height
/// would read too and +inf as well (no speed a profile takes there is finite); -inf lies below.
using Height = Number<domain::BelowInfinity>;

// An empty optional from the profile passes straight through and reads as None in Python, so a
// height below the profile is an answer and not an error.
std::optional<double> profile_mean_velocity(const PyWindProfile& self, Height z) {
  return self.record.mean_velocity(z);
}
// The bound is exclusive: for a log profile with z0 = 0.05 this gives 0.05, yet
// `mean_velocity(0.05)` is None.
double profile_min_height(const PyWindProfile& self) { return self.record.min_height(); }

std::optional<double> turbulence_intensity(const PyTurbulence& self, Real z) { return self.record.intensity(z); }

// Flattens the engine's record into a plain tuple. The order is that of an `aero_section_table`
// row without its leading `alpha`, coefficients first and slopes after, and callers unpack it by
// position.
CoeffTuple aero_coeffs(const PyAeroSection& self, Real alpha) {
  const analysis::AeroCoeffs c = analysis::aero_coeffs_at(self.record, alpha);
  return {c.cd, c.cl, c.cm, c.cd_slope, c.cl_slope, c.cm_slope};
}
double aero_b_ref(const PyAeroSection& self) { return self.record.b_ref; }

// Assembles the field from copies of the given records, validates it as a whole and wraps it only
// if that passes. Later changes to the field object therefore leave the profile and section
// objects passed in untouched.
std::expected<PyWindField, analysis::WindError> new_wind_field(const PyWindProfile& profile, Vec3Tuple direction,
                                                               Omittable<Unchecked> rho, Omittable<bool> peak,
                                                               std::optional<PyTurbulence> turbulence,
                                                               std::optional<PyAeroSection> default_aero) {
  const bool peak_form = peak.value_or(false);
  // Has to come before the field is filled: the peak branch below dereferences `turbulence`, which
  // is undefined behaviour on an empty optional.
  if (peak_form && !turbulence) {
    raise_value_error("peak velocity pressure (peak=True) requires a turbulence model (pass turbulence=...)");
  }
  analysis::WindField field;
  field.profile = profile.record;
  // The mean form never reads a turbulence model, so one given with it is dropped unchecked.
  if (peak_form) field.turbulence = turbulence->record;
  // Without a default the member stays unset, and a bar has a section only if `set_bar_aero` gives
  // it one.
  if (default_aero) field.default_aero = default_aero->record;
  // Only an omitted density becomes 1.225 kg/m³. An explicit 0 is kept as 0 and goes to the
  // validation below with the rest of the field.
  field.rho = rho.value_or(1.225);
  // Stored with the length it was given: (0, 2, 0) stays (0, 2, 0) in the record, so code reading
  // it must not take it for a unit vector.
  field.direction = to_vec3(direction);
  // Runs last, on the complete field, so that it sees the defaults as well as the caller's values.
  // The engine's error is returned as it is, and no Python object is made.
  if (auto ok = analysis::validate_wind_field(field); !ok) return std::unexpected(ok.error());
  return PyWindField{std::move(field)};
}

// A second call for the same bar replaces the first: sections A then B for bar 7 leave B. The
// section is copied in. No model is at hand here, so the id is not matched against existing bars.
void field_set_bar_aero(PyWindField& self, std::int64_t bar_id, const PyAeroSection& aero) {
  self.record.bar_aero.insert_or_assign(bar_id, aero.record);
}
// Asks the field's own copy of the profile, so the answers equal those of the `WindProfile` it was
// built from.
std::optional<double> field_mean_velocity(const PyWindField& self, Height z) {
  return self.record.profile.mean_velocity(z);
}
// The `peak` flag itself is not stored: the constructor keeps a turbulence model only for a peak
// field, and that is what tells the two forms apart. With U = 20 m/s and rho = 1.225 the mean form
// gives 245 Pa; an intensity of 0.2 multiplies it by 1 + 7 · 0.2 = 2.4, so the peak form gives 588
// Pa.
std::optional<double> field_velocity_pressure(const PyWindField& self, Height z) {
  return analysis::velocity_pressure_at(self.record, z);
}

// A wind point is stored as given: every analysis that takes one checks it with the wind point's
// own texts, naming the faulty quantity.
PyWindPoint new_wind_point(Vec3Tuple pos, Unchecked u, Unchecked sigma_u, Unchecked sigma_w, Unchecked l_u_x,
                           Unchecked l_w_x) {
  // The record is filled by position, and its five trailing doubles would swap without a compile
  // error: mean speed, the two deviations, then the two length scales.
  return PyWindPoint{analysis::WindPoint{to_vec3(pos), u, sigma_u, sigma_w, l_u_x, l_w_x}};
}

// Bounds and count are kept as given, so building a grid with its bounds reversed raises nothing
// at this point.
PyFrequencyGrid new_frequency_grid(Unchecked n_min, Unchecked n_max, std::uint64_t n_points) {
  return PyFrequencyGrid{analysis::FrequencyGrid{n_min, n_max, n_points}};
}
// Worked out from the three stored numbers at each call. The spacing is logarithmic: 3 points from
// 0.01 to 1 Hz are 0.01, 0.1 and 1, a constant ratio and not a constant step.
std::vector<double> grid_frequencies(const PyFrequencyGrid& self) { return analysis::frequency_grid_values(self.record); }

constexpr Member wind_profile_members[] = {
    method<"WindProfile.mean_velocity(z)", profile_mean_velocity>(
        "Mean wind speed `U(z)` (m/s), or None where the profile cannot be evaluated (below its lowest\n"
        "height). A NaN or +inf `z` is refused."),
    method<"WindProfile.min_height()", profile_min_height>(
        "The lowest evaluable height, exclusive: z0 (log law), 0 (power law), -inf (EN 1991-1-4)."),
};

constexpr Member turbulence_members[] = {
    method<"Turbulence.intensity(z)", turbulence_intensity>(
        "Turbulence intensity `I_v(z)`, or None where the EN denominator is not positive."),
};

constexpr Member aero_section_members[] = {
    method<"AeroSection.coeffs_at(alpha)", aero_coeffs>(
        "`(cd, cl, cm, cd_slope, cl_slope, cm_slope)` at incidence `alpha` (radians), held constant outside\n"
        "the table."),
    property<"AeroSection.b_ref", aero_b_ref>("Reference width B (m)."),
};

constexpr Member wind_field_members[] = {
    method<"WindField.set_bar_aero(bar_id, aero)", field_set_bar_aero>(
        "Assign a per-bar aerodynamic-section override (keyed by bar id)."),
    method<"WindField.mean_velocity(z)", field_mean_velocity>(
        "Mean wind speed `U(z)` of the field's profile, as `WindProfile.mean_velocity`."),
    method<"WindField.velocity_pressure(z)", field_velocity_pressure>(
        "Velocity pressure at `z` (Pa): the peak `(1 + 7 I_v) rho U^2 / 2` for a field built with `peak=True`,\n"
        "else the mean `rho U^2 / 2`; None where it cannot be evaluated. A NaN or +inf `z` is refused."),
};

constexpr Member frequency_grid_members[] = {
    method<"FrequencyGrid.frequencies()", grid_frequencies>("The frequencies (Hz)."),
};

}  // namespace

}  // namespace ksn::py

// Like `Turbulence` and `AeroSection` below, this class lists no constructor. Instances come from
// the module's builder functions, which validate the record before wrapping it.
KSN_PY_CLASS(WindProfile) = ksn::py::class_def<ksn::py::PyWindProfile>({
    .name = "WindProfile",
    .doc = "A mean-wind vertical velocity profile `U(z)` (W-A); `z` is the global +Z height.",
    .members = ksn::py::wind_profile_members,
});

KSN_PY_CLASS(Turbulence) = ksn::py::class_def<ksn::py::PyTurbulence>({
    .name = "Turbulence",
    .doc = "The turbulence-intensity model `I_v(z)` used by the peak velocity pressure.",
    .members = ksn::py::turbulence_members,
});

KSN_PY_CLASS(AeroSection) = ksn::py::class_def<ksn::py::PyAeroSection>({
    .name = "AeroSection",
    .doc = "Static aerodynamic force coefficients of a cross-section against the wind incidence.",
    .members = ksn::py::aero_section_members,
});

// The defaults written in the constructor's signature repeat the `value_or` fallbacks in
// `new_wind_field` (1.225 and false). The text is what a Python user reads and the code is what
// runs, so change both together.
KSN_PY_CLASS(WindField) = ksn::py::class_def<ksn::py::PyWindField>({
    .name = "WindField",
    .doc = "A complete deterministic mean-wind field over a model — the input to `Model.wind_loadcase`.\n\n"
           "`profile` is a `WindProfile`; `direction` the mean-wind direction as a tuple of three numbers\n"
           "`(x, y, z)` in global axes (any non-zero length, normalised where it is used; a list is refused);\n"
           "`rho` the air density in kg/m³; `peak=True` uses the peak velocity pressure and then needs\n"
           "`turbulence` (a `Turbulence`); `default_aero` an `AeroSection` for bars without one of their own.",
    .members = ksn::py::wind_field_members,
    .constructor = ksn::py::constructor<
        "WindField(profile, direction, rho=1.225, peak=False, turbulence=None, default_aero=None)",
        ksn::py::new_wind_field>(),
});

// No members are listed: Python can build a point and pass it on, but this class gives it no
// property to read the values back.
KSN_PY_CLASS(WindPoint) = ksn::py::class_def<ksn::py::PyWindPoint>({
    .name = "WindPoint",
    .doc = "One spectral wind point: position, mean speed, fluctuation standard deviations `sigma_u`,\n"
           "`sigma_w` and along-wind integral length scales `l_u_x`, `l_w_x`; checked where an analysis uses it.",
    .constructor = ksn::py::constructor<"WindPoint(pos, u, sigma_u, sigma_w, l_u_x, l_w_x)", ksn::py::new_wind_point>(),
});

KSN_PY_CLASS(FrequencyGrid) = ksn::py::class_def<ksn::py::PyFrequencyGrid>({
    .name = "FrequencyGrid",
    .doc = "A logarithmic frequency grid of `n_points` frequencies from `n_min` to `n_max` (Hz); checked where\n"
           "a turbulence field holding it is validated.",
    .members = ksn::py::frequency_grid_members,
    .constructor = ksn::py::constructor<"FrequencyGrid(n_min, n_max, n_points)", ksn::py::new_frequency_grid>(),
});
