// The steps of the reglage outer loop: violations, the equality rank test, the linearised
// problem, the optimiser call with readable infeasibility labels, and the result record.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "ksn/analysis/jacobi_svd.hpp"
#include "ksn/analysis/optim.hpp"
#include "ksn/analysis/reglage_paths.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis::reglage {

using E = ReglageError;

double goal_distance(const ResolvedTarget& t, double y) {
  if (!t.is_range) return std::fabs(y - t.lower);
  double u = 0.0;
  if (std::isfinite(t.lower) && t.lower - y > 0.0) u = t.lower - y;
  if (std::isfinite(t.upper) && y - t.upper > u) u = y - t.upper;
  return u;
}

double scaled_violation(const ResolvedTarget& t, double y, double size) {
  return goal_distance(t, y) / std::max(size, std::numeric_limits<double>::min());
}

double max_scaled_violation(std::span<const ResolvedTarget> targets, std::span<const double> y,
                            std::span<const double> sizes) {
  double v = 0.0;
  for (std::size_t i = 0; i < targets.size(); ++i) v = std::max(v, scaled_violation(targets[i], y[i], sizes[i]));
  return v;
}

namespace {

/// The equality goals' rows, for the rank test.
std::vector<EqualityRow> equality_rows(std::span<const ResolvedTarget> targets, const SensitivityRows& rows) {
  std::vector<EqualityRow> out;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (!targets[i].is_range) out.push_back({rows[i], i, targets[i].lower});
  }
  return out;
}

}  // namespace

std::expected<void, ReglageError> check_equality_rank(std::span<const EqualityRow> rows, double svd_rank_tol) {
  const std::size_t m = rows.size();
  if (m <= 1) return {};
  std::vector<std::vector<double>> a;
  std::vector<double> w;
  a.reserve(m);
  for (const EqualityRow& r : rows) {
    double big = 0.0;
    for (double c : r.coefficients) big = std::max(big, std::fabs(c));
    const double wr = std::max(big, 1e-300);
    std::vector<double> col = r.coefficients;
    for (double& c : col) c /= wr;
    a.push_back(std::move(col));
    w.push_back(wr);
  }
  std::vector<std::vector<double>> v;
  auto sigma = jacobi_svd(a, v);
  if (!sigma) return std::unexpected(E{E::SvdNotConverged{sigma.error().sweeps}});
  std::size_t kmin = 0;
  double smax = 0.0;
  for (std::size_t k = 0; k < m; ++k) {
    const double s = (*sigma)[k];
    if (std::isnan(s)) throw std::logic_error("NaN singular value in the equality rank test");
    smax = std::max(smax, s);
    if (s < (*sigma)[kmin]) kmin = k;
  }
  if (smax > 0.0 && (*sigma)[kmin] / smax >= svd_rank_tol) return {};
  const std::vector<double>& vk = v[kmin];
  double vmax = 0.0;
  for (double x : vk) vmax = std::max(vmax, std::fabs(x));
  std::vector<std::size_t> involved;
  // The goals are compared on their own scale: a floor of 1 in the user's unit read two goals
  // 1e-11 m apart (two deflections at 1e-9 of a load) as one.
  double d = 0.0, s = 0.0;
  for (std::size_t r = 0; r < m; ++r) {
    if (std::fabs(vk[r]) > 0.1 * vmax) involved.push_back(rows[r].target);
    const double g = rows[r].value / w[r];
    d += g * vk[r];
    s = std::max(s, std::fabs(g));
  }
  if (std::fabs(d) > 1e-8 * s) return std::unexpected(E{E::ContradictoryTargets{std::move(involved)}});
  return std::unexpected(E{E::DependentTargets{std::move(involved)}});
}

OptimProblem build_optim_problem(std::size_t unknown_count, std::span<const double> weights,
                                 std::span<const std::pair<double, double>> bounds, const SensitivityRows& rows,
                                 std::span<const ResolvedTarget> targets, std::span<const double> y,
                                 std::span<const double> x, TautRows taut) {
  using K = RowOrigin::Kind;
  OptimProblem p;
  p.weights.assign(weights.begin(), weights.end());
  p.unknown_count = unknown_count;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const ResolvedTarget& t = targets[i];
    const std::vector<double>& row = rows[i];
    double b = 0.0;
    for (std::size_t j = 0; j < unknown_count; ++j) b += row[j] * x[j];
    if (!t.is_range) {
      p.equalities.push_back({{K::TargetEquality, i}, row, b + (t.lower - y[i])});
      continue;
    }
    if (std::isfinite(t.upper)) p.inequalities.push_back({{K::TargetUpper, i}, row, t.upper - y[i] + b});
    if (std::isfinite(t.lower)) {
      std::vector<double> neg = row;
      for (double& c : neg) c = -c;
      p.inequalities.push_back({{K::TargetLower, i}, std::move(neg), -(b + (t.lower - y[i]))});
    }
  }
  // A cable with weight keeps H > 0 however long it gets: goals that the linearisation meets
  // only past H = 0 ask it to push, and no length gives that.
  for (std::size_t c = 0; c < taut.tensions.size(); ++c) {
    std::vector<double> neg = taut.rows[c];
    double b = 0.0;
    for (std::size_t j = 0; j < unknown_count; ++j) {
      b += neg[j] * x[j];
      neg[j] = -neg[j];
    }
    p.inequalities.push_back({{K::CableTaut, c}, std::move(neg), taut.tensions[c] - b});
  }
  for (std::size_t j = 0; j < unknown_count; ++j) {
    if (std::isfinite(bounds[j].second)) {
      std::vector<double> e(unknown_count, 0.0);
      e[j] = 1.0;
      p.inequalities.push_back({{K::UnknownUpper, j}, std::move(e), bounds[j].second});
    }
    if (std::isfinite(bounds[j].first)) {
      std::vector<double> e(unknown_count, 0.0);
      e[j] = -1.0;
      p.inequalities.push_back({{K::UnknownLower, j}, std::move(e), -bounds[j].first});
    }
  }
  return p;
}

std::pair<std::vector<double>, std::vector<double>> net_multipliers(const OptimSolution& solution,
                                                                    const OptimProblem& problem,
                                                                    std::size_t target_count,
                                                                    std::size_t unknown_count) {
  using K = RowOrigin::Kind;
  std::vector<double> target(target_count, 0.0), bound(unknown_count, 0.0);
  for (std::size_t k = 0; k < problem.equalities.size(); ++k) {
    const RowOrigin& o = problem.equalities[k].origin;
    if (o.kind == K::TargetEquality) target[o.index] = solution.equality_multipliers[k];
  }
  for (std::size_t k = 0; k < problem.inequalities.size(); ++k) {
    const RowOrigin& o = problem.inequalities[k].origin;
    const double mu = solution.inequality_multipliers[k];
    switch (o.kind) {
      case K::TargetUpper: target[o.index] += mu; break;
      case K::TargetLower: target[o.index] -= mu; break;
      case K::UnknownUpper: bound[o.index] += mu; break;
      case K::UnknownLower: bound[o.index] -= mu; break;
      case K::TargetEquality:
      case K::CableTaut: break;
    }
  }
  return {std::move(target), std::move(bound)};
}

std::string constraint_label(const RowOrigin& origin, std::span<const ReglageTarget> targets,
                             std::span<const ReglageUnknown> unknowns, std::span<const std::int64_t> cable_ids) {
  using K = RowOrigin::Kind;
  using text::format;
  switch (origin.kind) {
    case K::TargetEquality:
      return format("target {} equality on {}", origin.index, debug_text(targets[origin.index].selector));
    case K::TargetUpper:
      return format("target {} upper range side on {}", origin.index, debug_text(targets[origin.index].selector));
    case K::TargetLower:
      return format("target {} lower range side on {}", origin.index, debug_text(targets[origin.index].selector));
    case K::UnknownUpper:
      return format("unknown {} upper bound on {}", origin.index, debug_text(unknowns[origin.index].kind));
    case K::UnknownLower:
      return format("unknown {} lower bound on {}", origin.index, debug_text(unknowns[origin.index].kind));
    case K::CableTaut:
      return format("cable {} in tension (a stay cannot push)", cable_ids[origin.index]);
  }
  return {};
}

std::expected<PassOutcome, ReglageError> optimise_pass(const LoopInput& in, const SensitivityRows& rows,
                                                       std::span<const double> y, std::span<const double> x,
                                                       const QpCurvature& curvature) {
  const ResolvedProblem& p = in.problem;
  // A near-singular tangent shows as non-finite rows; they must not reach the rank test.
  for (const std::vector<double>& row : rows) {
    if (!std::all_of(row.begin(), row.end(), [](double c) { return std::isfinite(c); })) {
      return std::unexpected(E{E::Analysis{AnalysisError(
          solver::SolverError{solver::SolverError::NonFiniteSolution{"reglage sensitivities"}})}});
    }
  }
  if (auto rank = check_equality_rank(equality_rows(p.targets, rows), in.options.svd_rank_tol); !rank) {
    return std::unexpected(std::move(rank.error()));
  }
  OptimProblem optim = build_optim_problem(p.unknowns.size(), p.weights, p.bounds, rows, p.targets, y, x);
  // Under Linf the minimiser nearest the factors measured: a pass that finds them optimal keeps them.
  auto solution = minimize_norm(optim, in.objective, curvature, x);
  if (!solution) {
    if (const auto* inf = std::get_if<OptimError::Infeasible>(&solution.error().value)) {
      std::vector<std::string> labels;
      for (const RowOrigin& o : inf->origins) {
        labels.push_back(constraint_label(o, in.targets, in.unknowns, p.cable_ids));
      }
      return std::unexpected(E{E::Infeasible{std::move(labels)}});
    }
    return std::unexpected(pass_failure(in, rows, std::move(solution.error())));
  }
  std::vector<double> factors = solution->factors;
  return PassOutcome{std::move(factors), std::move(*solution), std::move(optim)};
}

ReglageError pass_failure(const LoopInput& in, const SensitivityRows& rows, OptimError error) {
  const ResolvedProblem& p = in.problem;
  if (auto rank = check_equality_rank(equality_rows(p.targets, rows), kNearDependent); !rank) {
    if (!std::holds_alternative<E::SvdNotConverged>(rank.error().value)) return std::move(rank.error());
  }
  std::vector<std::string> goals;
  for (std::size_t i = 0; i < p.targets.size(); ++i) {
    goals.push_back(text::format("target {} on {}", i, debug_text(in.targets[i].selector)));
  }
  return E{E::Optimizer{std::move(error), std::move(goals)}};
}

std::optional<ReglageError> slack_diagnosis(const LoopInput& in, const SensitivityRows& rows, TautRows taut,
                                            std::span<const double> y, std::span<const double> x) {
  if (taut.tensions.empty()) return std::nullopt;
  const ResolvedProblem& p = in.problem;
  const OptimProblem optim = build_optim_problem(p.unknowns.size(), p.weights, p.bounds, rows, p.targets, y, x, taut);
  auto solution = minimize_norm(optim, NormObjective::L1);
  if (solution) return std::nullopt;
  const auto* inf = std::get_if<OptimError::Infeasible>(&solution.error().value);
  if (inf == nullptr) return std::nullopt;
  std::vector<std::string> labels;
  for (const RowOrigin& o : inf->origins) labels.push_back(constraint_label(o, in.targets, in.unknowns, p.cable_ids));
  return E{E::Infeasible{std::move(labels)}};
}

ReglageResults loop_result(const LoopInput& in, Measurement measurement, const PassOutcome& pass,
                           std::size_t passes, double violation, std::vector<double> trace) {
  auto [target_mu, bound_mu] =
      net_multipliers(pass.solution, pass.optim, in.problem.targets.size(), in.problem.unknowns.size());
  // The optimiser minimises the squared sum for L2; the result reports the norm itself.
  const double objective =
      in.objective == NormObjective::L2 ? std::sqrt(pass.solution.objective) : pass.solution.objective;
  return ReglageResults{std::move(measurement.factors),
                        std::move(measurement.observables),
                        objective,
                        passes,
                        violation,
                        std::move(trace),
                        std::move(target_mu),
                        std::move(bound_mu),
                        pass.solution.kkt,
                        std::move(measurement.state)};
}

}  // namespace ksn::analysis::reglage
