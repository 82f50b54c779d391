// Display texts of the cable-static error.
#include "ksn/analysis/cable_static_error.hpp"

#include "ksn/analysis/staged_event_errors.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

using text::format;

// Turns whichever alternative the error holds into one line of text, with nested cable and
// analysis errors supplying their own message after a short prefix. The visitor has one lambda for
// each alternative and no catch-all, so a new alternative needs its own text before this compiles.
std::string CableStaticError::message() const {
  return std::visit(
      Overloaded{
          [](const BadOptions& e) { return format("bad cable-static options: {}", e.reason); },
          [](const NoCables&) {
            return std::string(
                "model has no cable elements: use solve_static (the linear path) — the "
                "geometric-NL driver is not a silent linear fallback");
          },
          [](const CaseCount& e) {
            return format(
                "cable statics is nonlinear: exactly one combined load case is required (got {}; "
                "no superposition)",
                e.count);
          },
          // The same refusal as the phasage cable event's.
          [](const NoStiffness& e) {
            // Building the other error from the same node and component keeps the wording in one
            // place.
            return CableEventError{CableEventError::NoStiffness{e.node, e.component}}.message();
          },
          [](const Cable& e) { return format("cable element {}: {}", e.cable, e.error.message()); },
          [](const Analysis& e) { return format("analysis layer failed: {}", e.error.message()); },
          [](const WarmStartLength& e) {
            return format(
                "warm-start displacement vector has length {} but the model has {} full DOFs (6 "
                "per node) — the state does not belong to this model",
                e.length, e.full_dofs);
          },
          [](const NotConverged& e) {
            // Substeps are counted from 1, so 3/4 means the third of four, and the iterations are
            // those of that substep only. Residual and tolerance print in scientific form: 0.0125
            // appears as 1.250e-02.
            return format(
                "cable-static Newton: no convergence in substep {}/{} after {} iterations "
                "(residual {:.3e} > tol {:.3e}); try more substeps or check for a "
                "slack-degenerate (e.g. weightless compressed) cable",
                e.substep, e.substeps, e.iterations, e.residual, e.tol);
          },
      },
      value);
}

}  // namespace ksn::analysis
