// Fire exposure curves and edge conditions from Python: the `exposure_curve_*` factories and
// the `ExposureCurve` class, the `edge_bc_*` factories and `protection_layer_resistance`.
#include "api/exposure_curve.hpp"

#include <cmath>
#include <expected>
#include <string>
#include <tuple>
#include <vector>

#include "core/declare.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

using fire::ExposureCurve;
using fire::ExposureCurveError;
using Kind = ExposureCurve::Kind;

PyExposureCurve exposure_curve_standard() { return {ExposureCurve::of_kind(Kind::Standard)}; }
PyExposureCurve exposure_curve_external() { return {ExposureCurve::of_kind(Kind::External)}; }
PyExposureCurve exposure_curve_hydrocarbon() { return {ExposureCurve::of_kind(Kind::Hydrocarbon)}; }
PyExposureCurve exposure_curve_modified_hydrocarbon() { return {ExposureCurve::of_kind(Kind::ModifiedHydrocarbon)}; }

std::expected<PyExposureCurve, ExposureCurveError> exposure_curve_constant(Unchecked t_const_c) {
  auto curve = ExposureCurve::constant(t_const_c);
  if (!curve) return std::unexpected(curve.error());
  return PyExposureCurve{std::move(*curve)};
}

std::expected<PyExposureCurve, ExposureCurveError> exposure_curve_table(
    std::vector<std::tuple<Unchecked, Unchecked>> knots, Unchecked alpha_c) {
  std::vector<fire::ExposureKnot> list;
  list.reserve(knots.size());
  for (const auto& [t, temperature] : knots) list.emplace_back(t, temperature);
  auto curve = ExposureCurve::from_table(std::move(list), alpha_c);
  if (!curve) return std::unexpected(curve.error());
  return PyExposureCurve{std::move(*curve)};
}

/// A refused protection layer, with its text.
struct ProtectionError {
  std::string text;
  std::string message() const { return text; }
};

std::expected<double, ProtectionError> protection_layer_resistance(Unchecked thickness, Unchecked conductivity) {
  if (!(std::isfinite(thickness) && thickness >= 0.0)) {
    return std::unexpected(
        ProtectionError{text::format("protection layer thickness must be finite and >= 0, got {}", thickness.value())});
  }
  if (!(std::isfinite(conductivity) && conductivity > 0.0)) {
    return std::unexpected(ProtectionError{
        text::format("protection layer conductivity must be finite and > 0, got {}", conductivity.value())});
  }
  return thickness / conductivity;
}

// A NaN time would read as time 0 (20 °C at the start of every fire curve), so it is refused; an
// infinite one clamps as any other time.
double gas_temperature_c(const PyExposureCurve& self, Real t_min) { return self.curve.gas_temperature(t_min); }
double alpha_conv(const PyExposureCurve& self) { return self.curve.alpha_conv(); }
std::tuple<double, double, double, double> edge_bc(const PyExposureCurve& self, Real t_min, Unchecked emissivity,
                                                   Unchecked resistance) {
  return {self.curve.gas_temperature(t_min), self.curve.alpha_conv(), emissivity, resistance};
}

PyEdgeBc edge_bc_gas(Unchecked t_gas_c, Unchecked alpha_conv, Unchecked emissivity, Omittable<Unchecked> resistance) {
  return {fire::EdgeBc{fire::EdgeBc::Gas{t_gas_c, alpha_conv, emissivity, resistance.value_or(0.0)}}};
}
PyEdgeBc edge_bc_wall(Unchecked t_surface_c, Omittable<Unchecked> resistance) {
  return {fire::EdgeBc{fire::EdgeBc::Wall{t_surface_c, resistance.value_or(0.0)}}};
}
PyEdgeBc edge_bc_adiabatic() { return {fire::EdgeBc{fire::EdgeBc::Adiabatic{}}}; }

constexpr Member curve_members[] = {
    method<"ExposureCurve.gas_temperature_c(t_min)", gas_temperature_c>(
        "Gas temperature (°C) at `t_min` minutes; negative times, `-inf` included, read as 0, and `inf` reads the\n"
        "curve's end (1100 °C for the hydrocarbon curve); a NaN time is refused."),
    method<"ExposureCurve.alpha_conv()", alpha_conv>("Convection coefficient (W/(m²·K))."),
    method<"ExposureCurve.edge_bc(t_min, emissivity, resistance)", edge_bc>(
        "(t_gas_c, alpha_conv, emissivity, resistance) at `t_min`, read as `gas_temperature_c` reads it: the\n"
        "arguments of `edge_bc_gas`;\n"
        "`emissivity` and `resistance` pass through unchecked, as `edge_bc_gas` takes them."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(ExposureCurve) = ksn::py::class_def<ksn::py::PyExposureCurve>({
    .name = "ExposureCurve",
    .doc = "One fire exposure curve of EN 1991-1-2 or of the French tunnel practice, built through the\n"
           "`exposure_curve_*` factories.",
    .members = ksn::py::curve_members,
});

KSN_PY_CLASS(EdgeBc) = ksn::py::class_def<ksn::py::PyEdgeBc>({
    .name = "EdgeBc",
    .doc = "One thermal boundary condition on a section-polygon edge (adiabatic, prescribed wall\n"
           "temperature or gas exposure), one per polygon edge.",
});

KSN_PY_FUNCTION(exposure_curve_standard) =
    ksn::py::function<"exposure_curve_standard()", ksn::py::exposure_curve_standard>(
        "The standard temperature-time curve (ISO 834, EN 1991-1-2 §3.2.1).");
KSN_PY_FUNCTION(exposure_curve_hydrocarbon) =
    ksn::py::function<"exposure_curve_hydrocarbon()", ksn::py::exposure_curve_hydrocarbon>(
        "The hydrocarbon curve (EN 1991-1-2 §3.2.3).");
KSN_PY_FUNCTION(exposure_curve_modified_hydrocarbon) =
    ksn::py::function<"exposure_curve_modified_hydrocarbon()", ksn::py::exposure_curve_modified_hydrocarbon>(
        "The increased hydrocarbon curve of French tunnel practice.");
KSN_PY_FUNCTION(exposure_curve_external) =
    ksn::py::function<"exposure_curve_external()", ksn::py::exposure_curve_external>(
        "The external fire curve (EN 1991-1-2 §3.2.2).");
KSN_PY_FUNCTION(exposure_curve_constant) =
    ksn::py::function<"exposure_curve_constant(t_const_c)", ksn::py::exposure_curve_constant>(
        "A constant gas temperature (°C), finite and above −273.");
KSN_PY_FUNCTION(exposure_curve_table) =
    ksn::py::function<"exposure_curve_table(knots, alpha_c)", ksn::py::exposure_curve_table>(
        "A piecewise linear curve through (time_minutes, temperature_c) knots, constant beyond them, with\n"
        "convection coefficient `alpha_c`.");
KSN_PY_FUNCTION(protection_layer_resistance) =
    ksn::py::function<"protection_layer_resistance(thickness, conductivity)", ksn::py::protection_layer_resistance>(
        "Surface resistance thickness/conductivity (m²·K/W) of a homogeneous protection layer.");
KSN_PY_FUNCTION(edge_bc_adiabatic) =
    ksn::py::function<"edge_bc_adiabatic()", ksn::py::edge_bc_adiabatic>("An edge exchanging no heat.");
KSN_PY_FUNCTION(edge_bc_wall) = ksn::py::function<"edge_bc_wall(t_surface_c, resistance=0.0)", ksn::py::edge_bc_wall>(
    "A prescribed surface temperature behind a protection resistance. The values are checked where a\n"
    "thermal solver takes the edge, which names the edge and the faulty value.");
KSN_PY_FUNCTION(edge_bc_gas) =
    ksn::py::function<"edge_bc_gas(t_gas_c, alpha_conv, emissivity, resistance=0.0)", ksn::py::edge_bc_gas>(
        "Convection and radiation from a gas behind a protection resistance. The values are checked where\n"
        "a thermal solver takes the edge, which names the edge and the faulty value.");
