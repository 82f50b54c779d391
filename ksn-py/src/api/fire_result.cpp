// The Python `FireResult` class: the converged frame state of a fire analysis, queried like
// static results, and the states of its heated bars.
#include <algorithm>
#include <cstdint>
#include <string>

#include "api/fire_solve.hpp"
#include "api/keywords.hpp"
#include "api/results.hpp"
#include "core/declare.hpp"
#include "core/error.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

// Turns an empty lookup into a ValueError that names the node. The dereference after it relies on
// `raise_value_error` not returning.
double node_value(std::optional<double> value, std::int64_t node) {
  if (!value) raise_value_error(text::format("no result for node {}", node));
  return *value;
}

// The component name is parsed before the node is looked up. The 0 is the case index: a fire
// result has a single load case, so the caller is not asked for one.
double reaction(const PyFireResult& self, std::int64_t node, std::string dof) {
  const std::size_t d = parse_dof(dof);
  return node_value(self.results.reaction(0, node, d), node);
}

double node_disp(const PyFireResult& self, std::int64_t node, std::string dof) {
  const std::size_t d = parse_dof(dof);
  return node_value(self.results.node_disp(0, node, d), node);
}

// Left out, `xi` is 0.5, the middle of the bar; on a bar of length 4 that is 2 from its start.
double bar_force_at(const PyFireResult& self, std::int64_t bar, std::string comp, Omittable<double> xi) {
  const auto k = static_cast<analysis::ForceComponent>(parse_force_component(comp));
  // The lookup below reads case 0, so a result without cases has to be refused first.
  if (self.results.cases.empty()) raise_value_error("fire result has no case");
  return find_bar_forces(self.results, bar, 0).force_at(k, station_on_bar(xi.value_or(0.5)));
}

// Searches by the bar's own number, not by position in the list. The state is returned as a copy,
// so it does not depend on this result staying alive.
PyFireBarState bar_state(const PyFireResult& self, std::int64_t bar) {
  const auto it = std::find_if(self.bar_states.begin(), self.bar_states.end(),
                               [bar](const fire::FireBarState& s) { return s.bar == bar; });
  if (it == self.bar_states.end()) raise_value_error(text::format("no fire bar {} in results", bar));
  return PyFireBarState{*it};
}

// Counts the heated bars, not the bars of the frame: a frame of ten bars with two heated gives 2.
// The numbers `bar_state` accepts therefore need not run from 0 to this count.
std::size_t num_bars(const PyFireResult& self) { return self.bar_states.size(); }
std::uint64_t iterations(const PyFireResult& self) { return self.iterations; }

// The last two entries are properties, read in Python without parentheses, while the others are
// called.
constexpr Member members[] = {
    method<"FireResult.reaction(node, dof)", reaction>(
        "Reaction component `dof` (\"dx\" .. \"rz\") of node `node` at the converged state, in global axes as\n"
        "`Results.reaction` reads it, also at a node whose support frame is turned (`rot_alpha`)."),
    method<"FireResult.node_disp(node, dof)", node_disp>(
        "Displacement component `dof` of node `node` at the converged state, in global axes as\n"
        "`Results.node_disp` reads it, also at a node whose support frame is turned (`rot_alpha`)."),
    method<"FireResult.bar_force_at(bar, comp, xi=0.5)", bar_force_at>(
        "Internal force `comp` (\"N\", \"Ty\", \"Tz\", \"Mx\", \"My\", \"Mz\") of bar `bar` at relative abscissa `xi`."),
    method<"FireResult.bar_state(bar)", bar_state>("The converged state of fire bar `bar` (a `FireBarState`)."),
    property<"FireResult.num_bars", num_bars>("Number of fire-bar states."),
    property<"FireResult.iterations", iterations>(
        "Global iterations run (a tangent run that lost its stiffness and the secant run after it\n"
        "count together)."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(FireResult) = ksn::py::class_def<ksn::py::PyFireResult>({
    .name = "FireResult",
    .doc = "The converged state of a fire analysis (read-only): the frame solution of the single load case\n"
           "and one `FireBarState` per heated bar.",
    .members = ksn::py::members,
});
