// The error of a reglage (tension and load adjustment): refused options, unknowns, targets
// and models, dependent or unreachable goals, and the failures of the layers below; with the
// plain-structure debug texts of unknowns and selectors that its messages quote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/cable_static_error.hpp"
#include "ksn/analysis/optim_records.hpp"
#include "ksn/analysis/reglage_problem.hpp"

namespace ksn::analysis {

/// The dense caps of a reglage: unknowns, then targets.
inline constexpr std::size_t kReglageMaxUnknowns = 256;
inline constexpr std::size_t kReglageMaxTargets = 1024;

/// Why a reglage failed (variants in this order).
struct ReglageError {
  struct BadOptions { std::string reason; };
  struct NoUnknown {};
  struct NoTarget {};
  struct TooLarge { std::size_t unknowns = 0; std::size_t targets = 0; };
  struct DuplicateUnknown { std::size_t index = 0; };
  struct BadWeight { double weight = 0.0; std::size_t index = 0; };
  struct BoundsCrossed { std::size_t index = 0; };
  /// A bound that is no bound: NaN, a lower bound of +inf or an upper bound of -inf. `lower`
  /// says which side.
  struct BadBound { std::size_t index = 0; bool lower = true; double value = 0.0; };
  struct UnknownMissingCase { std::int64_t load_case = 0; };
  struct UnknownMissingCable { std::int64_t cable = 0; };
  struct TargetMissingNode { std::int64_t node = 0; };
  struct TargetMissingBar { std::int64_t bar = 0; };
  struct TargetMissingCable { std::int64_t cable = 0; };
  struct BadTarget { std::size_t index = 0; std::string reason; };
  struct ReactionNotBlocked { std::int64_t node = 0; std::size_t dof = 0; };
  struct DisplacementBlocked { std::int64_t node = 0; std::size_t dof = 0; };
  struct RotatedReaction { std::int64_t node = 0; };
  struct UnilateralSupport { std::int64_t node = 0; };
  struct CablePathCases { std::size_t count = 0; };
  struct CablePathLoadKind { std::int64_t load_case = 0; std::string kind; };
  struct OverDetermined { std::size_t equalities = 0; std::size_t unknowns = 0; };
  struct DependentTargets { std::vector<std::size_t> targets; };
  struct ContradictoryTargets { std::vector<std::size_t> targets; };
  struct Infeasible { std::vector<std::string> labels; };
  struct SvdNotConverged { std::size_t sweeps = 0; };
  /// A pass that found no step meeting the goals `goals` (their labels) at the state reached:
  /// `error` is the optimiser's own account, kept for the record and never printed.
  struct Optimizer { OptimError error; std::vector<std::string> goals; };
  struct CableEquilibrium { CableStaticError error; };
  struct Analysis { AnalysisError error; };
  /// `trace` holds the largest scaled violation after each pass; it is not printed. `pushing`
  /// names, when the goals are unmet at the last state and could be met from there only with a
  /// cable pushing, the goals, bounds and cables involved.
  struct NotConverged {
    std::size_t passes = 0;
    double max_violation = 0.0;
    double drift = 0.0;
    std::vector<double> trace;
    std::vector<std::string> pushing;
  };

  using Variant =
      std::variant<BadOptions, NoUnknown, NoTarget, TooLarge, DuplicateUnknown, BadWeight, BoundsCrossed, BadBound,
                   UnknownMissingCase, UnknownMissingCable, TargetMissingNode, TargetMissingBar,
                   TargetMissingCable, BadTarget, ReactionNotBlocked, DisplacementBlocked, RotatedReaction,
                   UnilateralSupport, CablePathCases, CablePathLoadKind, OverDetermined, DependentTargets,
                   ContradictoryTargets, Infeasible, SvdNotConverged, Optimizer, CableEquilibrium, Analysis,
                   NotConverged>;
  Variant value;

  /// The text the user sees, e.g. "reglage needs at least one unknown".
  std::string message() const;
};

/// "CaseFactor { case: 3 }" or "CableL0 { cable: 7 }".
std::string debug_text(const UnknownKind& kind);

/// e.g. "Displacement { node: 4, dof: 2 }", "BarForce { bar: 5, end: Origin, comp: 4 }".
std::string debug_text(const ResponseSelector& selector);

}  // namespace ksn::analysis
