// The inside of a reglage: unknowns and targets resolved against the model, the linear and
// cable paths that measure observables and linearise them, and the outer-loop steps.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ksn/analysis/reglage.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/solver/csc_matrix.hpp"

namespace ksn::analysis::reglage {

/// An unknown resolved against the model.
struct ResolvedUnknown {
  bool is_cable = false;
  /// Position of the template case in the load-case list, or of the cable in the cable list.
  std::size_t index = 0;
  /// The cable's model `l0` (cable unknowns only).
  double base_l0 = 0.0;
};

/// Selector kinds of a resolved target.
enum class SelectorKind : std::uint8_t { Displacement = 0, Reaction = 1, BarForce = 2, CableTension = 3 };

/// A target resolved against the model.
struct ResolvedTarget {
  /// False for an equality, including a range with two equal sides.
  bool is_range = false;
  /// The equality value or the lower side.
  double lower = 0.0;
  /// The upper side (ranges only).
  double upper = 0.0;
  SelectorKind selector_kind = SelectorKind::Displacement;
  /// Full-layout DOF 6 p + dof; bar position; cable position.
  std::size_t index = 0;
  /// 6 end + comp (bar forces only).
  std::size_t component = 0;
};

/// The kinds of quantity whose size in the structure scales the violations of a target's goal.
enum class ObservableFamily : std::uint8_t {
  Translation,
  Rotation,
  ReactionForce,
  ReactionMoment,
  BarEndForce,
  BarEndMoment,
  CableTension
};
inline constexpr std::size_t kObservableFamilies = 7;

/// The largest magnitude of each family in one state (family order).
using FamilySizes = std::array<double, kObservableFamilies>;

/// @brief The family of a target's observable: translations and rotations, force and moment
/// reactions, bar end forces (N, Ty, Tz) and moments (Mx, My, Mz), cable horizontal tensions.
ObservableFamily observable_family(const ResolvedTarget& target);

/// The validated problem, unknowns and targets in the caller's order.
struct ResolvedProblem {
  std::vector<ResolvedUnknown> unknowns;
  std::vector<ResolvedTarget> targets;
  std::vector<double> weights;
  std::vector<std::pair<double, double>> bounds;
  /// The ids of the model's cables, in model order: the cables every pass keeps in tension.
  std::vector<std::int64_t> cable_ids;
};

/// @brief Options, counts, unknowns, supports, model, targets and the equality count, first
/// failure wins.
std::expected<ResolvedProblem, ReglageError> resolve_reglage(const model::Model& model,
                                                             std::span<const ReglageUnknown> unknowns,
                                                             std::span<const ReglageTarget> targets,
                                                             const ReglageOptions& options);

/// Observables at one factor vector (target order) and, on the cable path, the equilibrium.
struct Measurement {
  /// The factor vector measured.
  std::vector<double> factors;
  std::vector<double> observables;
  /// Per target, the size of its observable's family in the measured structure: what the
  /// re-analysis resolves it against, and so the scale of its goal's violation.
  std::vector<double> sizes;
  std::optional<CableStaticResults> state;
  /// On the cable path, each cable's horizontal tension H, model order.
  std::vector<double> tensions;
};

/// Row i, column j = d observable i / d factor j. On the cable path the targets' rows are
/// followed by one row per cable of the model: d H / d factor j.
using SensitivityRows = std::vector<std::vector<double>>;

/// The cables a pass keeps in tension: each one's H at the measured state and its row.
struct TautRows {
  std::span<const double> tensions;
  std::span<const std::vector<double>> rows;
};

/// Superposition of solved cases: base observables and constant sensitivities.
struct LinearPath {
  std::vector<double> y0;
  SensitivityRows rows;
  /// Per target, its family's size in the base state and in each template case: a
  /// superposition sums terms of these sizes times the factors.
  std::vector<double> base_sizes;
  std::vector<std::vector<double>> template_sizes;
  /// Superposition carries no rounding of a solve's own into the goals: empty.
  std::vector<double> goal_rounding;
  /// The observables are linear in the factors: a linearised step is exact.
  static constexpr bool kExact = true;

  Measurement measure(std::span<const double> factors) const;
  std::expected<SensitivityRows, ReglageError> sensitivities(const Measurement&) const { return rows; }
};

/// @brief Solves every load case once and builds the superposition.
std::expected<LinearPath, ReglageError> build_linear_path(const model::Model& model, const ResolvedProblem& problem);

/// Cable statics re-run at every factor vector, linearised on the coupled tangent.
struct CablePath {
  /// Re-solved at each measurement; its one load case is the working case.
  model::Model solve_copy;
  /// Carries the current lengths at each linearisation.
  model::Model tangent_copy;
  std::size_t base_load_count = 0;
  assembly::DofMap dofs;
  assembly::SupportFrames frames;
  std::vector<assembly::BarElement> elements;
  /// Bars and support springs over the free equations.
  solver::CscMatrix k_frame;
  std::vector<model::Vec3> positions;
  /// Node id to position in the node list.
  std::unordered_map<model::Id, std::size_t> node_index;
  /// Per unknown: the template case's loads (nodal forces only), empty for a cable unknown.
  std::vector<std::vector<model::Load>> template_loads;
  /// Per unknown: the template's free-equation and full-layout load vectors.
  std::vector<std::vector<double>> template_free;
  std::vector<std::vector<double>> template_full;
  std::vector<ResolvedUnknown> unknowns;
  std::vector<ResolvedTarget> targets;
  CableStaticOptions cable_static;
  bool any_reaction = false;
  /// Per target, what rounding leaves of its observable at the last linearisation: the
  /// response to a change of every cable's length by the rounding of its chord (as many units
  /// in its last place as cable statics accepts at its rounding floor), the cables' shares
  /// added in quadrature.
  std::vector<double> goal_rounding;
  static constexpr bool kExact = false;

  std::expected<Measurement, ReglageError> measure(std::span<const double> factors);
  std::expected<SensitivityRows, ReglageError> sensitivities(const Measurement& measurement);
};

/// @brief Frame stiffness, element records, template loads and the working copies.
std::expected<CablePath, ReglageError> build_cable_path(const model::Model& model, const ResolvedProblem& problem,
                                                        const ReglageOptions& options);

/// @brief Writes a factor vector into a working model: its working case truncated to the
/// base loads, then each template's nodal forces scaled, and each cable's length moved.
void apply_factors(model::Model& working, std::size_t base_load_count,
                   std::span<const std::vector<model::Load>> template_loads,
                   std::span<const ResolvedUnknown> unknowns, std::span<const double> factors);

/// @brief |y − a| for an equality; the distance outside a range.
double goal_distance(const ResolvedTarget& target, double observable);

/// @brief The goal distance over the size of the observable's family in the structure (never
/// below the smallest normal double), so that one problem is judged alike in any units.
double scaled_violation(const ResolvedTarget& target, double observable, double size);

/// One equality row of the rank test.
struct EqualityRow {
  std::vector<double> coefficients;
  std::size_t target = 0;
  double value = 0.0;
};

/// @brief Refuses linearly dependent equality rows, naming them as redundant or contradictory.
std::expected<void, ReglageError> check_equality_rank(std::span<const EqualityRow> rows, double svd_rank_tol);

/// @brief The linearised problem in absolute factors about (x, y), with a row H + dH (x' - x)
/// >= 0 per cable of `taut`.
OptimProblem build_optim_problem(std::size_t unknown_count, std::span<const double> weights,
                                 std::span<const std::pair<double, double>> bounds, const SensitivityRows& rows,
                                 std::span<const ResolvedTarget> targets, std::span<const double> y,
                                 std::span<const double> x, TautRows taut = {});

/// @brief Per target and per unknown, the net multipliers of a solution.
std::pair<std::vector<double>, std::vector<double>> net_multipliers(const OptimSolution& solution,
                                                                    const OptimProblem& problem,
                                                                    std::size_t target_count,
                                                                    std::size_t unknown_count);

/// @brief e.g. "unknown 0 upper bound on CaseFactor { case: 3 }", "cable 7 in tension (a stay
/// cannot push)" (`cable_ids` naming the cables by model position).
std::string constraint_label(const RowOrigin& origin, std::span<const ReglageTarget> targets,
                             std::span<const ReglageUnknown> unknowns, std::span<const std::int64_t> cable_ids = {});

/// The caller's records and the resolved problem that one loop runs on.
struct LoopInput {
  std::span<const ReglageUnknown> unknowns;
  std::span<const ReglageTarget> targets;
  const ResolvedProblem& problem;
  NormObjective objective;
  const ReglageOptions& options;
};

/// @brief The answer's first cable unknown that hangs by its own weight instead of standing taut:
/// it hangs by form finding's rule (`CableLowerEnd::hangs`) and leaves its lower anchor downwards
/// (`CableLowerEnd::holds_down`), a loop below that anchor whose weight holds the deck down. Goals
/// met only with a stay paid out that far are no adjustment a stay in service gives: refused as an
/// infeasible constraint set naming the goals that fix the answer (the equalities and the range
/// sides it holds) and the cable; absent when every cable unknown is taut. A stay that hangs by
/// form finding's rule alone still pulls its anchor up, and another norm may meet the same goals
/// with it tauter: the answer stands.
std::optional<ReglageError> hanging_unknown(const CablePath& path, const LoopInput& in, const ReglageResults& answer);

/// What one optimisation pass gives the loop.
struct PassOutcome {
  std::vector<double> factors;
  OptimSolution solution;
  OptimProblem optim;
};

/// @brief Rank test, problem and optimisation of one pass at (x, y) with its rows; `curvature`
/// (L2 only) is added to the objective of the linearised problem.
std::expected<PassOutcome, ReglageError> optimise_pass(const LoopInput& in, const SensitivityRows& rows,
                                                       std::span<const double> y, std::span<const double> x,
                                                       const QpCurvature& curvature = {});

/// @brief What the user is told when a pass's optimiser fails otherwise than by an infeasible
/// set (`error`: a singular or unconverged solve, an optimum that misses its own conditions, all
/// of them the rows' conditioning at the state reached, not a fault of the code): equality goals
/// whose rows are dependent to `kNearDependent` of their size are named as dependent or
/// contradictory; otherwise every goal is named as one that cannot be met within the passes.
ReglageError pass_failure(const LoopInput& in, const SensitivityRows& rows, OptimError error);

/// The smallest singular value, relative to the largest, below which `pass_failure` reads
/// equality rows as dependent.
inline constexpr double kNearDependent = 1e-6;

/// @brief Why goals a pass could not meet are out of reach, when it is that the cables would have
/// to push: the linearised problem at (x, y) with every cable of `taut` kept in tension (its H
/// from the measured state, linearised like the goals), refused as infeasible by the simplex,
/// naming the goals, the bounds and the cables involved. Absent when that problem is feasible or
/// holds no cable. A cable with weight never reaches H = 0, so a pass never asks for it: the
/// linearisation of a cable paying out bends H down past zero where the cable itself only
/// sags, which reads goals a few passes away as out of reach.
std::optional<ReglageError> slack_diagnosis(const LoopInput& in, const SensitivityRows& rows, TautRows taut,
                                            std::span<const double> y, std::span<const double> x);

/// @brief The largest scaled violation over all targets (NaN never replaces the maximum).
double max_scaled_violation(std::span<const ResolvedTarget> targets, std::span<const double> y,
                            std::span<const double> sizes);

/// The largest weighted factor change that one pass cannot tell from rounding, for goals
/// known to a scaled violation v: per_violation v + rounding.
struct FactorResolution {
  /// What goals known to a unit scaled violation leave open in the active rows.
  double per_violation = 0.0;
  /// The optimiser's rounding of the factors through the rows' conditioning.
  double rounding = 0.0;
  double at(double violation) const { return per_violation * violation + rounding; }
};

/// @brief The resolution of the factors through the active rows (targets `active_targets`,
/// columns of the unknowns `free_unknowns` not held at a bound), in the objective's weighted
/// factors of largest size `factor_size`; zero without active rows.
FactorResolution factor_resolution(const SensitivityRows& rows, std::span<const double> sizes,
                                   std::span<const double> weights, std::span<const unsigned char> active_targets,
                                   std::span<const unsigned char> free_unknowns, double factor_size,
                                   double svd_rank_tol);

/// @brief The result record of the pass that met both tolerances.
ReglageResults loop_result(const LoopInput& in, Measurement measurement, const PassOutcome& pass,
                           std::size_t passes, double violation, std::vector<double> trace);

/// The two services a path gives the outer loop.
struct PathServices {
  std::function<std::expected<Measurement, ReglageError>(std::span<const double>)> measure;
  std::function<std::expected<SensitivityRows, ReglageError>(const Measurement&)> sensitivities;
  /// The observables are linear in the factors, so a linearised step is exact.
  bool exact = false;
  /// Per target, the rounding of its observable at the last linearisation (empty for none).
  std::function<std::vector<double>()> goal_rounding;
};

/// @brief Sequential solves of the linearised problem from factors 0 until the step and the
/// scaled violation are small, or `max_outer` passes have run.
///
/// A goal's violation is scaled by the size of its family in the measured state or in the
/// state at factors 0, whichever is larger, and on a path that reports the goals' rounding
/// (`PathServices::goal_rounding`) by no less than the size at which that rounding is
/// `tol_feas_rel` of it: the goal is then met to its rounding, which also bounds how finely a
/// pass resolves the factors. The factors have settled when a pass's weighted step
/// is within `tol_drift_rel` of the factors or what the pass resolves, or, the goals met, when it
/// changes the objective at second order by no more than the objective's rounding.
///
/// Each pass linearises at the current state and solves the linearised problem; unless the
/// path is exact or the step is already below `tol_drift_rel`, the step towards its solution
/// is halved until the l1 merit (the objective plus penalised scaled violations, penalties
/// above the goals' multipliers) decreases enough, a re-analysis that fails counting as no
/// decrease (a settled step whose re-analysis fails is halved so too). Under L2 and L1 the
/// linearised objective also carries a damped BFGS estimate of the goals' curvature (the change
/// of the multiplier-weighted sensitivities between passes), so a problem whose goals bend
/// under the adjustment converges superlinearly instead of crawling or cycling between the
/// vertices of its linearisations; under L1 from the first curvature a step measures. Linf stays a linear programme, of whose minimisers (a face when
/// the norm leaves the factors below the largest free) each pass takes the one nearest the
/// factors measured (`minimize_norm`'s `near`): the first pass the least-l2 one, and a pass
/// that finds the factors optimal keeps them, where the vertex the pivoting picked hopped
/// between answers of equal norm. Linear passes settle only on a vertex of the goals and the
/// bounds: when they run out with a factor held at the largest with one sign in one pass and
/// the other in a later one, the passes are run again from the start carrying the curvature as
/// under L1 (up to `max_outer` more; `iterations` counts both runs). A converged answer meets the
/// first-order conditions of the problem.
std::expected<ReglageResults, ReglageError> run_outer_loop(const PathServices& path, const LoopInput& in);

/// @brief `run_outer_loop` on a path's measurement and linearisation.
template <class Path>
std::expected<ReglageResults, ReglageError> run_reglage_loop(Path& path, const LoopInput& in) {
  const PathServices services{
      [&path](std::span<const double> x) -> std::expected<Measurement, ReglageError> { return path.measure(x); },
      [&path](const Measurement& m) { return path.sensitivities(m); },
      Path::kExact,
      [&path] { return path.goal_rounding; }};
  return run_outer_loop(services, in);
}

}  // namespace ksn::analysis::reglage
