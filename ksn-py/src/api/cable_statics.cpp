// Cable elements of a `Model`, its cable statics (cold or from a warm start) and the deck
// camber fixed point, with the result classes `CableStaticResults` and `CamberResults`.
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "api/cable_static_results.hpp"
#include "api/model_methods.hpp"
#include "api/results.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace model_api {

// Adds cable elements to a model, runs the cable-static and deck-camber solvers on it, and turns
// their records into Python values. Adding a cable changes the model, while the solve functions
// take it const and work on the cables added up to then. Each solve fills omitted options with
// defaults, sends an error through a raise helper with a prefix naming the analysis, and wraps a
// successful record in a payload. The accessors further down only read that payload.
std::int64_t add_cable_element(PyModel& self, std::int64_t n1, std::int64_t n2, double l0, double ea,
                               Omittable<double> w) {
  // The id comes from the model's counter, not from the size of the cable list. With the counter
  // at 7 this cable gets 7 and the next one 8; the counter moves before the push, so an insertion
  // that throws skips an id instead of reusing it.
  const std::int64_t id = self.next_cable_id++;
  // An omitted w is stored as 0.0, so the element does not record whether the caller gave one.
  self.record.cables.push_back(model::CableElement{.id = id, .n1 = n1, .n2 = n2, .l0 = l0, .ea = ea, .w = w.value_or(0.0)});
  return id;
}

namespace {

/// The options of every cable-static solve from Python: the element solver's defaults and
/// the fixed line-search cap.
analysis::CableStaticOptions cable_static_options(std::uint64_t max_iterations, double tol_rel, std::uint64_t substeps) {
  // The two static solves and the inner solve of the camber run all build their options here, so a
  // change to the element defaults or to the cap of 40 reaches all three. Python callers cannot
  // set either of them.
  return analysis::CableStaticOptions{
      .element = {}, .max_iterations = max_iterations, .tol_rel = tol_rel, .substeps = substeps, .max_backtracks = 40};
}

}  // namespace

// Solves without a starting displacement vector, which is what separates it from
// `solve_cable_static_about`.
PyCableStaticResults solve_cable_static(const PyModel& self, Omittable<std::uint64_t> max_iterations,
                                        Omittable<Unchecked> tol_rel, Omittable<std::uint64_t> substeps) {
  // The defaults 60, 1e-10 and 1 are repeated in `solve_cable_static_about` and for the inner
  // solve of `solve_deck_camber`; change them together if the entry points are to keep behaving
  // alike.
  const analysis::CableStaticOptions options =
      cable_static_options(max_iterations.value_or(60), tol_rel.value_or(1e-10), substeps.value_or(1));
  return PyCableStaticResults{
      take_or_raise(analysis::solve_cable_static(self.record, options), "cable-static analysis failed: ")};
}

// Starts from `u0`, laid out as `u_full()` returns it: six values per node in node order, so a
// model of 3 nodes needs 18. Passing the `u_full()` of an earlier result continues from that
// state.
PyCableStaticResults solve_cable_static_about(const PyModel& self, Uncheckeds u0,
                                              Omittable<std::uint64_t> max_iterations, Omittable<double> tol_rel,
                                              Omittable<std::uint64_t> substeps) {
  const analysis::CableStaticOptions options =
      cable_static_options(max_iterations.value_or(60), tol_rel.value_or(1e-10), substeps.value_or(1));
  // The span is a view and not a copy; it stays valid because `u0` is a by-value parameter that
  // lives until this function returns. The separate prefix lets a message tell a warm start from a
  // cold one.
  return PyCableStaticResults{
      take_or_raise(analysis::solve_cable_static(self.record, options, std::span<const double>(u0)),
                    "cable-static (about state) failed: ")};
}

// Two sets of options are at work: the plain ones bound the camber updates, the `inner_` ones go
// to the cable-static solve inside them. The deviation tolerance is relative to `span_scale`, so
// at a scale of 50.0 the default 1e-9 accepts a deviation of 5e-8.
PyCamberResults solve_deck_camber(const PyModel& self, std::vector<CamberTargetArg> targets,
                                  Omittable<std::uint64_t> max_iterations, Omittable<double> tol_dev_rel,
                                  Omittable<std::uint64_t> inner_max_iterations, Omittable<double> inner_tol_rel,
                                  Omittable<std::uint64_t> inner_substeps) {
  std::vector<analysis::CamberTarget> records;
  records.reserve(targets.size());
  // Keeps the caller's order, which the per-target lists `camber` and `deviations` rely on to be
  // matched with the targets. Repeated nodes are passed on as they are.
  for (const auto& [node, z] : targets) records.push_back({.node = node, .z = z});
  const analysis::CamberOptions options{
      .inner = cable_static_options(inner_max_iterations.value_or(60), inner_tol_rel.value_or(1e-10),
                                    inner_substeps.value_or(1)),
      .max_iterations = max_iterations.value_or(30),
      .tol_dev_rel = tol_dev_rel.value_or(1e-9),
  };
  // A `NotConverged` error is treated apart from the others, under the name `deviation_trace`; the
  // static solves use the plain helper, which takes no such argument.
  return PyCamberResults{take_or_raise_with_trace<analysis::SuspensionError::NotConverged>(
      analysis::solve_deck_camber(self.record, records, options), "camber failed: ", "deviation_trace")};
}

}  // namespace model_api

namespace {

using Force = std::tuple<double, double, double>;
using CableForceTuple = std::tuple<std::int64_t, Force, Force, double, double, double, std::string, bool>;

Force force_of(const model::Vec3& v) { return {v.x, v.y, v.z}; }

PyResults static_results(const PyCableStaticResults& self) { return PyResults{self.record.results}; }

// Index 0 relies on the record holding the frame solution as its single case. The vector is
// returned by value, so editing the list in Python leaves the stored state alone.
std::vector<double> static_u_full(const PyCableStaticResults& self) { return self.record.results.cases[0].u_full; }

std::vector<CableForceTuple> cable_forces(const PyCableStaticResults& self) {
  std::vector<CableForceTuple> out;
  out.reserve(self.record.cables.size());
  for (const analysis::CableForceRow& r : self.record.cables) {
    // The order must match both `CableForceTuple` and the doc string of `cable_forces()`. `h`,
    // `t1` and `t2` are all doubles, as are the two forces of one type, so a swap would still
    // compile.
    out.emplace_back(r.cable, force_of(r.f1), force_of(r.f2), r.h, r.t1, r.t2,
                     std::string(elements::cable_regime_name(r.regime)), r.taut_series);
  }
  return out;
}

std::uint64_t static_iterations(const PyCableStaticResults& self) { return self.record.iterations; }

// The equilibrium state is a variant: either a cable-static result with the frame results nested
// inside, or the frame results themselves. If a third alternative were added, `std::get` would
// throw for it. The reference points into `r`, so `r` must outlive its use; `camber_results`
// builds its payload from it at once.
const analysis::Results& camber_frame(const analysis::CamberResults& r) {
  if (const auto* cable = std::get_if<analysis::CableStaticResults>(&r.state)) return cable->results;
  return std::get<analysis::Results>(r.state);
}

PyResults camber_results(const PyCamberResults& self) { return PyResults{camber_frame(self.record)}; }
std::vector<double> camber_camber(const PyCamberResults& self) { return self.record.camber; }
std::vector<double> camber_deviations(const PyCamberResults& self) { return self.record.deviations; }
double camber_max_deviation(const PyCamberResults& self) { return self.record.max_deviation; }
double camber_span_scale(const PyCamberResults& self) { return self.record.span_scale; }
std::uint64_t camber_iterations(const PyCamberResults& self) { return self.record.iterations; }
std::vector<double> camber_deviation_trace(const PyCamberResults& self) { return self.record.deviation_trace; }
std::string camber_state_kind(const PyCamberResults& self) {
  // Every kind other than `Cable` reads as "linear", so a new enumerator needs its own branch
  // here. The word comes from `state_kind`, while `camber_frame` asks the variant, so the two must
  // agree.
  return self.record.state_kind == analysis::CamberStateKind::Cable ? "cable" : "linear";
}

constexpr Member cable_static_members[] = {
    method<"CableStaticResults.results()", static_results>(
        "A new `Results` holding the frame solution as its only case (index 0), flagged non-superposable."),
    method<"CableStaticResults.u_full()", static_u_full>(
        "The converged global displacements, six per node in node order (in global axes at a node whose\n"
        "support frame is turned too): the `u0` of `Model.solve_cable_static_about`."),
    method<"CableStaticResults.cable_forces()", cable_forces>(
        "One `(cable_id, f1, f2, h, t1, t2, regime, taut_series)` per cable element in model order: `f1`, `f2`\n"
        "the global forces of the cable on its anchors at n1 and n2."),
    property<"CableStaticResults.iterations", static_iterations>("Newton iterations over all substeps."),
};

// The list-valued properties copy their vector at each access, so a caller looping over one should
// fetch it once.
constexpr Member camber_members[] = {
    method<"CamberResults.results()", camber_results>(
        "A new `Results` holding the frame results of the dead-load equilibrium at the converged camber."),
    property<"CamberResults.camber", camber_camber>(
        "Fabrication camber per target (vertical offset, positive built high), in targets order."),
    property<"CamberResults.deviations", camber_deviations>("Final deformed z minus target z per target."),
    property<"CamberResults.max_deviation", camber_max_deviation>("Largest absolute final deviation."),
    property<"CamberResults.span_scale", camber_span_scale>(
        "Diagonal of the nodes' bounding box, at least 1.0: the tolerance is `tol_dev_rel` times it."),
    property<"CamberResults.iterations", camber_iterations>("Camber updates performed."),
    property<"CamberResults.deviation_trace", camber_deviation_trace>(
        "Largest absolute deviation after each equilibrium solve (`iterations` + 1 values)."),
    property<"CamberResults.state_kind", camber_state_kind>(
        "\"cable\" when the equilibrium came from the cable statics, \"linear\" from the linear solve."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(CableStaticResults) = ksn::py::class_def<ksn::py::PyCableStaticResults>({
    .name = "CableStaticResults",
    .doc = "Converged cable-static state (`Model.solve_cable_static`): frame results and one force row per\n"
           "cable; read-only.",
    .members = ksn::py::cable_static_members,
});

KSN_PY_CLASS(CamberResults) = ksn::py::class_def<ksn::py::PyCamberResults>({
    .name = "CamberResults",
    .doc = "Converged deck camber (`Model.solve_deck_camber`); read-only.",
    .members = ksn::py::camber_members,
});
