// The error of every analysis driver: the failures of the model, assembly and solver layers
// carried unchanged, plus what only a driver sees (non-convergence, features refused up
// front, refusals of staged-construction events, snapshots and saved tangents).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ksn/analysis/bar_end.hpp"
#include "ksn/analysis/event_reasons.hpp"
#include "ksn/analysis/staged_event_errors.hpp"
#include "ksn/assembly/assembly_error.hpp"
#include "ksn/elements/cable_error.hpp"
#include "ksn/model/concrete.hpp"
#include "ksn/model/validate.hpp"
#include "ksn/solver/solver_error.hpp"

namespace ksn::analysis {

namespace detail {

template <class T, class V>
struct IsAlternative : std::false_type {};
template <class T, class... A>
struct IsAlternative<T, std::variant<A...>> : std::bool_constant<(std::is_same_v<T, A> || ...)> {};

}  // namespace detail

/// Why an analysis failed (variants in this order). `message()` is the text the user reads.
struct AnalysisError {
  struct Model { model::ModelError error; };
  struct Assembly { assembly::AssemblyError error; };
  struct Solve { solver::SolverError error; };
  /// `what` names the iteration; `iterations` is the cap that was reached.
  struct NotConverged { std::string what; std::size_t iterations = 0; };
  struct DateBackward { double date = 0.0; double clock = 0.0; };
  struct TendonOnDeactivatedBar { double date = 0.0; std::int64_t bar = 0; };
  struct LoadOnInactiveBar { std::int64_t bar = 0; };
  struct HingeRejected { std::int64_t bar = 0; BarEnd end = BarEnd::Origin; HingeEventError reason; };
  /// `driver` is the refusing analysis, `lifted_by` what would lift the refusal.
  struct CablesRejected { std::string driver; std::string lifted_by; };
  struct ModelFingerprintMismatch { std::uint64_t saved = 0; std::uint64_t presented = 0; };
  struct ConcreteFingerprintMismatch { std::uint64_t saved = 0; std::uint64_t presented = 0; };
  struct SnapshotLayout { std::string field; std::size_t length = 0; std::size_t required = 0; };
  struct TangentRefused { std::string reason; };
  struct InactiveSupport { std::int64_t node = 0; };
  /// `component` is the DOF index 0..5.
  struct JackNotRigid { std::int64_t node = 0; std::size_t component = 0; };
  struct JackZeroScale { std::int64_t node = 0; std::size_t component = 0; };
  /// A jack whose `value` imposes a `displacement` that is NaN or infinite.
  struct JackNotFinite {
    std::int64_t node = 0;
    std::size_t component = 0;
    double value = 0.0;
    double displacement = 0.0;
  };
  struct WeightNotFinite { std::string label; double weight = 0.0; };
  struct LedgersInvalidated { std::string event; };
  struct NoVariantBranches {};
  /// Displays the inner error's text alone.
  struct Composition { PhasageEnvelopeError error; };
  struct ActivatePlacedRejected { PlacementError error; };
  struct HereditarySnapshot { std::string kernel; };
  struct ModifySectionRejected { std::int64_t bar = 0; ModifySectionReason reason; };
  struct CableEventRejected { CableEventError error; };
  struct GroutRejected { GroutReason reason; };
  /// `cable` is the cable element id.
  struct CoupledCable { std::int64_t cable = 0; elements::CableError error; };
  /// `residual` and `tol` print in exponent form with three decimals.
  struct CoupledNotConverged { std::size_t iterations = 0; double residual = 0.0; double tol = 0.0; };
  struct RegimeGuard { RegimeError error; };
  /// `kind` is a short code such as "unsupported" or "beyond_critical".
  struct SecondOrderIncrement { std::string kind; std::string message; };
  struct CorotationalIncrement { std::string kind; std::string message; };
  struct BondProfile { std::int64_t bar = 0; std::string message; };
  struct ReleaseBenchRejected { ReleaseBenchReason reason; };
  struct DetensionRejected { DetensionReason reason; };
  struct PrestressLossRatioRejected { PrestressLossRatioReason reason; };
  /// `t0` is the refused phasage clock start, days.
  struct ClockStartNotFinite { double t0 = 0.0; };
  /// `date` is the refused Date, days (+inf; NaN and -inf go backward).
  struct DateNotFinite { double date = 0.0; };
  /// An influence effect whose `argument` (bar, node, xi, comp) has a `value` (its text) that
  /// is not `must_be`.
  struct InfluenceTargetMissing { std::string argument; std::string value; std::string must_be; };
  /// Influence-line load nodes whose path in plan turns back: `node` lies behind the direction
  /// of the step from node `from` to node `at` before it.
  struct InfluenceLineFoldsBack { std::int64_t from = 0; std::int64_t at = 0; std::int64_t node = 0; };
  /// A tendon whose loss inputs cannot give a sound force; `reason` names the input.
  struct TendonLossesRejected { std::int64_t bar = 0; std::string reason; };
  /// A staged activation or removal (`where`: the event or stage list) naming a bar the model
  /// lacks, or (`support`) a node that carries no support of the model.
  struct UnknownStageId { std::string where; bool support = false; std::int64_t id = 0; };
  /// Nonlinear supports or soil of a load case that cannot hold the structure in one
  /// position; `what` says which of them lift off or yield and what is left.
  struct SupportsGiveWay { std::int64_t load_case = 0; std::string what; };
  /// A staged run's concrete law with a number outside its domain.
  struct ConcreteLawRejected { model::ConcreteError error; };

  using Variant =
      std::variant<Model, Assembly, Solve, NotConverged, DateBackward, TendonOnDeactivatedBar,
                   LoadOnInactiveBar, HingeRejected, CablesRejected, ModelFingerprintMismatch,
                   ConcreteFingerprintMismatch, SnapshotLayout, TangentRefused, InactiveSupport,
                   JackNotRigid, JackZeroScale, JackNotFinite, WeightNotFinite, LedgersInvalidated,
                   NoVariantBranches, Composition, ActivatePlacedRejected, HereditarySnapshot,
                   ModifySectionRejected, CableEventRejected, GroutRejected, CoupledCable,
                   CoupledNotConverged, RegimeGuard, SecondOrderIncrement, CorotationalIncrement,
                   BondProfile, ReleaseBenchRejected, DetensionRejected,
                   PrestressLossRatioRejected, ClockStartNotFinite, DateNotFinite,
                   InfluenceTargetMissing, InfluenceLineFoldsBack, TendonLossesRejected, UnknownStageId,
                   SupportsGiveWay, ConcreteLawRejected>;
  Variant value;

  /// Any variant, e.g. `AnalysisError(AnalysisError::NotConverged{"soil", 50})`.
  template <class V>
    requires detail::IsAlternative<std::remove_cvref_t<V>, Variant>::value
  AnalysisError(V&& v) : value(std::forward<V>(v)) {}
  /// A model error carried unchanged (`Model`).
  AnalysisError(model::ModelError e) : value(Model{std::move(e)}) {}
  /// An assembly error carried unchanged (`Assembly`).
  AnalysisError(assembly::AssemblyError e) : value(Assembly{std::move(e)}) {}
  /// A solver error carried unchanged (`Solve`).
  AnalysisError(solver::SolverError e) : value(Solve{std::move(e)}) {}

  /// The text the user sees, e.g. "model error: bar 3 has zero length".
  std::string message() const;
};

/// Driver name carried by the refusal of cable elements in the linear static pipeline.
inline constexpr const char* kLinearPipelineDriver =
    "the linear static pipeline (solve_static and everything composed on it)";
/// What lifts the refusal of cable elements in the linear static pipeline.
inline constexpr const char* kLinearPipelineCablesLiftedBy =
    "solve_cable_static is the cable-aware driver; linear consumption of the K_comb "
    "surrogate is a separate, regime-stamped item";

}  // namespace ksn::analysis
