// The thermal solver from Python: `fire_thermal_step` (one outer step under explicit edge
// conditions) and `fire_thermal_history` with its read-only `ThermalHistory`.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/exposure_curve.hpp"
#include "api/fiber_mesh.hpp"
#include "api/fire_material.hpp"
#include "core/declare.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

/// What a Python `ThermalHistory` holds.
struct PyThermalHistory {
  // Filled once by fire_thermal_history; the accessors below read it through a const reference and
  // return vectors by value, so changing a returned list leaves it as it was.
  fire::ThermalHistory history;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyThermalHistory, ThermalHistory)

namespace ksn::py {

namespace {

using fire::ThermalError;

/// A refusal of the Python layer or a thermal error, with its text.
struct ThermalCallError {
  // Holds the finished message, whether written here or taken from a solver error.
  std::string text;
  // Matches the message() of ThermalError, which fire_thermal_history calls to convert a solver
  // error into this type.
  std::string message() const { return text; }
};

// Builds a solver for this one call, advances the field once and returns it with the number of
// sub-steps. Nothing is kept between calls, so a caller marching in time passes the returned field
// back in as temps.
std::expected<std::tuple<std::vector<double>, std::uint64_t>, ThermalError> fire_thermal_step(
    const PyFiberMesh& mesh, const PyFireMaterial& material, std::vector<PyEdgeBc> edge_bcs, Uncheckeds temps,
    Unchecked dt) {
  std::vector<fire::EdgeBc> bcs;
  bcs.reserve(edge_bcs.size());
  // Unwraps the conditions in the order given, which keeps each one matched to its polygon edge.
  for (const PyEdgeBc& bc : edge_bcs) bcs.push_back(bc.bc);
  // Creation can fail, so the result is tested before step is called through it.
  auto solver = fire::ThermalSolver::make(mesh.mesh, material.record, std::move(bcs));
  if (!solver) return std::unexpected(solver.error());
  // Overwrites temps with the new field. On an error that array is dropped, and the caller gets
  // the error instead of a partly advanced field.
  auto report = solver->step(temps, dt);
  if (!report) return std::unexpected(report.error());
  return std::tuple{std::vector<double>(std::move(temps)), report->substeps};
}

// Joins the two edge lists into one exposure per edge and hands the march to run_thermal_history.
// Errors leave as ThermalCallError because the length mismatch below is refused here, not by the
// solver.
std::expected<PyThermalHistory, ThermalCallError> fire_thermal_history(
    const PyFiberMesh& mesh, const PyFireMaterial& material, std::vector<std::optional<PyExposureCurve>> edge_curves,
    Uncheckeds edge_resistances, Unchecked emissivity, Unchecked initial_temp_c, Unchecked duration_min,
    Omittable<std::uint64_t> max_samples) {
  // Must precede the loop, which indexes both lists by the number of curves: four curves with
  // three resistances would read past the end of the second list.
  if (edge_curves.size() != edge_resistances.size()) {
    return std::unexpected(ThermalCallError{"edge_curves and edge_resistances must have the same length"});
  }
  std::vector<fire::EdgeExposure> edges(edge_curves.size());
  for (std::size_t e = 0; e < edges.size(); ++e) {
    // None leaves the curve unset, which stands for an adiabatic edge; the resistance is still
    // stored so that the lists stay aligned.
    if (edge_curves[e]) edges[e].curve = std::move(edge_curves[e]->curve);
    edges[e].resistance = edge_resistances[e];
  }
  // The numbers are passed on unchecked for the run to judge. The fallback of 64 samples is
  // repeated in the Python signature below, so change both together.
  auto history = fire::run_thermal_history(mesh.mesh, material.record, edges, emissivity, initial_temp_c, duration_min,
                                           max_samples.value_or(64));
  if (!history) return std::unexpected(ThermalCallError{history.error().message()});
  return PyThermalHistory{std::move(*history)};
}

// In seconds, whereas the sample times are in minutes. It is 0.0 when the duration was 0 or below,
// so test it before dividing by it.
double dt(const PyThermalHistory& self) { return self.history.dt; }
std::uint64_t n_steps(const PyThermalHistory& self) { return self.history.n_steps; }
// A sum over the whole march, while fire_thermal_step reports the sub-steps of its single step.
std::uint64_t total_substeps(const PyThermalHistory& self) { return self.history.total_substeps; }
// Valid indices for sample_field run from 0 to one less than this.
std::size_t num_samples(const PyThermalHistory& self) { return self.history.samples.size(); }
// Copies the whole vector on each call, so keep the result when reading it in a loop.
std::vector<double> sample_times_min(const PyThermalHistory& self) { return self.history.sample_times_min; }
std::vector<double> final_temps(const PyThermalHistory& self) { return self.history.final_temps; }
// With five samples, index 4 is the last and 5 is refused before the vector is touched. The index
// is unsigned, so there is no counting back from the end.
std::expected<std::vector<double>, ThermalCallError> sample_field(const PyThermalHistory& self, std::uint64_t i) {
  if (i >= self.history.samples.size()) return std::unexpected(ThermalCallError{text::format("sample {} out of range", i)});
  return self.history.samples[i];
}

// Accessors that build a vector are bound as methods, the scalar ones as properties.
constexpr Member history_members[] = {
    method<"ThermalHistory.sample_times_min()", sample_times_min>("Sample times (minutes), ascending from 0."),
    method<"ThermalHistory.final_temps()", final_temps>("The field after the last step (°C)."),
    method<"ThermalHistory.sample_field(i)", sample_field>("The i-th retained field (°C)."),
    property<"ThermalHistory.dt", dt>("The fixed outer step (s)."),
    property<"ThermalHistory.n_steps", n_steps>("Outer steps marched."),
    property<"ThermalHistory.total_substeps", total_substeps>("Stable sub-steps run over all outer steps."),
    property<"ThermalHistory.num_samples", num_samples>("Retained fields: initial, intermediate and final."),
};

}  // namespace

}  // namespace ksn::py

// Has no constructor entry; an instance comes from fire_thermal_history.
KSN_PY_CLASS(ThermalHistory) = ksn::py::class_def<ksn::py::PyThermalHistory>({
    .name = "ThermalHistory",
    .doc = "Sampled temperature fields of a section marched through a fire (read-only).",
    .members = ksn::py::history_members,
});

// The argument order in this text follows the C++ parameters, and the returned tuple supplies the
// documented pair.
KSN_PY_FUNCTION(fire_thermal_step) =
    ksn::py::function<"fire_thermal_step(mesh, material, edge_bcs, temps, dt)", ksn::py::fire_thermal_step>(
        "One outer step of `dt` seconds on the field `temps` (°C, one per fibre) under one `EdgeBc` per\n"
        "polygon edge: (new_field, substeps).");

KSN_PY_FUNCTION(fire_thermal_history) = ksn::py::function<
    "fire_thermal_history(mesh, material, edge_curves, edge_resistances, emissivity, initial_temp_c, duration_min, "
    "max_samples=64)",
    ksn::py::fire_thermal_history>(
    "Marches a section from a uniform `initial_temp_c` through `duration_min` minutes of fire; each edge is\n"
    "exposed to an `ExposureCurve` behind its resistance, or adiabatic (None). A duration of 0 or below\n"
    "gives the initial field alone (one sample, no step, `dt` 0.0); a NaN or infinite one, once the edges and\n"
    "the initial field pass, raises `ValueError` naming `duration_min`.");
