// Display texts of the form-finding error.
#include "ksn/analysis/form_finding_error.hpp"

#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

using text::format;

// Turns whichever alternative the error's variant holds into display text. std::visit picks the
// lambda by type, and with no generic fallback in the set, an alternative that no lambda accepts
// fails to compile. Equilibrium, Tangent and UelmSegment append the text of the error nested in
// them, while HoldDown prints a text rendered before the error was built.
std::string FormFindingError::message() const {
  // std::visit needs one return type from all lambdas, hence the explicit std::string around the
  // two fixed texts; a bare literal would return a pointer.
  return std::visit(
      Overloaded{
          [](const BadOptions& e) { return format("bad form-finding options: {}", e.reason); },
          [](const NoUnknown&) { return std::string("form finding needs at least one unknown"); },
          [](const NoTarget&) { return std::string("form finding needs at least one target"); },
          [](const InitLength& e) { return format("init has {} values for {} unknowns (must match)", e.values, e.unknowns); },
          [](const UnknownMissingCable& e) { return format("unknown references missing cable element {}", e.cable); },
          [](const UnknownMissingBar& e) { return format("unknown references missing bar {}", e.bar); },
          [](const DuplicateUnknown& e) { return format("duplicate unknown at index {}", e.index); },
          [](const TargetMissingNode& e) { return format("target references missing node {}", e.node); },
          [](const TargetComponent& e) {
            return format("target on node {} component {}: only translations 0..2 are targetable", e.node, e.component);
          },
          [](const DuplicateTarget& e) { return format("duplicate target at index {}", e.index); },
          [](const InitialValue& e) {
            // The error holds no unknown kind, so the text states both ranges. The index is the
            // position in the unknowns list, counted from 0, not an element id.
            return format(
                "initial value {} at unknown index {} out of range (cable L0 must be finite and > 0; "
                "bar delta finite)",
                e.value, e.index);
          },
          [](const TargetValue& e) {
            // Raised only after the first equilibrium solve, so a failure there is reported ahead
            // of a non-finite target.
            return format("target value {} at target index {} must be finite", e.value, e.index);
          },
          [](const UnderDetermined& e) {
            // least_squares does not lift this refusal; it only opens the opposite case, more
            // targets than unknowns.
            return format(
                "{} unknowns but only {} targets: the unstrained-length set is indeterminate (no "
                "minimum-norm default; add targets or drop unknowns)",
                e.unknowns, e.targets);
          },
          [](const OverDetermined& e) {
            return format(
                "{} targets for {} unknowns: over-determined — set least_squares = true to opt in",
                e.targets, e.unknowns);
          },
          [](const RankDeficient& e) {
            // The ratio is also 0 when no singular value is positive, for instance with an
            // all-zero Jacobian.
            return format(
                "deviation Jacobian is rank-deficient (sigma_min/sigma_max = {:.3e} < {:.1e}): "
                "redundant targets or an indeterminate unknown set (e.g. a target on a blocked DOF)",
                e.ratio, e.threshold);
          },
          [](const TooLarge& e) {
            // Only the target count is compared with the cap; the unknowns can't exceed it either,
            // since fewer targets than unknowns is refused earlier.
            return format("{} targets x {} unknowns exceeds the dense Gauss-Newton cap ({})", e.targets,
                          e.unknowns, e.cap);
          },
          [](const TargetUnmoved& e) {
            // The flag separates a coordinate held by a support from one that is free but that no
            // unknown affects.
            return format(
                "target on node {} component {}: {} — zero sensitivity row (no unknown moves it; drop the "
                "target or add an unknown that moves it)",
                e.node, e.component, e.blocked ? "blocked DOF" : "a DOF no unknown moves");
          },
          [](const SvdNotConverged& e) { return format("Jacobi SVD did not converge in {} sweeps", e.sweeps); },
          [](const Equilibrium& e) { return format("equilibrium solve failed: {}", e.error.message()); },
          [](const Tangent& e) { return format("tangent assembly/solve failed: {}", e.error.message()); },
          [](const UelmSegment& e) { return format("UELM stage-1 segment {}: {}", e.segment, e.error.message()); },
          [](const BadUelmLayout& e) { return format("bad UELM layout: {}", e.reason); },
          [](const SlackCable& e) {
            // The remark follows the node number directly, so it brings its own leading space:
            // -1200 at node 7 reads "-1.200e+03 ... node 7 (a hold-down)", while zero or an upward
            // force adds nothing.
            return format(
                "the profile asks cable element {} for a vertical force of {:.3e} on its lower end, node {}{}, "
                "and a pull of {:.3e} along its chord there, not above its own weight's component {:.3e}: no "
                "taut cable gives it (it would hang with l0 = {:.3e} over a chord of {:.3e}); change the "
                "profile or the layout",
                e.cable, e.vertical, e.node, e.vertical < 0.0 ? " (a hold-down)" : "", e.pull, e.weight_along,
                e.l0, e.chord);
          },
          [](const HoldDown& e) {
            return format(
                "the profile asks cable element {} for a vertical force of {:.3e} on its lower end, node {} (a "
                "hold-down) when the frame alone is held at the targets: no taut cable gives it, and the "
                "iterations ended with: {}; change the profile or the layout",
                e.cable, e.vertical, e.node, e.stopped);
          },
          [](const NotConverged& e) {
            // The trace stays in the error value and is not printed. The count can be below
            // max_iterations, because a step that no halving makes acceptable ends here too.
            return format(
                "form finding: no convergence after {} iterations (max deviation {:.3e} > tol {:.3e}; "
                "trace attached)",
                e.iterations, e.deviation, e.tol);
          },
      },
      value);
}

}  // namespace ksn::analysis
