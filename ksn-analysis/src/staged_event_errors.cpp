// Display texts of the staged-construction event refusals.
#include "ksn/analysis/staged_event_errors.hpp"

#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

using text::format;

// The lambda whose parameter type matches the alternative held in value supplies the text. There
// is no catch-all, so an alternative added to the variant stops the build here until it gets a
// text.
std::string HingeEventError::message() const {
  // std::visit needs one return type from all lambdas. Those returning a bare literal spell out
  // std::string, since they would otherwise deduce const char* and clash with the rest.
  return std::visit(
      Overloaded{
          [](const NoDofReleased&) -> std::string {
            // A request that releases nothing is refused rather than read as an order to remove a
            // hinge.
            return "the hinge releases no DOF (set ry and/or rz; to remove a hinge use CloseHinge)";
          },
          [](const BarInactive&) -> std::string {
            return "the bar is not an active bar of the model at this event (activate it first)";
          },
          [](const HingeExists&) -> std::string {
            // Counterpart of NoOpenHinge: placing needs a bar end without an open hinge, while
            // closing and replacing need one that has it.
            return "an OPEN phase hinge already exists at this bar end (use ReplaceHinge to swap "
                   "its released DOF set)";
          },
          [](const NoOpenHinge&) -> std::string {
            // One alternative serves both closing and replacing, so the text has to name both. It
            // carries no bar or end, and a caller who wants the place shown must add it.
            return "no OPEN phase hinge exists at this bar end (nothing to close / replace)";
          },
          [](const ClosedHinge&) -> std::string {
            // A closed hinge is kept apart from an end that never had one, because the moment
            // built up since closure would have to be released again.
            return "the hinge here was closed (clavage); re-opening would have to spring back the "
                   "moment locked in since closure, which is not implemented";
          },
          [](const StaticRelease&) -> std::string {
            // Static releases belong to the model and phase hinges to the timeline. Closing a
            // phase hinge on such a DOF would fix an end that the model leaves free.
            return "the DOF is already released by the bar's own static end releases (ART); a "
                   "later clavage would stiffen a model-declared permanent release";
          },
          [](const NonZeroEndForce& e) {
            // The one hinge refusal that carries data: e.end fills the single placeholder.
            return format(
                "the accumulated end force at {} is non-zero; placing a hinge there must release "
                "it (spring-back), which is not implemented — place hinges on moment-free joints "
                "or before loading",
                e.end);
          },
      },
      value);
}

// Placeholders are filled by position, so a format string and its argument list must change
// together. EventUnderRegime refuses an event while a regime holds, SnapshotStamps refuses a save,
// and the others refuse the switch of regime itself.
std::string RegimeError::message() const {
  return std::visit(
      Overloaded{
          [](const EventUnderRegime& e) {
            return format(
                "event {} under the {} regime: its algebra is a superposition (linear-only) "
                "construct in v1 — switch back with SetRegime(Linear) first, or keep the stage "
                "linear (each lift is its own roadmap derivation)",
                e.event, e.regime);
          },
          [](const OpenHinges& e) {
            // The regime printed is the one being asked for, not the one in force.
            return format(
                "SetRegime({}) with OPEN phase hinges: a hinge is an ART-class end release, "
                "unrepresentable in both GNL tangents — clavage (CloseHinge) "
                "first",
                e.regime);
          },
          [](const ActiveCables& e) {
            return format(
                "SetRegime({}) with ACTIVE cable elements: the coupled cable kernel composes a "
                "LINEAR frame; GNL frame x exact catenary is a separate roadmap item and rejects in v1",
                e.regime);
          },
          [](const LossTrackedTendons& e) {
            // Both ways out keep the loss redistribution, which adds up linear effects, away from
            // the nonlinear stage.
            return format(
                "SetRegime({}) with live loss-tracked tendons: the K = 1 elastic redistribution "
                "is a superposition construct — tension after the GNL stage, or use "
                "constant-force tendons",
                e.regime);
          },
          [](const HereditaryKernel& e) {
            // The regime is passed before the kernel because the text names them in that order;
            // swapped, the kernel would appear inside SetRegime(...).
            return format(
                "SetRegime({}) on a {}-kernel run: the Volterra integrator re-walks the full "
                "stress history per window (the out-of-loop oracle — exactness over speed) and is "
                "not interleaved with the GNL machinery; the supported composition is kernel "
                "kelvin_chain x regime second_order",
                e.regime, e.kernel);
          },
          [](const CorotationalKernel& e) {
            // The regime is written into the literal, since this refusal concerns the corotational
            // one alone, and only the kernel is filled in. The reason given is a result that would
            // be wrong without any sign of it: locked-in compression would drop out of the creep.
            return format(
                "SetRegime(corotational) on a {}-kernel run: the v1 corotational increment starts "
                "stress-free at the accumulated configuration (no initial-force slot in the EICR "
                "element), so the locked-in compression that drives and amplifies interleaved "
                "creep would be silently absent — use SecondOrder or the "
                "NL-2.x initial-stress corot lift",
                e.kernel);
          },
          [](const SnapshotStamps& e) {
            // The quotes round the label belong to the literal, so an empty label still shows as
            // ''.
            return format(
                "SAUVER '{}' on a GNL-bearing timeline ({}): the regime stamps are not part of "
                "snapshot schema v2 and a silently stamp-less snapshot would resume claiming "
                "all-linear provenance — hard reject (the HereditarySnapshotUnsupported doctrine)",
                e.label, e.regime_description);
          },
      },
      value);
}

// UnknownEtat is the only alternative here with data to print; the other texts are fixed and
// describe the request as a whole.
std::string PhasageEnvelopeError::message() const {
  return std::visit(
      Overloaded{
          [](const CombOverPhasing&) -> std::string {
            // Summing states with factors is valid only where superposition holds. A pointwise
            // envelope just picks extremes among finished states, so it does not need it.
            return "ENV COMB over phasing states is rejected: a non-superposable (nonlinear "
                   "staged) state cannot be linearly summed — use a "
                   "pointwise ENV envelope (comb=False), which reads each staged state as-is";
          },
          [](const UnknownEtat& e) {
            return format("no ETAT labelled '{}' in this phasage run", e.label);
          },
          [](const EmptySelection&) -> std::string {
            // Differs from UnknownEtat: no label is wrong here, the selection holds no state at
            // all.
            return "phasage envelope selection is empty: no ETAT state to envelope (an envelope "
                   "of zero states has no extreme)";
          },
          [](const ShapeMismatch&) -> std::string {
            // A component must mean the same quantity in each state, or the extremes would be
            // taken across unrelated values.
            return "phasage envelope states differ in shape (DOF count or bar set): they cannot "
                   "be enveloped component-wise";
          },
          [](const EmptyChain&) -> std::string {
            return "SUITE phasage chain has no stages: chain_phasage requires at least one stage "
                   "timeline (an empty stage list is a caller bug, not a degenerate request)";
          },
          [](const PseNotImplemented&) -> std::string {
            // The text sets the plastic bed apart from the linear-elastic one, so that a reader
            // does not conclude that every soil bed is refused. Adjacent literals join without a
            // separator, so each piece has to keep its trailing space.
            return "EXEC PHASAGE PSE (staged construction on a PLASTIC/yielding soil bed) is not "
                   "implemented: the plastic-soil mechanism (SoilSpring / "
                   "solve_static_plastic_soil) is wired into the STATIC solver only, and a staged "
                   "plastic-soil increment-wise active-set is future work — recognized as a "
                   "distinct execution mode and rejected, NOT silently run through the "
                   "linear-elastic phasage path. A LINEAR-elastic Bar.soil bed runs correctly "
                   "through the plain EXEC PHASAGE (solve_phasage)";
          },
      },
      value);
}

// UnknownBar and CarrierNotNode report ids that the model does not hold; the other two report
// nodes that cannot serve as a carrier, or not without a choice.
std::string PlacementError::message() const {
  return std::visit(
      Overloaded{
          [](const UnknownBar& e) {
            return format(
                "bar {} is not a bar of the model (the placement ledger needs the bar's geometry)",
                e.bar);
          },
          [](const CarrierNotNode& e) {
            return format("carrier node {} is not a node of the model", e.node);
          },
          [](const CarrierNotPlaced& e) {
            // The carrier is in the model but not yet in the structure. One active bar at the
            // node, or an active support on it, would be enough.
            return format(
                "carrier node {} is not part of the placed structure at this event (not incident "
                "to an active bar, not an active support) — there is no deformed state to lever "
                "the placement from",
                e.node);
          },
          [](const AmbiguousCarriers& e) {
            // The placed node comes first, then its two candidates: node 7 with carriers 3 and 5
            // prints "node 7 would be placed from two distinct equidistant carriers (3 and 5)".
            return format(
                "node {} would be placed from two distinct equidistant carriers ({} and {}) whose "
                "repercussions disagree in general — split the activation into ordered events or "
                "name an explicit carrier",
                e.node, e.carrier_a, e.carrier_b);
          },
      },
      value);
}

std::string CableEventError::message() const {
  return std::visit(
      Overloaded{
          [](const NoCables&) -> std::string {
            // The remedy has two parts: the model needs cables and the run needs the cable-aware
            // driver.
            return "the model has no cable elements: add Model::cables entries (Python "
                   "add_cable_element) and run the cable-aware driver (solve_phasage_cables / "
                   "PhasageRun::new_with_cables)";
          },
          [](const EmptyList&) -> std::string {
            return "the event names no cable (empty list) — a cable event must order something";
          },
          [](const MissingCable& e) {
            return format("cable element {} does not exist in the model", e.cable);
          },
          [](const DuplicateCable& e) {
            // Orders inside one event count as simultaneous, so list position cannot decide
            // between them; separate events can.
            return format(
                "cable element {} appears twice in one event — two simultaneous orders for one "
                "cable are ambiguous; split into ordered events",
                e.cable);
          },
          [](const AlreadyActive& e) {
            // Mirrors NotActive: activation needs an inactive cable, and later changes of tension
            // or length go through TensionCables.
            return format(
                "cable element {} is already active — re-activation has no re-cast semantics (use "
                "TensionCables to change its tension/length)",
                e.cable);
          },
          [](const NotActive& e) {
            return format(
                "cable element {} is not active at this point of the timeline — ActivateCables "
                "first (the legacy implicit activation by first tensioning and its "
                "inactive-flexible ponderation are deliberately not copied)",
                e.cable);
          },
          [](const AnchorInactive& e) {
            // Clamping an unreached anchor would turn the cable pull into a reaction there, and
            // the structure would never feel it.
            return format(
                "cable element {}: anchor node {} is not part of the active structure (no active "
                "bar reaches it and it carries no active support) — the staged auto-clamp would "
                "park the cable pull in a phantom reaction; activate the carrying bar/support "
                "first",
                e.cable, e.anchor);
          },
          [](const BadLength& e) {
            // The length can be ordered directly or result from another order, hence the double
            // wording. It is printed as received, so a zero or negative value shows in the text.
            return format(
                "cable element {}: the ordered/resulting unstrained length {} must be finite and "
                "> 0",
                e.cable, e.l0);
          },
          [](const ThermalNotFinite& e) {
            return format("CableThermal input {} is not finite", e.input);
          },
          [](const DateWithCables& e) {
            return format(
                "Date({}) with ACTIVE cable elements: the cable-creep coupling of the interval is "
                "not implemented — advance the clock before activating "
                "cables, or keep the cable stages date-free",
                e.date);
          },
          [](const JackToZeroReaction& e) {
            // Only the reaction form is refused; the displacement form is one of the two ways out
            // offered.
            return format(
                "JackToZero(Reaction) on support node {} while cables are active: the "
                "unit-influence reaction-zeroing algebra is linear-only and a catenary-coupled "
                "structure violates it — use Jack with an explicit displacement, or "
                "JackToZero(Displacement)",
                e.node);
          },
          [](const NoStiffness& e) {
            // A free component without stiffness leaves nothing to resist a load along it, which
            // makes the system singular. Cables do not help a rotation, so the text asks for a
            // support.
            return format(
                "node {} component {} is free but carries no stiffness source (no bar, no spring; "
                "cables carry no moment and no rotational stiffness) — block it with a support",
                e.node, e.component);
          },
      },
      value);
}

}  // namespace ksn::analysis
