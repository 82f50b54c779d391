// Display texts of the second-order error.
#include "ksn/analysis/second_order_error.hpp"

#include <limits>

#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

using text::format;

// Turns whichever alternative the error's variant holds into one display string. std::visit hands
// the value to the lambda for its type, and each lambda fills a fixed text from the fields it
// carries. The lambdas must cover every alternative and share one return type, or the visit does
// not compile.
std::string SecondOrderError::message() const {
  return std::visit(
      Overloaded{
          [](const BadOptions& e) { return format("bad second-order options: {}", e.reason); },
          [](const CaseOutOfRange& e) {
            return format("second-order: {} load case {} out of range (model has {})", e.role,
                          e.index, e.count);
          },
          [](const Unrepresentable& e) {
            return format(
                "second-order: {} cannot be represented by the geometric assembly (hard reject); "
                "lifted by {}",
                e.feature, e.lifted_by);
          },
          [](const ZeroAxial& e) {
            return format(
                "lambda-bisection: variable load case {} produces zero axial force in every bar "
                "— there is no geometric stiffness to scale (NOTE: the legacy solver substitutes "
                "a uniform unit compression here; kestrane rejects by design — pass an explicit "
                "non-zero reference case)",
                e.var_case);
          },
          [](const NotPositiveDefinite& e) {
            // The optional case index tells two states apart: with none, the matrix at lambda = 0
            // is named alone; with one, the text names K − KG of that case. The dereference
            // further down relies on this early return.
            if (!e.cte_case) {
              // The explicit std::string keeps both returns of this lambda at one type; a bare
              // literal would break the return type deduction.
              return std::string("lambda-bisection: stiffness matrix not positive-definite at lambda = 0");
            }
            return format(
                "lambda-bisection: K − KG(constant case {}) is not positive-definite — the "
                "structure is already unstable under the constant state alone",
                *e.cte_case);
          },
          [](const NoInertiaFlip& e) {
            return format(
                "lambda-bisection: no inertia flip below lambda_max = {:.3e} — this load direction "
                "does not buckle (e.g. an all-tension variable state)",
                e.lambda_max);
          },
          [](const Indefinite& e) {
            return format(
                "second-order: tangent K_e − KG(N) went indefinite at iteration {} ({} negative "
                "pivots) — the load exceeds the critical load of the current axial state; reduce "
                "the load or run a buckling analysis for the critical multiplier",
                e.iteration, e.negative);
          },
          [](const NotConverged& e) {
            // Calling back() on an empty trace is undefined, so a run that recorded no iteration
            // shows nan for both last changes.
            constexpr double nan = std::numeric_limits<double>::quiet_NaN();
            const double du = e.trace.empty() ? nan : e.trace.back().first;
            const double res = e.trace.empty() ? nan : e.trace.back().second;
            // Each last value is followed by its own tolerance. Swapping two of these numbers
            // would still compile and misreport the run.
            return format(
                "second-order P-Delta iteration: no convergence after {} iterations (last rel_du "
                "{:.3e} vs tol {:.3e}, last rel_res {:.3e} vs tol {:.3e})",
                e.iterations, du, e.tol_rel_du, res, e.tol_rel_res);
          },
          [](const Analysis& e) { return format("analysis layer failed: {}", e.error.message()); },
      },
      value);
}

}  // namespace ksn::analysis
