// Display texts of the analysis error, of the event refusals it carries and of the lower
// layers' errors it wraps.
#include "ksn/analysis/analysis_error.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace ksn::analysis {
namespace {

using AE = AnalysisError;

// Pins the exact display text of analysis errors, including those that wrap an error from a lower
// layer. Each test builds a table that pairs an error value with the full sentence it must
// produce, and expect_texts compares them one by one. The tables are grouped by error family, and
// a family with a common lead-in keeps it in a local string that is joined to each reason. The
// last test leaves the tables and checks that braces inside a payload survive formatting. No state
// is shared between tests.
struct Case {
  AnalysisError error;
  std::string expected;
};

// Compares whole strings, so a changed space, dash or capital letter fails just as a wrong number
// does. A table entry compiles only while its error type converts implicitly to AnalysisError,
// which means the tables also hold that conversion in place.
void expect_texts(const std::vector<Case>& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A failure inside this helper would report the same source line for every entry; the trace
    // adds the entry's position, counted from 0, so "case 2" is the third row of the table.
    SCOPED_TRACE("case " + std::to_string(i));
    // The non-fatal check lets the loop go on after a mismatch, so one run shows all the texts
    // that a wording change has affected.
    EXPECT_EQ(cases[i].error.message(), cases[i].expected);
  }
}

// Covers model, assembly, solver and cable errors held inside an AnalysisError. The first three
// show a short layer name before their own text, while a cable error is placed behind the coupled
// increment and the number of the cable element it came from.
TEST(AnalysisErrorText, WrapsLowerLayerErrorsUnchanged) {
  using model::ModelError;
  using assembly::AssemblyError;
  using solver::SolverError;
  using elements::CableError;
  // Payload order and sentence order can differ: NotConverged takes 50 and then the method name,
  // but the text names the method first and the iteration limit last. The element number -1 is
  // printed with its sign, so identifiers are shown as given and not checked or altered on the
  // way. The value -0.5 likewise keeps its sign and its shortest decimal form.
  expect_texts({
      {ModelError{ModelError::ZeroLength{3}}, "model error: bar 3 has zero length"},
      {ModelError{ModelError::LoadCaseMissing{2, "node 9"}},
       "model error: load case 2 references missing node 9"},
      {AssemblyError{AssemblyError::BadReference{"bar 4 node 17"}},
       "assembly error: bad reference: bar 4 node 17"},
      {AssemblyError{AssemblyError::Unsupported{"x"}}, "assembly error: unsupported: x"},
      {AssemblyError{AssemblyError::SparseBuild{"out of memory"}},
       "assembly error: sparse build failed: out of memory"},
      {AssemblyError{AssemblyError::NoFreeDofs{}}, "assembly error: no free DOFs after supports"},
      {SolverError{SolverError::NonFiniteSolution{"load case 7"}},
       "solve error: non-finite solution (load case 7); the system is near-singular or an input "
       "is degenerate/infinite"},
      {AE::CoupledCable{12, CableError{CableError::NotConverged{50, "catenary-newton"}}},
       "phasage coupled increment: cable element 12: catenary-newton did not converge within 50 "
       "iterations"},
      {AE::CoupledCable{-1, CableError{CableError::NonPositiveEa{-0.5}}},
       "phasage coupled increment: cable element -1: cable EA must be > 0 (got -0.5)"},
  });
}

// Besides the wording, this table fixes how numbers are written. Plain doubles drop a needless
// fraction, so 28.0 reads 28 while 90.5 stays 90.5, and a small one such as 0.0000001 is written
// out in full without an exponent. Residuals and tolerances use scientific form with three
// decimals, and fingerprints use hexadecimal of fixed width.
TEST(AnalysisErrorText, DriverVariantsWithTheirNumberForms) {
  // The largest 64-bit value fills all sixteen hexadecimal digits with f. Together with 255, which
  // must be padded to 00000000000000ff, and 0, which must show sixteen zeros, it covers both ends
  // of the fingerprint format and shows that the value is treated as unsigned.
  const std::uint64_t all_bits = std::numeric_limits<std::uint64_t>::max();
  // Expected in the texts as NaN with two capitals, unlike the lower-case nan that C and C++
  // library formatting commonly gives.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Used with a minus sign for a weight and a clock start, where the text must read -inf, and with
  // a plus sign as a tolerance, where the scientific form must fall back to a bare inf without
  // decimals or exponent.
  const double inf = std::numeric_limits<double>::infinity();
  // Residual 0.000123456 must round to 1.235e-4, and 2.0 must read 2.000e0: the exponent has
  // neither a plus sign nor a padding zero, which differs from printf output such as 1.235e-04.
  // For CablesRejected the driver and the remedy come from shared constants, while the expected
  // sentence is spelled out here, so editing either constant fails this entry. Where two
  // quantities appear, as in SnapshotLayout, the length found comes first and the required one
  // second.
  expect_texts({
      {AE::NotConverged{"nonlinear Winkler soil", 2000},
       "nonlinear Winkler soil did not converge within 2000 iterations"},
      {AE::DateBackward{28.0, 90.5},
       "phasage timeline date 28 goes backward from the current clock 90.5 (creep/shrinkage dates "
       "must be non-decreasing)"},
      {AE::TendonOnDeactivatedBar{0.0000001, -3},
       "phasage Date(0.0000001) with a live prestress tendon on DEACTIVATED bar -3: deferred "
       "losses cannot accrue on an inactive bar (deactivating a tensioned tendon's bar across Date "
       "events is rejected)"},
      {AE::TendonLossesRejected{7, "a relaxation class needs the steel area ap > 0 (got ap = 0)"},
       "phasage tendon on bar 7 rejected at tensioning: a relaxation class needs the steel area ap > 0 (got ap "
       "= 0)"},
      {AE::LoadOnInactiveBar{41},
       "phasage increment load targets bar 41, which is not active at this point of the timeline "
       "(a load on an inactive bar would take no effect; activate the bar before loading it)"},
      {AE::CablesRejected{kLinearPipelineDriver, kLinearPipelineCablesLiftedBy},
       "model carries cable elements, which the linear static pipeline (solve_static and "
       "everything composed on it) cannot represent (an exact catenary is a geometric "
       "nonlinearity; cables are consumed only by solve_cable_static). Lifted by: "
       "solve_cable_static is the cable-aware driver; linear consumption of the "
       "K_comb surrogate is a separate, regime-stamped item"},
      {AE::ModelFingerprintMismatch{255, all_bits},
       "phasing snapshot / tangent belongs to a model with structural fingerprint "
       "0x00000000000000ff, but the presented model fingerprints to 0xffffffffffffffff — resuming "
       "or linearizing against a different structure is rejected"},
      {AE::ConcreteFingerprintMismatch{0, 0x0123456789abcdefULL},
       "phasing snapshot was saved under a concrete law with fingerprint 0x0000000000000000, but "
       "the presented law fingerprints to 0x0123456789abcdef — resuming under a different "
       "time-dependent law is rejected"},
      {AE::SnapshotLayout{"u_full", 12, 18},
       "phasing snapshot field u_full has length 12 but the model layout requires 18 — the "
       "snapshot does not fit this model"},
      {AE::TangentRefused{"state is not converged"},
       "saved tangent refused: state is not converged"},
      {AE::InactiveSupport{8},
       "phasage jack/support event targets support node 8, which is not an active support at this "
       "point of the timeline (never activated, deactivated, or absent from the support pool) — "
       "activate the support before jacking or replacing it"},
      {AE::JackNotRigid{8, 5},
       "phasage jack on support node 8 SPATIALE component 5: the support does not rigidly block "
       "that DOF (a jack imposes a displacement, which only a rigid Dirichlet DOF can carry)"},
      {AE::JackZeroScale{-2, 0},
       "phasage jack FOIS on support node -2 component 0: the current accumulated displacement is "
       "exactly zero, so scaling it is meaningless — use ABSOLU or RELATIF to impose a value"},
      {AE::JackNotFinite{2, 2, nan, nan},
       "phasage jack on support node 2 component 2: the value NaN imposes a displacement of NaN, which is "
       "not finite"},
      {AE::WeightNotFinite{"G", nan},
       "weighted phasing state: weight G = NaN is not finite — a NaN/Inf weight would poison "
       "every component of the combined state"},
      {AE::WeightNotFinite{"Q1", -inf},
       "weighted phasing state: weight Q1 = -inf is not finite — a NaN/Inf weight would poison "
       "every component of the combined state"},
      {AE::LedgersInvalidated{"CloseHinge"},
       "the S(G)/S(Po)/S(DeltaP) origin ledgers were invalidated by: CloseHinge — a weighted (ETAT "
       "PONDERE-class) state after this event would mis-attribute the released mixed-origin "
       "forces, so the request is rejected"},
      {AE::NoVariantBranches{},
       "phasage variant tree has no branches: run_variants requires at least one suffix timeline "
       "(an empty branch list is a caller bug, not a degenerate request)"},
      {AE::HereditarySnapshot{"volterra"},
       "SAUVER on a phasage run with the hereditary 'volterra' creep kernel: the stress histories "
       "are not part of the snapshot schema, so the snapshot would silently resume wrong — "
       "snapshot/resume is supported on one_shot runs only"},
      {AE::CoupledNotConverged{30, 0.000123456, 1e-10},
       "phasage coupled cable+frame increment: no convergence after 30 iterations (residual "
       "1.235e-4 > tol 1.000e-10); check for a slack-degenerate (e.g. weightless compressed) cable "
       "or split the event into smaller increments"},
      {AE::CoupledNotConverged{1, 2.0, inf},
       "phasage coupled cable+frame increment: no convergence after 1 iterations (residual "
       "2.000e0 > tol inf); check for a slack-degenerate (e.g. weightless compressed) cable or "
       "split the event into smaller increments"},
      {AE::SecondOrderIncrement{"beyond_critical", "load above the critical load"},
       "phasage SecondOrder stage increment [beyond_critical]: load above the critical load"},
      {AE::CorotationalIncrement{"unsupported", ""},
       "phasage Corotational stage increment [unsupported]: "},
      {AE::BondProfile{6, "transfer length must be > 0"},
       "tendon on bar 6 has an invalid pretension bond profile: transfer length must be > 0"},
      {AE::ClockStartNotFinite{nan}, "phasage clock start t0 = NaN is not finite"},
      {AE::ClockStartNotFinite{-inf}, "phasage clock start t0 = -inf is not finite"},
  });
}

// The outer error supplies the bar number and the bar end, and the inner HingeEventError supplies
// the reason. Both ends occur in the table, so the printed names Origin and Extremity are each
// checked.
TEST(AnalysisErrorText, HingeEventRefusals) {
  using H = HingeEventError;
  // Held as a std::string because the entries join it to a literal with +, which two plain
  // literals do not allow. Adjacent literals after the + are merged first, so a reason split over
  // several source lines is still one operand.
  const std::string origin3 = "phasage hinge event on bar 3 (Origin end) rejected: ";
  const std::string extremity4 = "phasage hinge event on bar 4 (Extremity end) rejected: ";
  // Three reasons are easily confused. HingeExists means an open hinge is in the way, NoOpenHinge
  // means there is nothing to close or replace, and ClosedHinge means one was there but has been
  // closed, with a moment locked in since. The NoOpenHinge entry spells out its lead-in in full
  // instead of using origin3. In NonZeroEndForce the lower-case extremity is payload text,
  // separate from the bar end named in the lead-in.
  expect_texts({
      {AE::HingeRejected{3, BarEnd::Origin, H{H::NoDofReleased{}}},
       origin3 + "the hinge releases no DOF (set ry and/or rz; to remove a hinge use CloseHinge)"},
      {AE::HingeRejected{4, BarEnd::Extremity, H{H::BarInactive{}}},
       extremity4 +
           "the bar is not an active bar of the model at this event (activate it first)"},
      {AE::HingeRejected{3, BarEnd::Origin, H{H::HingeExists{}}},
       origin3 + "an OPEN phase hinge already exists at this bar end (use ReplaceHinge to swap its "
                 "released DOF set)"},
      {AE::HingeRejected{3, BarEnd::Origin, H{H::NoOpenHinge{}}},
       "phasage hinge event on bar 3 (Origin end) rejected: no OPEN phase hinge exists at this bar "
       "end (nothing to close / replace)"},
      {AE::HingeRejected{4, BarEnd::Extremity, H{H::ClosedHinge{}}},
       extremity4 + "the hinge here was closed (clavage); re-opening would have to spring back the "
                    "moment locked in since closure, which is not implemented"},
      {AE::HingeRejected{4, BarEnd::Extremity, H{H::StaticRelease{}}},
       extremity4 + "the DOF is already released by the bar's own static end releases (ART); a "
                    "later clavage would stiffen a model-declared permanent release"},
      {AE::HingeRejected{4, BarEnd::Extremity, H{H::NonZeroEndForce{"extremity"}}},
       extremity4 + "the accumulated end force at extremity is non-zero; placing a hinge there must "
                    "release it (spring-back), which is not implemented — place hinges on "
                    "moment-free joints or before loading"},
  });
}

// These refusals concern switching the analysis regime, or using an event or a snapshot that the
// active regime cannot support. They share one lead-in, and the inner RegimeError provides the
// rest of the sentence.
TEST(AnalysisErrorText, RegimeGuardRefusals) {
  using R = RegimeError;
  // The lead-in ends with a colon and a space, so each reason below starts directly with its first
  // word. Changing the shared wording is a single edit here, but it affects every entry of this
  // table.
  const std::string p = "phasage analysis-regime guard: ";
  // Regime and kernel names are printed exactly as passed, in lower case with underscores, whereas
  // the advice SetRegime(Linear) is fixed wording. HereditaryKernel takes the regime first and the
  // kernel second. CorotationalKernel takes just the kernel, because its regime is already part of
  // the sentence. SnapshotStamps places the label in quotes and the stage description in brackets,
  // so "S1" and "stage 2 second_order" end up in different parts of the text.
  expect_texts({
      {AE::RegimeGuard{R{R::EventUnderRegime{"Grout", "second_order"}}},
       p + "event Grout under the second_order regime: its algebra is a superposition "
           "(linear-only) construct in v1 — switch back with SetRegime(Linear) first, or keep the "
           "stage linear (each lift is its own roadmap derivation)"},
      {AE::RegimeGuard{R{R::OpenHinges{"corotational"}}},
       p + "SetRegime(corotational) with OPEN phase hinges: a hinge is an ART-class end release, "
           "unrepresentable in both GNL tangents — clavage (CloseHinge) "
           "first"},
      {AE::RegimeGuard{R{R::ActiveCables{"second_order"}}},
       p + "SetRegime(second_order) with ACTIVE cable elements: the coupled cable kernel composes a "
           "LINEAR frame; GNL frame x exact catenary is a separate roadmap item "
           "and rejects in v1"},
      {AE::RegimeGuard{R{R::LossTrackedTendons{"second_order"}}},
       p + "SetRegime(second_order) with live loss-tracked tendons: the K = 1 elastic "
           "redistribution is a superposition construct — tension after the GNL stage, or use "
           "constant-force tendons"},
      {AE::RegimeGuard{R{R::HereditaryKernel{"corotational", "volterra"}}},
       p + "SetRegime(corotational) on a volterra-kernel run: the Volterra integrator re-walks the "
           "full stress history per window (the out-of-loop oracle — exactness over speed) and is "
           "not interleaved with the GNL machinery; the supported composition is kernel "
           "kelvin_chain x regime second_order"},
      {AE::RegimeGuard{R{R::CorotationalKernel{"kelvin_chain"}}},
       p + "SetRegime(corotational) on a kelvin_chain-kernel run: the v1 corotational increment "
           "starts stress-free at the accumulated configuration (no initial-force slot in the "
           "EICR element), so the locked-in compression that drives and amplifies interleaved "
           "creep would be silently absent — use SecondOrder or the NL-2.x "
           "initial-stress corot lift"},
      {AE::RegimeGuard{R{R::SnapshotStamps{"S1", "stage 2 second_order"}}},
       p + "SAUVER 'S1' on a GNL-bearing timeline (stage 2 second_order): the regime stamps are "
           "not part of snapshot schema v2 and a silently stamp-less snapshot would resume "
           "claiming all-linear provenance — hard reject (the HereditarySnapshotUnsupported "
           "doctrine)"},
  });
}

// A Composition error adds no lead-in of its own, unlike the regime, hinge, placement and cable
// families. The inner PhasageEnvelopeError must therefore read as a complete message by itself,
// and a prefix added to the outer error would fail all of these entries.
TEST(AnalysisErrorText, CompositionShowsTheInnerTextAlone) {
  using P = PhasageEnvelopeError;
  // UnknownEtat is the one reason here that carries a value, and its label must appear between
  // single quotes. The others are fixed sentences, so their entries guard the wording alone,
  // including the function names that tell a user where to turn: chain_phasage for a chain without
  // stages, and solve_phasage for a linear-elastic soil bed.
  expect_texts({
      {AE::Composition{P{P::CombOverPhasing{}}},
       "ENV COMB over phasing states is rejected: a non-superposable (nonlinear staged) state "
       "cannot be linearly summed — use a pointwise ENV envelope "
       "(comb=False), which reads each staged state as-is"},
      {AE::Composition{P{P::UnknownEtat{"G1"}}}, "no ETAT labelled 'G1' in this phasage run"},
      {AE::Composition{P{P::EmptySelection{}}},
       "phasage envelope selection is empty: no ETAT state to envelope (an envelope of zero states "
       "has no extreme)"},
      {AE::Composition{P{P::ShapeMismatch{}}},
       "phasage envelope states differ in shape (DOF count or bar set): they cannot be enveloped "
       "component-wise"},
      {AE::Composition{P{P::EmptyChain{}}},
       "SUITE phasage chain has no stages: chain_phasage requires at least one stage timeline (an "
       "empty stage list is a caller bug, not a degenerate request)"},
      {AE::Composition{P{P::PseNotImplemented{}}},
       "EXEC PHASAGE PSE (staged construction on a PLASTIC/yielding soil bed) is not implemented: "
       "the plastic-soil mechanism (SoilSpring / solve_static_plastic_soil) is wired into the "
       "STATIC solver only, and a staged plastic-soil increment-wise active-set is future work — "
       "recognized as a distinct execution mode and rejected, NOT silently run through the "
       "linear-elastic phasage path. A LINEAR-elastic Bar.soil bed runs correctly through the "
       "plain EXEC PHASAGE (solve_phasage)"},
  });
}

// Covers the reasons for refusing a placed activation: the bar is not in the model, the carrier is
// not a node, the carrier exists but is not yet part of the placed structure, or two carriers are
// equally near.
TEST(AnalysisErrorText, PlacementRefusals) {
  using P = PlacementError;
  // Shared by the whole table, since the outer error adds no bar or node number; any number in the
  // text comes from the inner PlacementError.
  const std::string p = "phasage ActivatePlaced rejected: ";
  // CarrierNotNode and CarrierNotPlaced differ in what the user has to correct: the first number
  // matches no node at all, while the second matches a node that no active bar or support holds at
  // this event. AmbiguousCarriers lists the node to be placed first and then its two carriers in
  // the order given. With 9, 2 and -4 the three values all differ, so exchanging any two of them
  // in the message would be noticed.
  expect_texts({
      {AE::ActivatePlacedRejected{P{P::UnknownBar{77}}},
       p + "bar 77 is not a bar of the model (the placement ledger needs the bar's geometry)"},
      {AE::ActivatePlacedRejected{P{P::CarrierNotNode{5}}},
       p + "carrier node 5 is not a node of the model"},
      {AE::ActivatePlacedRejected{P{P::CarrierNotPlaced{6}}},
       p + "carrier node 6 is not part of the placed structure at this event (not incident to an "
           "active bar, not an active support) — there is no deformed state to lever the "
           "placement from"},
      {AE::ActivatePlacedRejected{P{P::AmbiguousCarriers{9, 2, -4}}},
       p + "node 9 would be placed from two distinct equidistant carriers (2 and -4) whose "
           "repercussions disagree in general — split the activation into ordered events or name "
           "an explicit carrier"},
  });
}

// Covers what can be wrong with a cable event, from a model without cables and an empty list,
// through the state of the named cable and its anchors, to combinations with dates, jacks and free
// components that the cable coupling does not accept.
TEST(AnalysisErrorText, CableEventRefusals) {
  using C = CableEventError;
  // The outer error contributes only this lead-in. Cable, node and component numbers belong to the
  // inner CableEventError, which is why some reasons name a cable and others a support node or an
  // input.
  const std::string p = "phasage cable event rejected: ";
  // Two entries pin unusual number forms. A length of -0.0 must print as -0, keeping the sign that
  // shows where it came from, and it is refused because the length has to be greater than 0. A
  // date of 1e20 must be written with all its digits, 100000000000000000000, not with an exponent.
  // With two numbers, AnchorInactive gives the cable and then the node, and NoStiffness the node
  // and then the component.
  expect_texts({
      {AE::CableEventRejected{C{C::NoCables{}}},
       p + "the model has no cable elements: add Model::cables entries (Python add_cable_element) "
           "and run the cable-aware driver (solve_phasage_cables / PhasageRun::new_with_cables)"},
      {AE::CableEventRejected{C{C::EmptyList{}}},
       p + "the event names no cable (empty list) — a cable event must order something"},
      {AE::CableEventRejected{C{C::MissingCable{3}}},
       p + "cable element 3 does not exist in the model"},
      {AE::CableEventRejected{C{C::DuplicateCable{3}}},
       p + "cable element 3 appears twice in one event — two simultaneous orders for one cable "
           "are ambiguous; split into ordered events"},
      {AE::CableEventRejected{C{C::AlreadyActive{3}}},
       p + "cable element 3 is already active — re-activation has no re-cast semantics (use "
           "TensionCables to change its tension/length)"},
      {AE::CableEventRejected{C{C::NotActive{3}}},
       p + "cable element 3 is not active at this point of the timeline — ActivateCables first "
           "(the legacy implicit activation by first tensioning and its inactive-flexible "
           "ponderation are deliberately not copied)"},
      {AE::CableEventRejected{C{C::AnchorInactive{3, 21}}},
       p + "cable element 3: anchor node 21 is not part of the active structure (no active bar "
           "reaches it and it carries no active support) — the staged auto-clamp would park the "
           "cable pull in a phantom reaction; activate the carrying bar/support first"},
      {AE::CableEventRejected{C{C::BadLength{3, -0.0}}},
       p + "cable element 3: the ordered/resulting unstrained length -0 must be finite and > 0"},
      {AE::CableEventRejected{C{C::ThermalNotFinite{"delta_t"}}},
       p + "CableThermal input delta_t is not finite"},
      {AE::CableEventRejected{C{C::DateWithCables{1e20}}},
       p + "Date(100000000000000000000) with ACTIVE cable elements: the cable-creep coupling of "
           "the interval is not implemented — advance the clock before "
           "activating cables, or keep the cable stages date-free"},
      {AE::CableEventRejected{C{C::JackToZeroReaction{14}}},
       p + "JackToZero(Reaction) on support node 14 while cables are active: the unit-influence "
           "reaction-zeroing algebra is linear-only and a catenary-coupled structure violates it "
           "— use Jack with an explicit displacement, or JackToZero(Displacement)"},
      {AE::CableEventRejected{C{C::NoStiffness{14, 4}}},
       p + "node 14 component 4 is free but carries no stiffness source (no bar, no spring; "
           "cables carry no moment and no rotational stiffness) — block it with a support"},
  });
}

// Gathers five small reason types, each wrapped by its own outer error. Most of the outer errors
// name the event only, so the reason must carry the bar number; ModifySectionRejected holds the
// bar itself, and its reasons simply say "the bar".
TEST(AnalysisErrorText, TendonStrandAndSectionReasons) {
  using L = PrestressLossRatioReason;
  using D = DetensionReason;
  using M = ModifySectionReason;
  using B = ReleaseBenchReason;
  using G = GroutReason;
  // The event name appears twice in most of these texts, once from the outer error and once at the
  // start of the reason, and both are expected. The ratio 1.5 lies outside the half-open range (0,
  // 1], where 1 is allowed and 0 is not. UnderTimeLaw prints the clock start 28.25 without
  // rounding. NoLiveTendon exists for both detensioning and grouting, with a different hint in
  // each, so the two are checked separately.
  expect_texts({
      {AE::PrestressLossRatioRejected{L{L::BadRatio{1.5}}},
       "phasage PrestressLossRatio event rejected: PrestressLossRatio: ratio 1.5 is not a real "
       "fraction in (0, 1] (a manual deferred-loss fraction must be > 0 and <= 1)"},
      {AE::PrestressLossRatioRejected{L{L::NoBar{}}},
       "phasage PrestressLossRatio event rejected: PrestressLossRatio names no bar (empty list)"},
      {AE::PrestressLossRatioRejected{L{L::NoLossyTendon{11}}},
       "phasage PrestressLossRatio event rejected: PrestressLossRatio: bar 11 carries no live "
       "loss-bearing tendon (Ap > 0) to apply a deferred-loss fraction to (tension a lossy tendon "
       "on it first)"},
      {AE::DetensionRejected{D{D::NoBar{}}},
       "phasage Detension event rejected: Detension names no bar (empty list)"},
      {AE::DetensionRejected{D{D::NoLiveTendon{11}}},
       "phasage Detension event rejected: Detension: bar 11 carries no live tendon to de-tension "
       "(tension one first, or it was already de-tensioned)"},
      {AE::ModifySectionRejected{2, M{M::BarInactive{}}},
       "phasage ModifySection on bar 2 rejected: the bar is not an active bar of the model at this "
       "event (activate it first)"},
      {AE::ModifySectionRejected{2, M{M::UnknownSection{404}}},
       "phasage ModifySection on bar 2 rejected: section 404 does not exist in the model's section "
       "pool"},
      {AE::ModifySectionRejected{2, M{M::UnderTimeLaw{28.25}}},
       "phasage ModifySection on bar 2 rejected: the bar is subject to the run's time-dependent "
       "law (live creep clock t0 = 28.25 days spans the swap): a later Date would creep the OLD "
       "layer's locked-in forces on the NEW section's rigidities — rejected until E3 (per-layer "
       "creep cores); scope the law away from this bar (concrete.material) or swap before "
       "activation under the law"},
      {AE::ReleaseBenchRejected{B{B::NoBar{}}},
       "phasage ReleaseBench event rejected: ReleaseBench names no bar (empty list)"},
      {AE::ReleaseBenchRejected{B{B::NoStrand{7}}},
       "phasage ReleaseBench event rejected: ReleaseBench: bar 7 carries no live on-bench "
       "pretensioned strand to release (tension a pretensioned strand on it first, or it was "
       "already released)"},
      {AE::GroutRejected{G{G::NoBar{}}},
       "phasage Grout event rejected: Grout names no bar (empty list)"},
      {AE::GroutRejected{G{G::NoLiveTendon{7}}},
       "phasage Grout event rejected: Grout: bar 7 carries no live tendon to grout (tension it "
       "first)"},
      {AE::GroutRejected{G{G::AlreadyBonded{7}}},
       "phasage Grout event rejected: Grout: every live tendon on bar 7 is already bonded "
       "(double-grout)"},
  });
}

// If a payload were pasted into a format string before formatting, the {} and {0} inside it would
// be taken for placeholders and then be replaced or rejected. The expected text shows them
// untouched.
TEST(AnalysisErrorText, TextsWithBracesPassThroughVerbatim) {
  // Payload texts are data, never templates.
  EXPECT_EQ(AnalysisError(AE::TangentRefused{"field {} {0}"}).message(),
            "saved tangent refused: field {} {0}");
  // Here the braces sit one level deeper: the inner error puts them between quotes, and the outer
  // one passes that finished text on. Using the inner text as a template at the second stage would
  // lose them, even if the first stage was correct.
  EXPECT_EQ(AnalysisError(AE::Composition{PhasageEnvelopeError{
                              PhasageEnvelopeError::UnknownEtat{"{}"}}})
                .message(),
            "no ETAT labelled '{}' in this phasage run");
}

}  // namespace
}  // namespace ksn::analysis
