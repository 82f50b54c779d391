// `Model.solve_nonlinear` and `Model.solve_second_order` with their result classes: the
// options filled with the script's values and the fixed fields, one engine solve, and the
// converged state read back node by node and bar by bar.
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/elastic_only.hpp"
#include "api/keywords.hpp"
#include "api/model_methods.hpp"
#include "api/nonlinear_results.hpp"
#include "api/results.hpp"
#include "core/declare.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace model_api {

// Runs the co-rotational and the second-order solves, then exposes their converged states to
// Python as read-only classes. Each solve fills an options struct from the script's arguments and
// fixed defaults, calls the engine once and stores the result in a payload object. The accessors
// further down read that stored record and do not solve again. Nodal values sit in flat vectors of
// six entries per node, which `node_entry` indexes through the list of node ids, while bar values
// are looked up by bar id. The member tables tie each accessor to its Python name and help text,
// and the class definitions at the end pick up those tables.
PyNonlinearResults solve_nonlinear(const PyModel& self, Omittable<std::uint64_t> max_iterations,
                                   Omittable<Unchecked> tol_rel, Omittable<Unchecked> tol_abs,
                                   Omittable<Unchecked> tol_energy_rel, Omittable<Unchecked> tol_energy_abs,
                                   Omittable<std::uint64_t> substeps, Omittable<std::uint64_t> max_backtracks,
                                   Omittable<bool> allow_unstable, Omittable<bool> allow_snap_through) {
  // Comes first so that a model with fiber declarations is refused before the options are built or
  // the engine starts. The prefix matches the one used for engine failures below.
  refuse_fiber_declarations(self, "nonlinear analysis failed: ");
  // Designated initialisers must follow the order in which the struct declares its fields, so a
  // new option has to be inserted at its declared place. The defaults written here are the ones a
  // script gets, whatever defaults the struct may have.
  const analysis::CorotOptions options{
      .max_iterations = max_iterations.value_or(30),
      .tol_rel = tol_rel.value_or(1e-10),
      .tol_abs = tol_abs.value_or(0.0),
      .tol_energy_rel = tol_energy_rel.value_or(1e-12),
      .tol_energy_abs = tol_energy_abs.value_or(0.0),
      .substeps = substeps.value_or(1),
      .max_backtracks = max_backtracks.value_or(40),
      .allow_unstable = allow_unstable.value_or(false),
      .allow_snap_through = allow_snap_through.value_or(false),
  };
  // A solve that fails raises here, so a `NonlinearResults` object exists only for a solve the
  // engine accepted.
  return PyNonlinearResults{
      take_or_raise(analysis::solve_nonlinear(self.record, options), "nonlinear analysis failed: ")};
}

PySecondOrderResults solve_second_order(const PyModel& self, Omittable<std::uint64_t> case_pos,
                                        Omittable<std::uint64_t> max_iterations, Omittable<double> tol_rel_du,
                                        Omittable<double> tol_rel_res) {
  // The bisection fields are not the script's: they only have to pass the engine's checks.
  const analysis::SecondOrderOptions options{
      .max_iterations = max_iterations.value_or(30),
      .tol_rel_du = tol_rel_du.value_or(1e-12),
      .tol_rel_res = tol_rel_res.value_or(1e-10),
      .lambda_tol_rel = 1e-12,
      .lambda_max = 1e12,
  };
  // `case_pos` is a position in the model's list of load cases, not a load-case id; omitted, it
  // selects the first. One call treats one case.
  return PySecondOrderResults{take_or_raise(analysis::solve_second_order(self.record, case_pos.value_or(0), options),
                                            "second-order analysis failed: ")};
}

}  // namespace model_api

namespace {

/// The six entries of node `node` in a full-layout vector: first match in `node_ids`.
double node_entry(const analysis::CorotResult& r, const std::vector<double>& full, std::int64_t node,
                  const std::string& dof) {
  // The DOF word is parsed before the search, so when both the word and the node are wrong, the
  // error is about the word.
  const std::size_t d = parse_dof(dof);
  for (std::size_t j = 0; j < r.node_ids.size(); ++j) {
    // Each node owns six consecutive entries, in the order of `node_ids`: the node at position 3
    // with d = 2 reads entry 6 * 3 + 2 = 20. Position in that list counts here, not the id, so ids
    // may have gaps.
    if (r.node_ids[j] == node) return full[6 * j + d];
  }
  raise_value_error(text::format("unknown node {}", node));
}

// Shares the lookup with `node_disp`, which relies on `reactions` and `u_full` having the same
// layout. The two differ in nothing but the vector they pass.
double reaction(const PyNonlinearResults& self, std::int64_t node, std::string dof) {
  return node_entry(self.record, self.record.reactions, node, dof);
}

// Reads the full displacement vector, so a node of the list has an entry for each DOF, held or
// free.
double node_disp(const PyNonlinearResults& self, std::int64_t node, std::string dof) {
  return node_entry(self.record, self.record.u_full, node, dof);
}

std::array<double, 12> bar_force_local(const PyNonlinearResults& self, std::int64_t bar) {
  // A plain search by id, linear in the number of bars; a script reading every bar this way costs
  // quadratic time. An id that is not found raises instead of returning zeros.
  for (const analysis::CorotBarForces& f : self.record.bar_forces) {
    if (f.bar == bar) return f.local_force;
  }
  raise_value_error(text::format("unknown bar {}", bar));
}

using BarDeformation = std::tuple<std::int64_t, std::array<double, 7>>;

// Returns the whole list at once, each entry paired with its bar id, so the caller does not depend
// on positions matching. The order is that of the engine's record.
std::vector<BarDeformation> bar_deformations(const PyNonlinearResults& self) {
  std::vector<BarDeformation> out;
  out.reserve(self.record.bar_deformations.size());
  for (const analysis::CorotBarDeformations& d : self.record.bar_deformations) out.emplace_back(d.bar, d.deformation);
  return out;
}

std::uint64_t nonlinear_iterations(const PyNonlinearResults& self) { return self.record.iterations; }

// Returned by value, so a caller gets its own copy and cannot alter the stored trace. Reading the
// property in a loop copies the vector each time.
std::vector<double> residual_trace(const PyNonlinearResults& self) { return self.record.residual_trace; }

std::uint64_t negative_pivots(const PyNonlinearResults& self) { return self.record.negative_pivots; }

bool snapped_through(const PyNonlinearResults& self) { return self.record.snapped_through; }

// `self` is const, so the stored results are copied into the new object and a second call still
// finds them. Changes to one returned object leave the record alone.
PyResults second_order_results(const PySecondOrderResults& self) { return PyResults{self.record.results}; }

// Gives back the engine's pairs unchanged, as a copy.
std::vector<analysis::SecondOrderTracePair> second_order_trace(const PySecondOrderResults& self) {
  return self.record.trace;
}

std::uint64_t second_order_iterations(const PySecondOrderResults& self) { return self.record.iterations; }

// Every entry joins a Python signature to the C++ function that serves it, so renaming a parameter
// on one side calls for the same change in the text. Entries built with `method` are called with
// parentheses in Python, while those built with `property` are read as attributes.
constexpr Member nonlinear_results_members[] = {
    method<"NonlinearResults.reaction(node, dof)", reaction>(
        "Reaction component `dof` (\"dx\" .. \"rz\") of node `node` at the converged state, in global axes (the\n"
        "co-rotational analysis refuses a turned support frame)."),
    method<"NonlinearResults.node_disp(node, dof)", node_disp>(
        "Displacement component `dof` of node `node` in global axes; rotations are total rotation-vector\n"
        "components."),
    method<"NonlinearResults.bar_force_local(bar)", bar_force_local>(
        "The 12 local end forces of bar `bar` in its co-rotated frame (origin then extremity; index 6 is\n"
        "the axial force N, tension positive): the forces and moments the nodes put on the bar's ends, with\n"
        "the linear bar's signs, so that those of the bars at a node, turned into global axes by their\n"
        "frames, sum to the node's load (and reaction at a support). In pure bending every end moment is EI\n"
        "times the bar's turn over its length."),
    method<"NonlinearResults.bar_deformations()", bar_deformations>(
        "`(bar_id, [ubar, s1x, s1y, s1z, s2x, s2y, s2z])` for every bar in model order: the elongation and\n"
        "the end rotation vectors (axis times angle, rad) in the co-rotated frame."),
    property<"NonlinearResults.iterations", nonlinear_iterations>("Newton iterations over all substeps."),
    property<"NonlinearResults.residual_trace", residual_trace>(
        "Residual max-norm at each substep's entry and after every Newton iteration, substeps concatenated."),
    property<"NonlinearResults.negative_pivots", negative_pivots>(
        "Negative pivots of the LDLT factor of the tangent's symmetric part at the converged state: 0 for a\n"
        "stable equilibrium. Under nodal moments (fixed in space, not conservative) it is the count of the\n"
        "symmetric part alone, and a state is refused only when the whole tangent has a negative eigenvalue."),
    property<"NonlinearResults.snapped_through", snapped_through>(
        "True when the load passed a limit point of the equilibrium path between two substeps, so that\n"
        "the state lies past a snap-through (only returned with `allow_snap_through=True`): the structure\n"
        "does not carry the load in the shape it took up to the limit."),
};

// `results` and `trace` are methods, as both build a new object on each call, while the plain
// count is a property.
constexpr Member second_order_results_members[] = {
    method<"SecondOrderResults.results()", second_order_results>(
        "A new `Results` holding the frame solution as its only case (index 0), flagged non-superposable:\n"
        "`combine` and `envelope` refuse it."),
    method<"SecondOrderResults.trace()", second_order_trace>(
        "`(rel_du, rel_res)` of every fixed-point pass, one per tangent factorisation."),
    property<"SecondOrderResults.iterations", second_order_iterations>(
        "Tangent factorisations performed; 0 when the case carries no axial force (the linear solution)."),
};

}  // namespace

}  // namespace ksn::py

// Stands outside the namespaces, hence the fully qualified names. The member table has internal
// linkage, so this definition must stay in the same source file.
KSN_PY_CLASS(NonlinearResults) = ksn::py::class_def<ksn::py::PyNonlinearResults>({
    .name = "NonlinearResults",
    .doc = "Converged state of a co-rotational solve (`Model.solve_nonlinear`); read-only.",
    .members = ksn::py::nonlinear_results_members,
});

// Registered apart from `NonlinearResults` because the two payloads have no accessor in common:
// node and bar values of a second-order solve are reached through its `results()`.
KSN_PY_CLASS(SecondOrderResults) = ksn::py::class_def<ksn::py::PySecondOrderResults>({
    .name = "SecondOrderResults",
    .doc = "Converged state of a second-order (P-Delta) solve (`Model.solve_second_order`); read-only.",
    .members = ksn::py::second_order_results_members,
});
