// `Model` stability methods: linear buckling about one reference case or a constant-plus-
// variable pair, the FLAMBEMENT multiplier by bisection, and lateral-torsional buckling of a
// member; the engine's refusals reach the script behind each method's prefix.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/buckling_results.hpp"
#include "api/model_methods.hpp"
#include "ksn/analysis/on_state.hpp"
#include "core/error.hpp"
#include "ksn/analysis/buckling.hpp"
#include "ksn/analysis/ltb.hpp"
#include "ksn/analysis/second_order.hpp"

namespace ksn::py::model_api {

namespace {

// Common end of the three methods that return modes. The expected is taken by value so each mode
// can be moved, not copied, into its Python wrapper. On failure raise_value_error has to leave the
// function by throwing, since the lines after it dereference modes.
std::vector<PyBucklingMode> wrapped(std::expected<std::vector<analysis::BucklingMode>, analysis::AnalysisError> modes) {
  // The mode methods raise the engine's text with no prefix of their own.
  if (!modes) raise_value_error(modes.error().message());
  std::vector<PyBucklingMode> out;
  out.reserve(modes->size());
  for (analysis::BucklingMode& m : *modes) out.push_back(PyBucklingMode{std::move(m)});
  return out;
}

}  // namespace

// Unlike buckling_modes, a failure here is raised behind a prefix. An omitted ref_case is sent to
// the engine as 0.
std::vector<double> buckling_loads(const PyModel& self, Omittable<std::uint64_t> ref_case) {
  return take_or_raise(analysis::buckling_loads(self.record, ref_case.value_or(0)), "buckling analysis failed: ");
}

// The empty second argument means there is no constant case, so ref_case lands in the variable
// slot of the same engine function that buckling_modes_two_state calls. Passing 0 there instead of
// nullopt would name a constant case.
std::vector<PyBucklingMode> buckling_modes(const PyModel& self, Omittable<std::uint64_t> ref_case) {
  return wrapped(analysis::buckling_modes(self.record, std::nullopt, ref_case.value_or(0)));
}

std::vector<PyBucklingMode> buckling_modes_two_state(const PyModel& self, std::uint64_t cte_case,
                                                     std::uint64_t var_case) {
  return wrapped(analysis::buckling_modes(self.record, cte_case, var_case));
}

double buckling_lambda_bisection(const PyModel& self, Omittable<std::uint64_t> var_case,
                                 std::optional<std::uint64_t> cte_case, Omittable<double> lambda_tol_rel,
                                 Omittable<double> lambda_max) {
  // Only the two lambda settings can be changed by the script; the iteration limit and the two
  // inner tolerances are fixed here. Designated initializers must keep the declaration order of
  // SecondOrderOptions.
  const analysis::SecondOrderOptions options{
      .max_iterations = 30,
      .tol_rel_du = 1e-12,
      .tol_rel_res = 1e-10,
      .lambda_tol_rel = lambda_tol_rel.value_or(1e-12),
      .lambda_max = lambda_max.value_or(1e12),
  };
  // An absent constant case has to stay distinct from case 0: cte_case = 0 gives an engaged
  // optional holding 0, while no cte_case leaves cte empty. A value_or(0) here would merge the
  // two.
  std::optional<std::size_t> cte;
  if (cte_case) cte = *cte_case;
  return take_or_raise(analysis::buckling_lambda_bisection(self.record, var_case.value_or(0), cte, options),
                       "lambda-bisection failed: ");
}

PyLtbResult lateral_torsional_buckling(const PyModel& self, std::vector<std::int64_t> member_bars,
                                       Omittable<std::uint64_t> ref_case) {
  return PyLtbResult{take_or_raise(analysis::lateral_torsional_buckling(self.record, member_bars, ref_case.value_or(0)),
                                   "LTB analysis failed: ")};
}

std::vector<PyBucklingMode> buckling_modes_on_state(const PyModel& self, const PyTangentState& tangent,
                                                    const PyPhaseLoads& add_loads) {
  return wrapped(analysis::buckling_modes_on_state(self.record, tangent.record, add_loads.loads));
}

// Makes the same engine call as buckling_modes_on_state and then keeps only the factors, so it
// saves no solving time. Entry i is the factor of mode i in that method's list, in the engine's
// order, but errors carry a prefix here.
std::vector<double> buckling_on_state(const PyModel& self, const PyTangentState& tangent, const PyPhaseLoads& add_loads) {
  auto modes = take_or_raise(analysis::buckling_modes_on_state(self.record, tangent.record, add_loads.loads),
                             "on-state buckling failed: ");
  std::vector<double> factors;
  factors.reserve(modes.size());
  for (const analysis::BucklingMode& m : modes) factors.push_back(m.factor);
  return factors;
}

}  // namespace ksn::py::model_api
