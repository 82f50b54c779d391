// Display texts of the analysis error.
#include "ksn/analysis/analysis_error.hpp"

#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

using text::format;

// Turns whichever alternative an AnalysisError holds into one display text. std::visit passes the
// active alternative of `value` to the lambda that takes its type, so adding an alternative calls
// for a lambda here. Alternatives that wrap another error put a short context in front of that
// error's own message(), so nested failures read from the outside in. The others fill a fixed
// sentence from their fields, and placeholders are matched by position alone, so the argument
// order carries the meaning.
std::string AnalysisError::message() const {
  return std::visit(
      Overloaded{
          [](const Model& e) { return format("model error: {}", e.error.message()); },
          [](const Assembly& e) { return format("assembly error: {}", e.error.message()); },
          [](const Solve& e) { return format("solve error: {}", e.error.message()); },
          [](const NotConverged& e) {
            // `what` opens the sentence, so it has to read as its subject; the number is the
            // iteration limit or count stored with the error.
            return format("{} did not converge within {} iterations", e.what, e.iterations);
          },
          [](const DateBackward& e) {
            // The refused date comes first and the clock second: with the clock at 28, an event
            // dated 14 is reported as 14 going backward from 28. An equal date still counts as
            // non-decreasing.
            return format(
                "phasage timeline date {} goes backward from the current clock {} "
                "(creep/shrinkage dates must be non-decreasing)",
                e.date, e.clock);
          },
          [](const TendonOnDeactivatedBar& e) {
            // Date first, then bar. Both are plain numbers in the text, so swapping the arguments
            // would still compile and name the wrong bar.
            return format(
                "phasage Date({}) with a live prestress tendon on DEACTIVATED bar {}: deferred "
                "losses cannot accrue on an inactive bar (deactivating a tensioned tendon's bar "
                "across Date events is rejected)",
                e.date, e.bar);
          },
          [](const LoadOnInactiveBar& e) {
            return format(
                "phasage increment load targets bar {}, which is not active at this point of the "
                "timeline (a load on an inactive bar would take no effect; activate the bar before "
                "loading it)",
                e.bar);
          },
          [](const HingeRejected& e) {
            // The bar end is turned into words by display_name, and the reason adds its own
            // message after the colon.
            return format("phasage hinge event on bar {} ({} end) rejected: {}", e.bar,
                          display_name(e.end), e.reason.message());
          },
          [](const CablesRejected& e) {
            // `driver` stands as the subject of "cannot represent" and `lifted_by` closes the
            // text, so both must be phrases that fit those places.
            return format(
                "model carries cable elements, which {} cannot represent (an exact catenary is a "
                "geometric nonlinearity; cables are consumed only by solve_cable_static). "
                "Lifted by: {}",
                e.driver, e.lifted_by);
          },
          [](const ModelFingerprintMismatch& e) {
            // Saved fingerprint first, presented one second. Both go through hex64, so the two can
            // be compared digit by digit in the same notation.
            return format(
                "phasing snapshot / tangent belongs to a model with structural fingerprint {}, but "
                "the presented model fingerprints to {} — resuming or linearizing against a "
                "different structure is rejected",
                text::hex64(e.saved), text::hex64(e.presented));
          },
          [](const ConcreteFingerprintMismatch& e) {
            // Kept apart from the structural mismatch because the same model can be presented with
            // another concrete law; the order is again saved, then presented.
            return format(
                "phasing snapshot was saved under a concrete law with fingerprint {}, but the "
                "presented law fingerprints to {} — resuming under a different time-dependent law "
                "is rejected",
                text::hex64(e.saved), text::hex64(e.presented));
          },
          [](const SnapshotLayout& e) {
            // The length found comes before the length required. Reversed arguments would compile
            // and state the opposite.
            return format(
                "phasing snapshot field {} has length {} but the model layout requires {} — the "
                "snapshot does not fit this model",
                e.field, e.length, e.required);
          },
          [](const TangentRefused& e) {
            return format("saved tangent refused: {}", e.reason);
          },
          [](const InactiveSupport& e) {
            // The text identifies just the node, so it lists the three states that can lead here
            // and leaves the reader to find which one applies.
            return format(
                "phasage jack/support event targets support node {}, which is not an active "
                "support at this point of the timeline (never activated, deactivated, or absent "
                "from the support pool) — activate the support before jacking or replacing it",
                e.node);
          },
          [](const JackNotRigid& e) {
            // Node and component together identify the blocked direction, since one support can be
            // rigid in some components and not in others.
            return format(
                "phasage jack on support node {} SPATIALE component {}: the support does not "
                "rigidly block that DOF (a jack imposes a displacement, which only a rigid "
                "Dirichlet DOF can carry)",
                e.node, e.component);
          },
          [](const JackZeroScale& e) {
            // FOIS multiplies the displacement already accumulated, and a factor of 2 on 0 is
            // still 0; the text therefore points to the two modes that do not scale.
            return format(
                "phasage jack FOIS on support node {} component {}: the current accumulated "
                "displacement is exactly zero, so scaling it is meaningless — use ABSOLU or "
                "RELATIF to impose a value",
                e.node, e.component);
          },
          [](const JackNotFinite& e) {
            // Both numbers are shown because a finite value can still give a displacement that
            // overflows, such as a factor of 1e200 applied to 1e200.
            return format(
                "phasage jack on support node {} component {}: the value {} imposes a displacement "
                "of {}, which is not finite",
                e.node, e.component, e.value, e.displacement);
          },
          [](const WeightNotFinite& e) {
            // One bad weight is enough: NaN times anything is NaN, and Inf times 0 is NaN as well,
            // so even zero components of a weighted sum would be lost.
            return format(
                "weighted phasing state: weight {} = {} is not finite — a NaN/Inf weight would "
                "poison every component of the combined state",
                e.label, e.weight);
          },
          [](const LedgersInvalidated& e) {
            return format(
                "the S(G)/S(Po)/S(DeltaP) origin ledgers were invalidated by: {} — a weighted "
                "(ETAT PONDERE-class) state after this event would mis-attribute the released "
                "mixed-origin forces, so the request is rejected",
                e.event);
          },
          [](const NoVariantBranches&) -> std::string {
            // std::visit needs the same return type from each lambda. A bare literal would deduce
            // const char*, hence the explicit std::string on this one.
            return "phasage variant tree has no branches: run_variants requires at least one "
                   "suffix timeline (an empty branch list is a caller bug, not a degenerate "
                   "request)";
          },
          [](const Composition& e) { return e.error.message(); },
          [](const ActivatePlacedRejected& e) {
            return format("phasage ActivatePlaced rejected: {}", e.error.message());
          },
          [](const HereditarySnapshot& e) {
            return format(
                "SAUVER on a phasage run with the hereditary '{}' creep kernel: the stress "
                "histories are not part of the snapshot schema, so the snapshot would silently "
                "resume wrong — snapshot/resume is supported on one_shot runs only",
                e.kernel);
          },
          [](const ModifySectionRejected& e) {
            return format("phasage ModifySection on bar {} rejected: {}", e.bar,
                          e.reason.message());
          },
          [](const CableEventRejected& e) {
            return format("phasage cable event rejected: {}", e.error.message());
          },
          [](const GroutRejected& e) {
            return format("phasage Grout event rejected: {}", e.reason.message());
          },
          [](const CoupledCable& e) {
            // The cable number is given before the wrapped message, so that the failing element
            // can be found among several.
            return format("phasage coupled increment: cable element {}: {}", e.cable,
                          e.error.message());
          },
          [](const CoupledNotConverged& e) {
            // Residual and tolerance are printed with three decimals in exponent form, so values
            // that differ less than that look equal: 1.0001e-6 and 1e-6 both show as 1.000e-06.
            return format(
                "phasage coupled cable+frame increment: no convergence after {} iterations "
                "(residual {:.3e} > tol {:.3e}); check for a slack-degenerate (e.g. weightless "
                "compressed) cable or split the event into smaller increments",
                e.iterations, e.residual, e.tol);
          },
          [](const RegimeGuard& e) {
            return format("phasage analysis-regime guard: {}", e.error.message());
          },
          [](const SecondOrderIncrement& e) {
            // `message` is a stored text here, not a call as on the wrapped errors; `kind` goes in
            // brackets to keep it apart from that text.
            return format("phasage SecondOrder stage increment [{}]: {}", e.kind, e.message);
          },
          [](const CorotationalIncrement& e) {
            return format("phasage Corotational stage increment [{}]: {}", e.kind, e.message);
          },
          [](const BondProfile& e) {
            return format("tendon on bar {} has an invalid pretension bond profile: {}", e.bar,
                          e.message);
          },
          [](const ReleaseBenchRejected& e) {
            return format("phasage ReleaseBench event rejected: {}", e.reason.message());
          },
          [](const DetensionRejected& e) {
            return format("phasage Detension event rejected: {}", e.reason.message());
          },
          [](const PrestressLossRatioRejected& e) {
            return format("phasage PrestressLossRatio event rejected: {}", e.reason.message());
          },
          [](const ClockStartNotFinite& e) {
            return format("phasage clock start t0 = {} is not finite", e.t0);
          },
          [](const DateNotFinite& e) {
            // Needs its own check beside the backward date: a NaN compares false with any clock,
            // so an ordering test alone would let it through.
            return format(
                "phasage timeline date {} is not finite (creep/shrinkage dates must be finite "
                "and non-decreasing)",
                e.date);
          },
          [](const InfluenceTargetMissing& e) {
            // The sentence is put together from three pieces, so `must_be` has to read after "is
            // not": argument "bar", value 7 and "a bar of the model" give "bar 7 is not a bar of
            // the model".
            return format("influence effect: {} {} is not {}", e.argument, e.value, e.must_be);
          },
          [](const InfluenceLineFoldsBack& e) {
            // The node that lies behind comes first, followed by the two ends of the step it is
            // measured against, in travel order.
            return format(
                "influence line load nodes fold back in plan: node {} lies behind the step from node {} to node {} "
                "(a traffic line runs one way through its load nodes)",
                e.node, e.from, e.at);
          },
          [](const TendonLossesRejected& e) {
            return format("phasage tendon on bar {} rejected at tensioning: {}", e.bar, e.reason);
          },
          [](const UnknownStageId& e) {
            // `support` decides what `id` means: a node number when set, a bar number otherwise.
            // Reading `id` without testing the flag would name the wrong kind of object.
            if (e.support) {
              return format("{}: node {} carries no support of the model (declare the support on the model first)",
                            e.where, e.id);
            }
            // Reached when the flag is not set, so `id` is a bar here.
            return format("{}: bar {} is not a bar of the model", e.where, e.id);
          },
          [](const SupportsGiveWay& e) { return format("load case {}: {}", e.load_case, e.what); },
          [](const ConcreteLawRejected& e) { return format("phasage {}", e.error.message()); },
      },
      value);
}

}  // namespace ksn::analysis
