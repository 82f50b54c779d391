// Reglage (tension and load adjustment): `Model.solve_reglage` on the linear or cable path,
// and its `ReglageResults` class.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/cable_static_results.hpp"
#include "api/form_finding_options.hpp"
#include "api/keywords.hpp"
#include "api/model_methods.hpp"
#include "api/reglage_results.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace model_api {

PyReglageResults solve_reglage(const PyModel& self, std::vector<ReglageUnknownEntry> unknowns,
                               std::vector<ReglageTargetEntry> targets, Omittable<std::string> objective,
                               Omittable<std::uint64_t> max_outer, Omittable<double> tol_drift_rel,
                               Omittable<double> tol_feas_rel, Omittable<double> inner_tol_rel,
                               Omittable<double> inner_newton_tol_rel) {
  const ReglageRequest request = parse_reglage_request(unknowns, targets, objective.value_or("l2"));
  const analysis::ReglageOptions options{
      .cable_static = inner_cable_options(inner_tol_rel.value_or(1e-10), inner_newton_tol_rel.value_or(1e-12)),
      .max_outer = max_outer.value_or(30),
      .tol_drift_rel = tol_drift_rel.value_or(1e-10),
      .tol_feas_rel = tol_feas_rel.value_or(1e-9),
      .svd_rank_tol = 1e-10,
  };
  return PyReglageResults{take_or_raise_with_trace<analysis::ReglageError::NotConverged>(
      analysis::solve_reglage(self.record, request.unknowns, request.targets, request.objective, options),
      "reglage failed: ", "violation_trace")};
}

}  // namespace model_api

namespace {

std::vector<double> rg_factors(const PyReglageResults& self) { return self.record.factors; }
std::vector<double> rg_observables(const PyReglageResults& self) { return self.record.observables; }
double rg_objective(const PyReglageResults& self) { return self.record.objective; }
std::uint64_t rg_iterations(const PyReglageResults& self) { return self.record.iterations; }
double rg_max_violation(const PyReglageResults& self) { return self.record.max_violation; }
std::vector<double> rg_violation_trace(const PyReglageResults& self) { return self.record.violation_trace; }
std::vector<double> rg_target_multipliers(const PyReglageResults& self) { return self.record.target_multipliers; }
std::vector<double> rg_bound_multipliers(const PyReglageResults& self) { return self.record.bound_multipliers; }

// Only the cable path re-analyses through cable statics; the linear path has no such state.
std::optional<PyCableStaticResults> rg_state(const PyReglageResults& self) {
  if (!self.record.state) return std::nullopt;
  return PyCableStaticResults{*self.record.state};
}

std::tuple<double, double, double, double> rg_kkt(const PyReglageResults& self) {
  const analysis::KktResiduals& k = self.record.kkt;
  return {k.stationarity, k.primal, k.dual, k.complementarity};
}

constexpr Member reglage_results_members[] = {
    property<"ReglageResults.factors", rg_factors>(
        "Converged factors in `unknowns` order: case amplitudes, cable unstrained-length changes."),
    property<"ReglageResults.observables", rg_observables>(
        "Final observables measured on the re-analysed state, `targets` order; a \"cable_tension\" target's is the\n"
        "cable's horizontal tension H, not its chord tension."),
    property<"ReglageResults.objective", rg_objective>("The chosen norm of the weighted factors."),
    property<"ReglageResults.iterations", rg_iterations>(
        "Outer passes performed, each one optimisation and one re-analysis."),
    property<"ReglageResults.max_violation", rg_max_violation>(
        "Final largest scaled violation: a target's distance to its goal over the largest magnitude of the same\n"
        "kind of quantity in the re-analysed structure (with cables, over no less than its rounding over\n"
        "`tol_feas_rel`: see `Model.solve_reglage`)."),
    property<"ReglageResults.violation_trace", rg_violation_trace>(
        "Largest scaled violation after each re-analysis, one entry per outer pass."),
    property<"ReglageResults.target_multipliers", rg_target_multipliers>(
        "Per target: the equality multiplier, or the upper-side minus the lower-side multiplier of a range."),
    property<"ReglageResults.bound_multipliers", rg_bound_multipliers>(
        "Per unknown: the net bound multiplier, positive when the upper bound is active."),
    property<"ReglageResults.kkt", rg_kkt>(
        "`(stationarity, primal, dual, complementarity)` residuals of the last optimisation."),
    method<"ReglageResults.state()", rg_state>(
        "A new `CableStaticResults` built from a copy of the final cable-path equilibrium; `None` on the linear\n"
        "path. Its cable rows keep the adjusted unstrained lengths, at which `Model.tangent_of_cable_state`\n"
        "linearises it."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(ReglageResults) = ksn::py::class_def<ksn::py::PyReglageResults>({
    .name = "ReglageResults",
    .doc = "Converged reglage (`Model.solve_reglage`); read-only.",
    .members = ksn::py::reglage_results_members,
});
