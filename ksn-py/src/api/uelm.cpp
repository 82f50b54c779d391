// UELM form finding of one planar suspension span: the closed-form stage 1 as a module
// function, `Model.solve_uelm` with the two-stage driver, and its `UelmResults` class.
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "api/cable_static_results.hpp"
#include "api/form_finding_options.hpp"
#include "api/model_methods.hpp"
#include "api/uelm_results.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

// Packs the flat argument list into the one input record that `uelm_stage1` and `solve_uelm` both
// hand to the engine, so the two entry points read the same arguments the same way. The lists
// arrive by value and are moved on, so a caller that moves its own lists in copies no element.
// Nothing is judged here.
analysis::UelmStage1Input uelm_span(double x_left, double z_left, double x_right, double z_right,
                                    std::vector<double> hanger_x, std::vector<double> hanger_load,
                                    std::uint64_t sag_node, double sag, double ea, double w) {
  // The record declares its lists ahead of the end points, unlike the parameter list above.
  // Designators have to follow that declaration order, and naming each field keeps the seven
  // doubles, which could be swapped without a compile error, in their places.
  return analysis::UelmStage1Input{.hanger_x = std::move(hanger_x),
                                   .hanger_load = std::move(hanger_load),
                                   .x_left = x_left,
                                   .z_left = z_left,
                                   .x_right = x_right,
                                   .z_right = z_right,
                                   .sag_node = sag_node,
                                   .sag = sag,
                                   .ea = ea,
                                   .w = w};
}

using Stage1Tuple = std::tuple<double, std::vector<double>, std::vector<double>>;

// Needs no model: the span record and the catenary limits are all the solve takes. A solve that
// fails leaves through `take_or_raise` with the prefix below, so the tuple is built from a
// successful result only.
Stage1Tuple uelm_stage1(double x_left, double z_left, double x_right, double z_right, std::vector<double> hanger_x,
                        std::vector<double> hanger_load, std::uint64_t sag_node, double sag, Unchecked ea, Unchecked w) {
  // Limits of the catenary solve behind the unstrained lengths, fixed because the Python signature
  // has no argument for them. The Brent tolerance is ten times tighter than `tol_rel`, 1e-13
  // against 1e-12, the same two values `solve_uelm` falls back on for its inner tolerances.
  const analysis::CableSolverOptions catenary{
      .max_iterations = 100, .tol_rel = 1e-12, .brent_max_iterations = 200, .brent_tol_rel = 1e-13};
  analysis::UelmStage1Result stage = model_api::take_or_raise(
      analysis::uelm_stage1_solve(uelm_span(x_left, z_left, x_right, z_right, std::move(hanger_x),
                                            std::move(hanger_load), sag_node, sag, ea, w),
                                  catenary),
      "UELM stage 1 failed: ");
  // `stage` ends with this call, so its two vectors are moved out, not copied. Python callers
  // unpack the tuple by position, so its order is part of the interface.
  return {stage.h, std::move(stage.node_z), std::move(stage.segment_l0)};
}

}  // namespace

namespace model_api {

// Gathers options, layout and span, runs the two-stage driver against the model's record and wraps
// the converged result. The model comes in by const reference; the lengths found are handed back
// in the `PyUelmResults`.
PyUelmResults solve_uelm(const PyModel& self, double x_left, double z_left, double x_right, double z_right,
                         std::vector<double> hanger_x, std::vector<double> hanger_load, std::uint64_t sag_node,
                         double sag, Unchecked ea, Unchecked w, std::vector<std::int64_t> segment_cables,
                         std::vector<std::int64_t> cable_nodes, Omittable<std::uint64_t> max_passes,
                         Omittable<double> tol_dev_rel, Omittable<double> inner_tol_rel,
                         Omittable<double> inner_newton_tol_rel) {
  // Each omitted argument gets its own default, independently of the others: a call giving only
  // `max_passes=5` runs with 5, 1e-9, 1e-12 and 1e-13. The literal `false` is a setting that the
  // Python signature does not offer.
  const analysis::FormFindingOptions options =
      form_finding_options(max_passes.value_or(30), tol_dev_rel.value_or(1e-9), false, inner_tol_rel.value_or(1e-12),
                           inner_newton_tol_rel.value_or(1e-13));
  // A span with n hangers has n + 1 segments but n cable nodes, so three hangers go with four
  // entries in `segment_cables` and three in `cable_nodes`.
  const analysis::UelmLayout layout{.segment_cables = std::move(segment_cables), .cable_nodes = std::move(cable_nodes)};
  // `NotConverged` is singled out so that its trace travels with the exception under the name
  // `deviation_trace`, the name the results class uses too: the course of the passes can be read
  // after a failure as after a success.
  return PyUelmResults{take_or_raise_with_trace<analysis::FormFindingError::NotConverged>(
      analysis::solve_uelm(self.record,
                           uelm_span(x_left, z_left, x_right, z_right, std::move(hanger_x), std::move(hanger_load),
                                     sag_node, sag, ea, w),
                           layout, options),
      "UELM form finding failed: ", "deviation_trace")};
}

}  // namespace model_api

namespace {

// This getter and those below return by value, so a list read from Python is a copy and editing it
// leaves the record as it was.
double uelm_h(const PyUelmResults& self) { return self.record.h; }
std::vector<double> uelm_segment_l0(const PyUelmResults& self) { return self.record.segment_l0; }
std::vector<double> uelm_target_z(const PyUelmResults& self) { return self.record.target_z; }
// Longer than `target_z` by one entry: with three cable nodes, entries 0 to 2 pair with the three
// target elevations and entry 3 is the sag node's x deviation. A loop over both lists must stop at
// the shorter one.
std::vector<double> uelm_deviations(const PyUelmResults& self) { return self.record.deviations; }
double uelm_max_deviation(const PyUelmResults& self) { return self.record.max_deviation; }
// Turns the relative tolerance into a length. Nodes spanning a box of 300 by 400 give a scale of
// 500, so a `tol_dev_rel` of 1e-9 allows a deviation of 5e-7; a box with a diagonal below 1 is
// held at 1 and allows 1e-9.
double uelm_span_scale(const PyUelmResults& self) { return self.record.span_scale; }
std::uint64_t uelm_passes(const PyUelmResults& self) { return self.record.passes; }
std::vector<double> uelm_deviation_trace(const PyUelmResults& self) { return self.record.deviation_trace; }
// Bound as a method while the other getters are properties, since each call builds another object.
PyCableStaticResults uelm_state(const PyUelmResults& self) { return PyCableStaticResults{self.record.state}; }

constexpr Member uelm_results_members[] = {
    property<"UelmResults.h", uelm_h>(
        "Horizontal tension of the converged equilibrium, in its first segment (every segment carries it\n"
        "when the hangers pull vertically)."),
    property<"UelmResults.segment_l0", uelm_segment_l0>(
        "Converged unstrained lengths of the n + 1 segments, left to right."),
    property<"UelmResults.target_z", uelm_target_z>(
        "The fixed target profile: the pass-1 funicular elevations, in `cable_nodes` order."),
    property<"UelmResults.deviations", uelm_deviations>(
        "Final z deviation of each cable node, then the x deviation of the sag node (n + 1 entries)."),
    property<"UelmResults.max_deviation", uelm_max_deviation>("Largest absolute deviation."),
    property<"UelmResults.span_scale", uelm_span_scale>(
        "The larger of 1 and the diagonal of the nodes' bounding box; the tolerance is `tol_dev_rel` times it."),
    property<"UelmResults.passes", uelm_passes>(
        "Stage-2 Gauss-Newton iterations performed (0 when the stage-1 lengths already met the tolerance)."),
    property<"UelmResults.deviation_trace", uelm_deviation_trace>(
        "Largest absolute deviation after each equilibrium solve (`passes` + 1 entries)."),
    method<"UelmResults.state()", uelm_state>(
        "A new `CableStaticResults` built from a copy of the converged equilibrium."),
};

}  // namespace

}  // namespace ksn::py

// The names in the signature string pair with the C++ parameters by position, so a parameter moved
// in one must be moved in the other.
KSN_PY_FUNCTION(uelm_stage1) = ksn::py::function<
    "uelm_stage1(x_left, z_left, x_right, z_right, hanger_x, hanger_load, sag_node, sag, ea, w)",
    ksn::py::uelm_stage1>(
    "UELM stage 1 alone, in closed form and without a model: the horizontal force from the sag at hanger\n"
    "`sag_node`, the funicular elevations of the hangers and the elastic-catenary unstrained length of each\n"
    "segment at that force (exact for weightless cables, `w` = 0). Returns `(h, node_z, segment_l0)`.");

// No constructor is listed, so the class offers Python no way to build one itself: instances come
// from `Model.solve_uelm`.
KSN_PY_CLASS(UelmResults) = ksn::py::class_def<ksn::py::PyUelmResults>({
    .name = "UelmResults",
    .doc = "Converged UELM form finding of one suspension span (`Model.solve_uelm`); read-only.",
    .members = ksn::py::uelm_results_members,
});
