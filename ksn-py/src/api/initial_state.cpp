// Initial-state form finding: `Model.solve_initial_state` with the Gauss-Newton driver on a
// copy of the model, and its `FormFindingResults` class.
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "api/cable_static_results.hpp"
#include "api/form_finding_options.hpp"
#include "api/form_finding_results.hpp"
#include "api/keywords.hpp"
#include "api/model_methods.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace model_api {

// Turns the script's tuples into engine types, runs the solver and wraps its result. The model is
// taken as const, so the found lengths and shortenings come back in the result and are not written
// into the caller's model.
PyFormFindingResults solve_initial_state(const PyModel& self, std::vector<FormFindingUnknownEntry> unknowns,
                                         std::vector<FormFindingTargetEntry> targets, std::vector<double> init,
                                         Omittable<std::uint64_t> max_iterations, Omittable<double> tol_dev_rel,
                                         Omittable<bool> least_squares, Omittable<double> inner_tol_rel,
                                         Omittable<double> inner_newton_tol_rel) {
  const std::vector<analysis::FormFindingUnknown> parsed = parse_form_finding_unknowns(unknowns);
  std::vector<analysis::FormFindingTarget> goals;
  goals.reserve(targets.size());
  // Order is kept, because the result reports its deviations by position in this list.
  for (const auto& [node, comp, value] : targets) goals.push_back({.node = node, .comp = comp, .value = value});
  // The inner tolerances default to far smaller values than the outer 1e-9, since deviations are
  // read from the inner equilibrium and can be no more exact than it. The outer one is scaled by
  // the span: a bounding diagonal of 50 allows 5e-8, and one of 0.5 counts as 1 and allows 1e-9.
  const analysis::FormFindingOptions options =
      form_finding_options(max_iterations.value_or(30), tol_dev_rel.value_or(1e-9), least_squares.value_or(false),
                           inner_tol_rel.value_or(1e-12), inner_newton_tol_rel.value_or(1e-13));
  // Failure to converge is singled out by its type because it carries the trace of deviations,
  // which is handed to the script under the name `deviation_trace`. This lets a caller see whether
  // the run was closing in or diverging.
  return PyFormFindingResults{take_or_raise_with_trace<analysis::FormFindingError::NotConverged>(
      analysis::solve_initial_state(self.record, parsed, goals, init, options), "form finding failed: ",
      "deviation_trace")};
}

}  // namespace model_api

namespace {

// The readers that give a list return a copy, so a script may change what it receives without
// touching the stored result. In a loop it pays to read the list once.
std::vector<double> ff_values(const PyFormFindingResults& self) { return self.record.values; }
std::vector<double> ff_deviations(const PyFormFindingResults& self) { return self.record.deviations; }
double ff_max_deviation(const PyFormFindingResults& self) { return self.record.max_deviation; }
double ff_span_scale(const PyFormFindingResults& self) { return self.record.span_scale; }
std::uint64_t ff_iterations(const PyFormFindingResults& self) { return self.record.iterations; }
std::vector<double> ff_deviation_trace(const PyFormFindingResults& self) { return self.record.deviation_trace; }
double ff_sigma_ratio(const PyFormFindingResults& self) { return self.record.sigma_ratio; }
// Copies the whole equilibrium on each call, so the returned object stays valid by itself after
// the form-finding result is gone.
PyCableStaticResults ff_state(const PyFormFindingResults& self) { return PyCableStaticResults{self.record.state}; }

// `state` is a method while the rest are properties, as it builds a new object each time: two
// calls give two separate results.
constexpr Member form_finding_results_members[] = {
    property<"FormFindingResults.values", ff_values>(
        "Converged unknown values in `unknowns` order: a cable's unstrained length, a bar's shortening."),
    property<"FormFindingResults.deviations", ff_deviations>(
        "Final deviation of each target (position plus displacement minus value), `targets` order."),
    property<"FormFindingResults.max_deviation", ff_max_deviation>("Largest absolute deviation."),
    property<"FormFindingResults.span_scale", ff_span_scale>(
        "The larger of 1 and the diagonal of the nodes' bounding box; the tolerance is `tol_dev_rel` times it."),
    property<"FormFindingResults.iterations", ff_iterations>("Gauss-Newton iterations performed."),
    property<"FormFindingResults.deviation_trace", ff_deviation_trace>(
        "Largest absolute deviation after each equilibrium solve (`iterations` + 1 entries)."),
    property<"FormFindingResults.sigma_ratio", ff_sigma_ratio>(
        "Smallest over largest singular value of the last deviation Jacobian."),
    method<"FormFindingResults.state()", ff_state>(
        "A new `CableStaticResults` built from a copy of the converged equilibrium."),
};

}  // namespace

}  // namespace ksn::py

// The table offers no way to construct an instance; results come from `solve_initial_state`.
KSN_PY_CLASS(FormFindingResults) = ksn::py::class_def<ksn::py::PyFormFindingResults>({
    .name = "FormFindingResults",
    .doc = "Converged initial-state form finding (`Model.solve_initial_state`); read-only.",
    .members = ksn::py::form_finding_results_members,
});
