// The Python `MaterialNlResults` class: displacements, reactions, basic forces and section
// states of a converged material-nonlinear solve, with its residual trace.
#include "api/material_nl_results.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>
#include <vector>

#include "api/keywords.hpp"
#include "core/declare.hpp"
#include "core/error.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

// Shared lookup behind `reaction` and `node_disp`. The value lists hold six numbers per node, in
// the order of `node_ids`, so the place of the id in that list gives the place of its block.
double node_value(const PyMaterialNlResults& self, const std::vector<double>& values, std::int64_t node,
                  const std::string& dof) {
  // `k` is the component within a node's block and has to lie in 0 to 5; a larger one would read
  // from the next node.
  const std::size_t k = parse_dof(dof);
  const auto& ids = self.results.node_ids;
  const auto it = std::find(ids.begin(), ids.end(), node);
  if (it == ids.end()) raise_value_error(text::format("unknown node {}", node));
  // For the second node of the list and k = 2 the index is 6·1 + 2 = 8. The access is not
  // bounds-checked, so it relies on `values` holding six entries for each id in `node_ids`.
  return values[6 * static_cast<std::size_t>(it - ids.begin()) + k];
}

double reaction(const PyMaterialNlResults& self, std::int64_t node, std::string dof) {
  return node_value(self, self.results.reactions, node, dof);
}

double node_disp(const PyMaterialNlResults& self, std::int64_t node, std::string dof) {
  return node_value(self, self.results.displacements, node, dof);
}

// Finds a bar's entry in a list of (bar id, data) pairs; a template because the forces and the
// section states carry different data. It returns a reference into the list, which must outlive
// its use.
template <class List>
const auto& fiber_bar_entry(const List& list, std::int64_t bar) {
  const auto it = std::find_if(list.begin(), list.end(), [bar](const auto& e) { return e.first == bar; });
  if (it == list.end()) raise_value_error(text::format("unknown fiber bar {}", bar));
  return it->second;
}

// Returned by value, so the script gets its own copy of the six forces.
std::array<double, 6> bar_basic_force(const PyMaterialNlResults& self, std::int64_t bar) {
  return fiber_bar_entry(self.results.bar_forces, bar);
}

using StationRow = std::tuple<double, std::tuple<double, double, double>, std::tuple<double, double, double>>;

// Flattens each station into plain nested tuples, in the stored order.
std::vector<StationRow> bar_section_states(const PyMaterialNlResults& self, std::int64_t bar) {
  std::vector<StationRow> rows;
  for (const fiber::StationState& s : fiber_bar_entry(self.results.section_states, bar)) {
    // The two inner tuples do not run in the same order: the strain plane gives y before z, the
    // resultants give mz before my.
    rows.emplace_back(s.xi, std::tuple{s.plane.eps0, s.plane.theta_y, s.plane.theta_z},
                      std::tuple{s.resultants.n, s.resultants.mz, s.resultants.my});
  }
  return rows;
}

std::size_t iterations(const PyMaterialNlResults& self) { return self.results.iterations; }
// Holds more values than `iterations` counts, because each substep also records its entry. Two
// substeps of 3 and 4 iterations give 9 values for 7 iterations.
std::vector<double> residual_trace(const PyMaterialNlResults& self) { return self.results.residual_trace; }

constexpr Member members[] = {
    method<"MaterialNlResults.reaction(node, dof)", reaction>(
        "Reaction component `dof` (\"dx\" .. \"rz\") of node `node`: internal end forces minus applied loads, in\n"
        "global axes (the analysis refuses a turned support frame)."),
    method<"MaterialNlResults.node_disp(node, dof)", node_disp>(
        "Displacement component `dof` of node `node`, in global axes."),
    method<"MaterialNlResults.bar_basic_force(bar)", bar_basic_force>(
        "Basic forces [N, T, Mz1, Mz2, My1, My2] of fibre bar `bar`; Mz(xi) = -Mz1·(1 - xi) + Mz2·xi."),
    method<"MaterialNlResults.bar_section_states(bar)", bar_section_states>(
        "Per station of fibre bar `bar`, in ascending xi: (xi, (eps0, theta_y, theta_z), (n, mz_sigma,\n"
        "my_sigma)), the strain plane and the fibre stress resultants."),
    property<"MaterialNlResults.iterations", iterations>("Total Newton iterations over all substeps."),
    property<"MaterialNlResults.residual_trace", residual_trace>(
        "Largest absolute residual at the entry of each substep and after each Newton iteration."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(MaterialNlResults) = ksn::py::class_def<ksn::py::PyMaterialNlResults>({
    .name = "MaterialNlResults",
    .doc = "The converged state of a material-nonlinear solve (read-only): displacements, reactions, the basic\n"
           "forces and section states of the fibre bars, the residual trace and the iteration count.",
    .members = ksn::py::members,
});
