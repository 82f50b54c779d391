// `Model.arc_length_trace` and `Model.ruin_load` with their result classes: the options
// filled with the script's values and the fixed co-rotational fields, one engine run, and the
// path or bracket read back point by point and node by node.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "api/arc_trace.hpp"
#include "api/elastic_only.hpp"
#include "api/keywords.hpp"
#include "api/model_methods.hpp"
#include "core/declare.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace model_api {

// The fallback for each omitted option is set in this function and handed to the engine
// explicitly. Limits differ from those of `ruin_load`: 20 iterations here against 30 there.
PyArcTrace arc_length_trace(const PyModel& self, Unchecked arc_length, Omittable<std::uint64_t> max_steps,
                            Omittable<std::uint64_t> max_iterations, Omittable<double> tol_rel,
                            Omittable<double> tol_abs, Omittable<std::uint64_t> max_cuts,
                            Omittable<std::uint64_t> desired_iterations, Omittable<Unchecked> stop_lambda,
                            Omittable<double> stop_disp_inf) {
  // Models with fibre declarations are turned away before any option is read, under the same
  // prefix as the engine's own errors.
  refuse_fiber_declarations(self, "arc-length trace failed: ");
  // Infinity serves as the bound for an omitted stop, since no finite load factor or displacement
  // can reach it.
  constexpr double no_stop = std::numeric_limits<double>::infinity();
  // Designated initialisers must follow the declaration order of the struct's fields. With the
  // default of 8 cuts the trace gives up once the arc falls below `arc_length` / 256, so an arc
  // length of 1.0 may shrink to about 0.0039.
  const analysis::ArcLengthOptions options{
      .arc_length = arc_length,
      .max_steps = max_steps.value_or(100),
      .max_iterations = max_iterations.value_or(20),
      .tol_rel = tol_rel.value_or(1e-10),
      .tol_abs = tol_abs.value_or(0.0),
      .max_cuts = max_cuts.value_or(8),
      .desired_iterations = desired_iterations.value_or(0),
      .stop_lambda = stop_lambda.value_or(no_stop),
      .stop_disp_inf = stop_disp_inf.value_or(no_stop),
  };
  // A failed run raises here, so an `ArcTrace` instance always holds a finished trace.
  return PyArcTrace{take_or_raise(analysis::arc_length_trace(self.record, options), "arc-length trace failed: ")};
}

// The script's options are split over two levels: the iteration controls go into the nested
// `corot` options of each probe, the multiplier search settings into the outer ones.
// `max_iterations` therefore limits the solver inside a probe and not the number of probes.
PyRuinLoad ruin_load(const PyModel& self, Omittable<double> lambda_init, Omittable<double> growth,
                     Omittable<double> lambda_max, Omittable<double> lambda_tol_rel, Omittable<std::uint64_t> substeps,
                     Omittable<std::uint64_t> max_iterations, Omittable<double> tol_rel,
                     Omittable<std::uint64_t> max_backtracks, Omittable<double> tol_abs) {
  refuse_fiber_declarations(self, "ruin-load failed: ");
  // The energy tolerance is not the script's: each probe is judged on its residual.
  const analysis::RuinLoadOptions options{
      .corot = {.max_iterations = max_iterations.value_or(30),
                .tol_rel = tol_rel.value_or(1e-10),
                .tol_abs = tol_abs.value_or(0.0),
                .tol_energy_rel = 1e-12,
                .tol_energy_abs = 0.0,
                .substeps = substeps.value_or(4),
                .max_backtracks = max_backtracks.value_or(40)},
      .lambda_init = lambda_init.value_or(1.0),
      .growth = growth.value_or(2.0),
      .lambda_max = lambda_max.value_or(1e12),
      .lambda_tol_rel = lambda_tol_rel.value_or(1e-6),
  };
  // Success yields a bracket and not a single load: the two multipliers and the state at the lower
  // one come from the same record.
  return PyRuinLoad{take_or_raise(analysis::ruin_load(self.record, options), "ruin-load failed: ")};
}

}  // namespace model_api

namespace {

/// Position of `node` in `node_ids` (first match), if any.
std::optional<std::size_t> node_position(const std::vector<model::Id>& node_ids, std::int64_t node) {
  // The scan is linear, so reading every node of a large model one by one costs time quadratic in
  // the node count. The position found, not the node id, is what indexes the displacement vectors.
  for (std::size_t j = 0; j < node_ids.size(); ++j) {
    if (node_ids[j] == node) return j;
  }
  return std::nullopt;
}

// One entry is written per path point, so this list, `trace_lambdas` and the point index of
// `trace_node_disp` share the same numbering.
std::vector<std::uint64_t> trace_n_neg(const PyArcTrace& self) {
  std::vector<std::uint64_t> out;
  out.reserve(self.record.points.size());
  for (const analysis::ArcPoint& p : self.record.points) out.push_back(p.n_neg);
  return out;
}

// Read together with `crossings`: if `n_neg` runs 0, 0, 1, the crossing index is 2 and the
// critical load factor lies between entries 1 and 2 of this list.
std::vector<double> trace_lambdas(const PyArcTrace& self) {
  std::vector<double> out;
  out.reserve(self.record.points.size());
  for (const analysis::ArcPoint& p : self.record.points) out.push_back(p.lambda);
  return out;
}

// The vector is returned by value, so a change made by the script cannot reach the stored trace.
std::vector<std::uint64_t> trace_crossings(const PyArcTrace& self) { return self.record.crossings; }

// The component name is parsed first, so a bad name is reported before the node or point is looked
// at. Each point stores six values per node: the node at position 2 with d = 1 is read at 6 · 2 +
// 1 = 13.
double trace_node_disp(const PyArcTrace& self, std::uint64_t point, std::int64_t node, std::string dof) {
  const std::size_t d = parse_dof(dof);
  // This bound check guards the unchecked `points[point]` below; `point` is unsigned, so an upper
  // limit is enough.
  if (point < self.record.points.size()) {
    if (const auto j = node_position(self.record.node_ids, node)) return self.record.points[point].u_full[6 * *j + d];
  }
  // An unknown node and a point past the end both arrive here, which is why the message gives both
  // values.
  raise_value_error(text::format("unknown node {} or point {}", node, point));
}

std::uint64_t trace_total_iterations(const PyArcTrace& self) { return self.record.total_iterations; }

std::uint64_t trace_total_cuts(const PyArcTrace& self) { return self.record.total_cuts; }

std::string trace_end_reason(const PyArcTrace& self) {
  // There is no default label, so a compiler can warn when an enumerator is added without a case.
  // `MaxSteps` leaves the switch for the final return, which also gives the function a value on
  // every path.
  switch (self.record.end) {
    case analysis::ArcEnd::StopLambda: return "stop_lambda";
    case analysis::ArcEnd::StopDisplacement: return "stop_disp_inf";
    case analysis::ArcEnd::NoProgress: return "no_progress";
    case analysis::ArcEnd::RotationLimit: return "rotation_limit";
    case analysis::ArcEnd::MaxSteps: break;
  }
  return "max_steps";
}

// The unloaded start counts as a point, so valid point indices run from 0 to this length minus 1.
std::size_t trace_length(const PyArcTrace& self) { return self.record.points.size(); }

// Unlike the trace, the record keeps the displacements of one state, so no point index is needed.
// The layout is the same six values per node.
double ruin_node_disp(const PyRuinLoad& self, std::int64_t node, std::string dof) {
  const std::size_t d = parse_dof(dof);
  if (const auto j = node_position(self.record.node_ids, node)) return self.record.u_full[6 * *j + d];
  raise_value_error(text::format("unknown node {}", node));
}

std::string ruin_oracle(const PyRuinLoad& self) { return self.record.oracle.tag(); }

std::uint64_t ruin_probes(const PyRuinLoad& self) { return self.record.probes; }

// A value of 0.0 means that no probe was certified stable, not that a solve at zero load was the
// answer.
double ruin_lambda_lower(const PyRuinLoad& self) { return self.record.lambda_lower; }

double ruin_lambda_upper(const PyRuinLoad& self) { return self.record.lambda_upper; }

// Entries declared as `property` are read without parentheses, while `method` entries are called.
// Moving one from one kind to the other breaks existing scripts.
constexpr Member arc_trace_members[] = {
    method<"ArcTrace.n_neg()", trace_n_neg>(
        "Negative pivots of the converged tangent at every path point, in path order."),
    method<"ArcTrace.lambdas()", trace_lambdas>("The load factor of every path point (0.0 at the unloaded start)."),
    method<"ArcTrace.crossings()", trace_crossings>(
        "The indices i where `n_neg` changed between points i - 1 and i: a critical point lies between them."),
    method<"ArcTrace.node_disp(point, node, dof)", trace_node_disp>(
        "Displacement component `dof` (\"dx\" .. \"rz\") of node `node` at path point `point`, in global axes\n"
        "(the co-rotational analysis refuses a turned support frame)."),
    property<"ArcTrace.total_iterations", trace_total_iterations>("Corrector iterations over the whole trace."),
    property<"ArcTrace.total_cuts", trace_total_cuts>("Step cuts over the whole trace."),
    property<"ArcTrace.end_reason", trace_end_reason>(
        "Why the trace ended: \"max_steps\", \"stop_lambda\", \"stop_disp_inf\", \"no_progress\" when the\n"
        "arc had shrunk below `arc_length` / 2**`max_cuts` (the steps keep failing: the path is not advancing),\n"
        "or \"rotation_limit\" when a node came within 0.25 rad of the element's rotation chart limit (pi - 0.04)\n"
        "and the next step would pass it (refine the mesh to go further)."),
};

constexpr Member ruin_load_members[] = {
    method<"RuinLoad.node_disp(node, dof)", ruin_node_disp>(
        "Displacement component `dof` of node `node` at the certified `lambda_lower` state, in global axes (the\n"
        "co-rotational analysis refuses a turned support frame)."),
    property<"RuinLoad.oracle", ruin_oracle>(
        "The evidence at the upper bracket: \"tangent_indefinite(lambda=…, n_neg=…)\",\n"
        "\"singular_tangent(lambda=…)\" or \"diverged(lambda=…, iters=…, residual=…)\"."),
    property<"RuinLoad.probes", ruin_probes>("Probe solves performed, growth and bisection together."),
    property<"RuinLoad.lambda_lower", ruin_lambda_lower>(
        "Largest certified-stable multiplier (0.0 when the first probe already failed)."),
    property<"RuinLoad.lambda_upper", ruin_lambda_upper>("Smallest multiplier with failure evidence."),
};

}  // namespace

}  // namespace ksn::py

// The length slot is what makes `len(trace)` work, and it reads the same point list that the
// members index.
KSN_PY_CLASS(ArcTrace) = ksn::py::class_def<ksn::py::PyArcTrace>({
    .name = "ArcTrace",
    .doc = "Equilibrium path traced by arc length (`Model.arc_length_trace`); read-only. `len(trace)` is\n"
           "the number of points, the unloaded start included.",
    .members = ksn::py::arc_trace_members,
    .len = ksn::py::length_slot<ksn::py::trace_length>(),
});

KSN_PY_CLASS(RuinLoad) = ksn::py::class_def<ksn::py::PyRuinLoad>({
    .name = "RuinLoad",
    .doc = "Certified bracket [lambda_lower, lambda_upper] of the first limit or failure multiplier\n"
           "(`Model.ruin_load`); read-only.",
    .members = ksn::py::ruin_load_members,
});
