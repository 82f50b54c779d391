// Reglage (tension and load adjustment): the factors of template load cases and of cable
// unstrained-length changes that drive chosen observables into their goals with the least
// weighted norm, by linearise, optimise and re-analyse passes.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/cable_static.hpp"
#include "ksn/analysis/norm_objective.hpp"
#include "ksn/analysis/optim_records.hpp"
#include "ksn/analysis/reglage_error.hpp"
#include "ksn/analysis/reglage_problem.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// Settings of a reglage, validated in this order (cable_static by the first cable solve).
struct ReglageOptions {
  /// Every equilibrium solve of the cable path.
  CableStaticOptions cable_static{};
  /// Cap on outer passes (>= 1).
  std::size_t max_outer = 30;
  /// Bound on the factor drift (finite, > 0): a pass's largest weighted factor change over the
  /// largest weighted factor. A change within what the pass can resolve (the goals known to
  /// their violation through the active sensitivity rows, the optimiser's rounding) counts as
  /// settled whatever this bound, so that met goals end the loop in any units.
  double tol_drift_rel = 1e-10;
  /// Bound on the largest scaled violation (finite, > 0).
  double tol_feas_rel = 1e-9;
  /// Relative singular-value threshold of the equality rank test, in (0, 1).
  double svd_rank_tol = 1e-10;
};

/// A converged reglage.
struct ReglageResults {
  /// One per unknown: case amplitudes, cable length changes (m).
  std::vector<double> factors;
  /// One per target, measured on the final re-analysed state.
  std::vector<double> observables;
  /// The chosen norm of the weighted factors at the last pass: Σ w|x| (L1), sqrt(Σ (w x)²)
  /// (L2), max w|x| (Linf). The multipliers below are those of the optimiser's objective,
  /// which for L2 is the squared sum.
  double objective = 0.0;
  /// Outer passes performed.
  std::size_t iterations = 0;
  /// Largest scaled violation after the last re-analysis: a goal's distance over the largest
  /// magnitude of its observable's family in the re-analysed structure.
  double max_violation = 0.0;
  /// Largest scaled violation after each pass.
  std::vector<double> violation_trace;
  /// Per target: the equality multiplier, or mu(upper side) − mu(lower side).
  std::vector<double> target_multipliers;
  /// Per unknown: mu(upper bound) − mu(lower bound).
  std::vector<double> bound_multipliers;
  KktResiduals kkt;
  /// The final equilibrium on the cable path; absent on the linear path.
  std::optional<CableStaticResults> state;
};

/// @brief Validates, resolves and runs a reglage; the model is never modified.
std::expected<ReglageResults, ReglageError> solve_reglage(const model::Model& model,
                                                          std::span<const ReglageUnknown> unknowns,
                                                          std::span<const ReglageTarget> targets,
                                                          NormObjective objective, const ReglageOptions& options);

/// @brief The weights of the unknowns, in order.
std::vector<double> reglage_unknown_weights(std::span<const ReglageUnknown> unknowns);

/// @brief The (lower, upper) bounds of the unknowns, in order.
std::vector<std::pair<double, double>> reglage_unknown_bounds(std::span<const ReglageUnknown> unknowns);

}  // namespace ksn::analysis
