// The Python spectral-buffeting classes: `TurbulenceField` and `BuffetingStation` (input
// records, checked where an analysis uses them) and the read-only `WindSpectralResult`.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/keywords.hpp"
#include "api/wind_layout_access.hpp"
#include "api/wind_records.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

using analysis::WindError;
using Vec3Tuple = std::tuple<Unchecked, Unchecked, Unchecked>;
using CoeffTuple = std::tuple<Unchecked, Unchecked, Unchecked, Unchecked, Unchecked, Unchecked>;
using LengthScales = std::array<std::array<Unchecked, 3>, 3>;

// The field's numbers are stored as given and checked, with the field's own texts, by every
// analysis that takes it.
PyTurbulenceField new_turbulence_field(const PyTurbulence& i_u, const PyTurbulence& i_w, LengthScales length_scales,
                                       std::string spectrum, Unchecked c_y, Unchecked c_z,
                                       const PyFrequencyGrid& grid) {
  // The keyword is the one argument interpreted at construction. The parser returns a plain model
  // rather than an `expected`, so a bad word cannot come back through this function's return
  // value.
  const analysis::SpectrumModel model = parse_turbulence_spectrum_model(spectrum);
  // `Unchecked` entries become doubles one at a time, because a nested array of one element type
  // does not convert to a nested array of another. Row and column keep their places: `[0][0]`
  // stays L_u^x and `[2][0]` stays L_w^x.
  std::array<std::array<double, 3>, 3> scales{};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) scales[i][j] = length_scales[i][j];
  }
  // The braces fill the record by position. `i_u` and `i_w` have one type, and so have `c_y` and
  // `c_z`, so swapping either pair would still compile and give wrong spectra or coherence without
  // a message.
  return PyTurbulenceField{{i_u.record, i_w.record, scales, model, c_y, c_z, grid.record}};
}

// Joins the two inputs that a wind point needs, the mean wind from `profile` and the turbulence
// from this field. `pos` is not checked here. The engine judges it together with the records, and
// its `WindError` is handed on unchanged.
std::expected<PyWindPoint, WindError> field_wind_point(const PyTurbulenceField& self, const PyWindProfile& profile,
                                                       Vec3Tuple pos) {
  // The tuple is unpacked because the engine takes the position as a braced triple, in the order
  // global x, y, z.
  const auto& [x, y, z] = pos;
  auto point = analysis::wind_point_at(self.record, profile.record, {x, y, z});
  // The error must leave before `*point` is read, since dereferencing an `expected` that holds an
  // error is undefined behaviour.
  if (!point) return std::unexpected(point.error());
  return PyWindPoint{*point};
}

// Takes the x column of rows 0 (u) and 2 (w) and passes over row 1 (v). With rows (100, 40, 30),
// (25, 20, 15) and (10, 8, 6) the result is (100, 10).
std::tuple<double, double> field_length_scales_x(const PyTurbulenceField& self) {
  return {self.record.length_scales[0][0], self.record.length_scales[2][0]};
}

// Stored as given; the functions that take stations check each with the station's texts.
PyBuffetingStation new_buffeting_station(const PyWindPoint& point, CoeffTuple coeffs, Unchecked b_ref,
                                         Omittable<Unchecked> rho) {
  // The three coefficients come first and their three slopes after them, each group ordered drag,
  // lift, moment. All six have one type, so nothing but the position tells a slope from a
  // coefficient.
  const auto& [cd, cl, cm, cd_slope, cl_slope, cm_slope] = coeffs;
  // An omitted `rho` becomes 1.225. The constructor's signature text states the same default, and
  // a change to one has to be made in the other.
  return PyBuffetingStation{{point.record, {cd, cl, cm, cd_slope, cl_slope, cm_slope}, b_ref, rho.value_or(1.225)}};
}

// Returns by value, so each read of the property copies the whole vector. A Python loop does
// better to read it once and keep the list.
std::vector<double> result_frequencies(const PyWindSpectralResult& self) { return self.record.frequencies; }

// Does not go through `layout_entry` as the scalar readers do, because one (node, comp) gives a
// whole vector, one value per frequency. The engine does the lookup itself and an empty optional
// reaches Python as None.
std::optional<std::vector<double>> result_psd_at(const PyWindSpectralResult& self, std::int64_t node,
                                                 std::uint64_t comp) {
  return analysis::response_psd_at(self.record, node, comp);
}

// Each quoted signature names the Python parameters in the order of the C++ ones after `self`. The
// texts and the functions are separate, so a reordered parameter has to be changed in both.
constexpr Member turbulence_field_members[] = {
    method<"TurbulenceField.wind_point(profile, pos)", field_wind_point>(
        "Build a `WindPoint` at `pos` from a mean-wind `profile` and this field."),
    method<"TurbulenceField.length_scales_x()", field_length_scales_x>(
        "Along-wind / vertical integral length scales `(L_u^x, L_w^x)`."),
};

using Spectral = analysis::WindSpectralResult;

// The scalar readers are instances of `layout_entry` and `layout_pair`, told apart by the member
// pointer alone. The payload type is spelled out because it cannot be deduced when a function
// template is passed as a template argument. A new per-component result needs one entry here and
// no new function, provided its vector uses the same layout as the others.
constexpr Member spectral_result_members[] = {
    property<"WindSpectralResult.frequencies", result_frequencies>("The analysis frequencies (Hz)."),
    method<"WindSpectralResult.psd_at(node, comp)", result_psd_at>(
        "The response PSD over all frequencies at `(node, comp)`. Every `..._at(node, comp)` reads the\n"
        "component in global axes, the mean and the fluctuation alike, also at a node whose support frame is\n"
        "turned (`rot_alpha`)."),
    method<"WindSpectralResult.rms_at(node, comp)", layout_entry<&Spectral::rms, PyWindSpectralResult>>(
        "RMS of the fluctuating response at `(node, comp)`."),
    method<"WindSpectralResult.mean_at(node, comp)", layout_entry<&Spectral::mean, PyWindSpectralResult>>(
        "Mean (static) response at `(node, comp)`."),
    method<"WindSpectralResult.peak_at(node, comp)", layout_entry<&Spectral::peak, PyWindSpectralResult>>(
        "Peak fluctuation `g * sigma` about the mean at `(node, comp)`."),
    method<"WindSpectralResult.peak_factor_at(node, comp)",
           layout_entry<&Spectral::peak_factor, PyWindSpectralResult>>(
        "Gust peak factor `g` at `(node, comp)`."),
    method<"WindSpectralResult.extremes_at(node, comp)",
           layout_pair<&Spectral::min, &Spectral::max, PyWindSpectralResult>>(
        "`(min, max)` extreme response at `(node, comp)`."),
};

}  // namespace

}  // namespace ksn::py

// The constructor string lists the arguments in the order of `new_turbulence_field`. The text on
// rows and columns also describes what `length_scales_x()` relies on when it reads `[0][0]` and
// `[2][0]`, so the two must agree.
KSN_PY_CLASS(TurbulenceField) = ksn::py::class_def<ksn::py::PyTurbulenceField>({
    .name = "TurbulenceField",
    .doc = "The turbulence field of the spectral tiers (`kestrane.TurbulenceField`): along-/vertical-wind\n"
           "turbulence intensities, length scales, spectrum model, coherence and the frequency grid.\n\n"
           "Arguments: `i_u`, `i_w` are `Turbulence` objects (`turbulence_constant`, `turbulence_en1991`);\n"
           "`length_scales` is a 3 × 3 matrix of integral length scales in m, given as three rows of three numbers:\n"
           "rows u, v, w (the velocity component), columns x, y, z (the direction of separation), so\n"
           "`length_scales[0][0]` is the along-wind L_u^x; `spectrum` is \"kaimal\" or \"von_karman\"; `c_y`,\n"
           "`c_z` are the Davenport decay coefficients (numbers); `grid` is a `FrequencyGrid`.\n\n"
           "The coherence reads the separations across the mean wind of the `WindField` it is used with: `c_y`\n"
           "on the horizontal one (along Z x d), `c_z` on the vertical one, never the along-wind one, so a\n"
           "result does not depend on the global axis a deck is drawn along. The spectrum names the u law:\n"
           "\"von_karman\" or \"kaimal\", the latter EN 1991-1-4 (B.2)'s `n S_u / σ_u² = 6.8 f / (1 + 10.2\n"
           "f)^(5/3)`, `f = n L_u^x / U`, which keeps the integral length scale given and the variance σ_u²;\n"
           "the vertical component w always takes the Busch-Panofsky shape `n S_w / σ_w² = 2.009 f / (1 + 10\n"
           "f^(5/3))`, `f = n L_w^x / U`, normalised to σ_w²: below the von Kármán w spectrum at low f (2.3\n"
           "times at f = 0.05, 1.8 times at 0.1), where a long deck's vertical modes often lie.",
    .members = ksn::py::turbulence_field_members,
    .constructor = ksn::py::constructor<"TurbulenceField(i_u, i_w, length_scales, spectrum, c_y, c_z, grid)",
                                        ksn::py::new_turbulence_field>(),
});

// The definition lists no members, so a station's values are not offered back to Python. The
// object serves as input, for example to `buffeting_force_map` and `buffeting_force_psd`.
KSN_PY_CLASS(BuffetingStation) = ksn::py::class_def<ksn::py::PyBuffetingStation>({
    .name = "BuffetingStation",
    .doc = "One buffeting station (`kestrane.BuffetingStation`): a wind point + aerodynamic coeffs + ref width.",
    .constructor = ksn::py::constructor<"BuffetingStation(point, coeffs, b_ref, rho=1.225)",
                                        ksn::py::new_buffeting_station>(),
});

// No constructor is given, in contrast to the two input classes above, as the object holds a
// result and is not meant to be assembled from Python.
KSN_PY_CLASS(WindSpectralResult) = ksn::py::class_def<ksn::py::PyWindSpectralResult>({
    .name = "WindSpectralResult",
    .doc = "The frequency-domain (spectral buffeting) wind response (`kestrane.WindSpectralResult`).",
    .members = ksn::py::spectral_result_members,
});
