// The inside of a reglage: unknowns and targets resolved against the model, the linear and
// cable paths that measure observables and linearise them, and the outer-loop steps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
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
  /// Divisor of the target's violations.
  double scale = 1.0;
};

/// The validated problem, unknowns and targets in the caller's order.
struct ResolvedProblem {
  std::vector<ResolvedUnknown> unknowns;
  std::vector<ResolvedTarget> targets;
  std::vector<double> weights;
  std::vector<std::pair<double, double>> bounds;
};

/// @brief Options, counts, unknowns, supports, model, targets and the equality count, first
/// failure wins.
std::expected<ResolvedProblem, ReglageError> resolve_reglage(const model::Model& model,
                                                             std::span<const ReglageUnknown> unknowns,
                                                             std::span<const ReglageTarget> targets,
                                                             const ReglageOptions& options);

/// Observables at one factor vector (target order) and, on the cable path, the equilibrium.
struct Measurement {
  std::vector<double> observables;
  std::optional<CableStaticResults> state;
};

/// Row i, column j = d observable i / d factor j.
using SensitivityRows = std::vector<std::vector<double>>;

/// Superposition of solved cases: base observables and constant sensitivities.
struct LinearPath {
  std::vector<double> y0;
  SensitivityRows rows;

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
  /// The factor vector of the last measurement, re-applied before its linearisation.
  std::vector<double> last_factors;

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

/// @brief |y − a| / s for an equality; the distance outside a range over s.
double scaled_violation(const ResolvedTarget& target, double observable);

/// One equality row of the rank test.
struct EqualityRow {
  std::vector<double> coefficients;
  std::size_t target = 0;
  double value = 0.0;
};

/// @brief Refuses linearly dependent equality rows, naming them as redundant or contradictory.
std::expected<void, ReglageError> check_equality_rank(std::span<const EqualityRow> rows, double svd_rank_tol);

/// @brief The linearised problem in absolute factors about (x, y).
OptimProblem build_optim_problem(std::size_t unknown_count, std::span<const double> weights,
                                 std::span<const std::pair<double, double>> bounds, const SensitivityRows& rows,
                                 std::span<const ResolvedTarget> targets, std::span<const double> y,
                                 std::span<const double> x);

/// @brief Per target and per unknown, the net multipliers of a solution.
std::pair<std::vector<double>, std::vector<double>> net_multipliers(const OptimSolution& solution,
                                                                    const OptimProblem& problem,
                                                                    std::size_t target_count,
                                                                    std::size_t unknown_count);

/// @brief e.g. "unknown 0 upper bound on CaseFactor { case: 3 }".
std::string constraint_label(const RowOrigin& origin, std::span<const ReglageTarget> targets,
                             std::span<const ReglageUnknown> unknowns);

/// The caller's records and the resolved problem that one loop runs on.
struct LoopInput {
  std::span<const ReglageUnknown> unknowns;
  std::span<const ReglageTarget> targets;
  const ResolvedProblem& problem;
  NormObjective objective;
  const ReglageOptions& options;
};

/// What one optimisation pass gives the loop.
struct PassOutcome {
  std::vector<double> factors;
  OptimSolution solution;
  OptimProblem optim;
};

/// @brief Rank test, problem and optimisation of one pass at (x, y) with its rows.
std::expected<PassOutcome, ReglageError> optimise_pass(const LoopInput& in, const SensitivityRows& rows,
                                                       std::span<const double> y, std::span<const double> x);

/// @brief The largest scaled violation over all targets (NaN never replaces the maximum).
double max_scaled_violation(std::span<const ResolvedTarget> targets, std::span<const double> y);

/// @brief The result record of the pass that met both tolerances.
ReglageResults loop_result(const LoopInput& in, std::vector<double> factors, Measurement measurement,
                           const PassOutcome& pass, std::size_t passes, double violation,
                           std::vector<double> trace);

/// @brief Linearise, optimise and re-analyse until the drift and the scaled violation are
/// small, or `max_outer` passes have run.
template <class Path>
std::expected<ReglageResults, ReglageError> run_reglage_loop(Path& path, const LoopInput& in) {
  const std::size_t n = in.problem.unknowns.size();
  std::vector<double> x(n, 0.0);
  // A path whose measurement cannot fail returns the record itself.
  std::expected<Measurement, ReglageError> measured = path.measure(x);
  if (!measured) return std::unexpected(std::move(measured.error()));
  Measurement m = std::move(*measured);
  std::vector<double> trace;
  double drift = std::numeric_limits<double>::infinity();
  std::size_t passes = 0;
  for (;;) {
    if (passes >= in.options.max_outer) {
      const double v = max_scaled_violation(in.problem.targets, m.observables);
      return std::unexpected(ReglageError{ReglageError::NotConverged{passes, v, drift, std::move(trace)}});
    }
    auto rows = path.sensitivities(m);
    if (!rows) return std::unexpected(std::move(rows.error()));
    auto pass = optimise_pass(in, *rows, m.observables, x);
    if (!pass) return std::unexpected(std::move(pass.error()));
    double step = 0.0, size = 1.0;
    for (std::size_t j = 0; j < n; ++j) {
      step = std::max(step, std::fabs(pass->factors[j] - x[j]));
      size = std::max(size, std::fabs(pass->factors[j]));
    }
    drift = step / size;
    x = pass->factors;
    std::expected<Measurement, ReglageError> next = path.measure(x);
    if (!next) return std::unexpected(std::move(next.error()));
    m = std::move(*next);
    const double v = max_scaled_violation(in.problem.targets, m.observables);
    trace.push_back(v);
    ++passes;
    if (drift <= in.options.tol_drift_rel && v <= in.options.tol_feas_rel) {
      return loop_result(in, std::move(x), std::move(m), *pass, passes, v, std::move(trace));
    }
  }
}

}  // namespace ksn::analysis::reglage
