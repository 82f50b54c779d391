// Saved tangent states from Python: the `TangentState` class, its builders on `Model` (a solved
// static case, a converged cable state) and the operations about a cable-aware tangent (the
// displacement influence line and the linearised increment of a live case).
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/cable_static_results.hpp"
#include "api/influence_line.hpp"
#include "api/model_methods.hpp"
#include "api/results.hpp"
#include "api/tangent_state.hpp"
#include "core/declare.hpp"
#include "ksn/analysis/cable_about.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace model_api {

// `case_pos` is a position among the cases, not a case id, and is handed on without a test here.
// `take_or_raise` unwraps the result or raises, with the given text in front of the error so that
// a script sees which operation failed.
PyTangentState tangent_of_case(const PyModel& self, const PyResults& results, std::uint64_t case_pos) {
  return PyTangentState{take_or_raise(analysis::TangentState::of_static_case(self.record, results.record, case_pos),
                                      "tangent snapshot failed: ")};
}

// The catenary options are the defaults, since the Python call has no argument for them.
PyTangentState tangent_of_cable_state(const PyModel& self, const PyCableStaticResults& results) {
  return PyTangentState{take_or_raise(
      analysis::TangentState::of_cable_state(self.record, results.record, elements::CatenaryOptions{}),
      "cable tangent failed: ")};
}

PyInfluenceLine cable_influence_about(const PyModel& self, const PyTangentState& tangent, std::int64_t node,
                                      std::uint64_t comp, std::vector<std::int64_t> load_nodes,
                                      Omittable<std::uint64_t> load_comp) {
  // An omitted `load_comp` becomes component 2. The default is applied here, so it must be kept in
  // step with what the Python signature and its documentation say.
  return influence_line_object(take_or_raise(
      analysis::cable_influence_about(self.record, tangent.record, node, comp, load_nodes, load_comp.value_or(2)),
      "cable influence failed: "));
}

std::vector<double> linearized_increment_about(const PyModel& self, const PyTangentState& tangent,
                                               std::uint64_t case_pos) {
  // A reference to the model's own list: the load is read from the model at the time of the call,
  // not from the tangent, so a case added after the tangent was saved can be used.
  const std::vector<model::LoadCase>& cases = self.record.load_cases;
  // Needed because `cases[case_pos]` below does no bounds check of its own. With 3 cases,
  // positions 0 to 2 pass and 3 is refused; a model without load cases refuses every position.
  if (case_pos >= cases.size()) {
    raise_value_error(text::format("case index {} out of range ({} cases)", case_pos, cases.size()));
  }
  return take_or_raise(analysis::linearized_increment_about(self.record, tangent.record, cases[case_pos]),
                       "linearized increment failed: ");
}

}  // namespace model_api

namespace {

using IdList = std::optional<std::vector<std::int64_t>>;

std::string tangent_source(const PyTangentState& self) { return self.record.source.text(); }
// Only reports the flag: a state that did not converge can still be held and inspected, and the
// refusal is up to the operation that uses it.
bool tangent_converged(const PyTangentState& self) { return self.record.converged; }
bool tangent_regularized(const PyTangentState& self) { return self.record.regularized; }

// None and an empty list say different things: None is a tangent of the whole model, an empty list
// a staged tangent with no active bar. The ids are returned as a copy.
IdList tangent_active_bars(const PyTangentState& self) {
  if (!self.record.staged) return std::nullopt;
  return self.record.staged->active_bars;
}

// Tests the same `staged` record as `tangent_active_bars`, so for a given tangent both properties
// are None or both are lists.
IdList tangent_active_supports(const PyTangentState& self) {
  if (!self.record.staged) return std::nullopt;
  return self.record.staged->active_supports;
}

// Flattens the overrides into tuples, in the order in which the container yields them. Without
// overrides the result is an empty list, never None, also for a whole-model tangent.
std::vector<std::tuple<std::int64_t, std::int64_t>> tangent_section_overrides(const PyTangentState& self) {
  std::vector<std::tuple<std::int64_t, std::int64_t>> out;
  out.reserve(self.record.section_overrides.size());
  for (const auto& [bar, section] : self.record.section_overrides) out.emplace_back(bar, section);
  return out;
}

// Read from the size of the saved operator, so it describes the tangent as it was saved and does
// not follow later changes to the model.
std::uint64_t tangent_n_free(const PyTangentState& self) { return self.record.op.n(); }

constexpr Member tangent_members[] = {
    property<"TangentState.source", tangent_source>(
        "Where the linearisation point came from: \"static_case:{id}\", \"etat:{label}\" or \"cable_state:{id}\"."),
    property<"TangentState.converged", tangent_converged>(
        "Whether the state is a converged equilibrium (consumers refuse it otherwise)."),
    property<"TangentState.regularized", tangent_regularized>(
        "Whether a numerical regularisation was still active in the saved tangent."),
    property<"TangentState.active_bars", tangent_active_bars>(
        "Active bar ids of a staged tangent; None for a whole-model tangent."),
    property<"TangentState.active_supports", tangent_active_supports>(
        "Active support node ids of a staged tangent; None for a whole-model tangent."),
    property<"TangentState.section_overrides", tangent_section_overrides>(
        "The `(bar, section)` rebindings carried by the tangent."),
    property<"TangentState.n_free", tangent_n_free>("Free-DOF count of the saved operator."),
};

}  // namespace

}  // namespace ksn::py

// No constructor is listed: the payload comes from `tangent_of_case` or `tangent_of_cable_state`
// above, and is then passed to `cable_influence_about` or `linearized_increment_about`, which take
// it as const, so one tangent can serve many calls.
KSN_PY_CLASS(TangentState) = ksn::py::class_def<ksn::py::PyTangentState>({
    .name = "TangentState",
    .doc = "A saved linearisation of the structure at one solved state (`Model.tangent_of_case`,\n"
           "`Model.tangent_of_cable_state`); read-only.",
    .members = ksn::py::tangent_members,
});
