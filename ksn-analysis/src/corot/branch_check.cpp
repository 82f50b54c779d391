// Natural-parameter continuation of the co-rotational equilibrium branch between two load
// levels, with steps kept near the tangent's prediction and the compliance watched for a
// limit point.
#include "branch_check.hpp"

#include <cmath>
#include <vector>

#include "ksn/analysis/limit_point.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {

namespace {

/// A step is on the branch when it ends within this fraction of the predicted step from the
/// prediction: the correction of a smooth branch shrinks with the step, a jump to another
/// branch does not.
constexpr double kNearPrediction = 0.5;
/// The smallest step, relative to the span between the levels.
constexpr double kSmallestStep = 1e-6;
/// Iterations of one step: a step near its prediction converges in a handful, a harder one is
/// better halved.
constexpr std::size_t kStepIterations = 12;
/// Attempts, accepted or not, before the branch is given up without evidence: a path that
/// needs more is one this check cannot follow at a reasonable cost.
constexpr std::size_t kAttempts = 400;

double distance(std::span<const double> a, std::span<const double> b, std::span<const double> step) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = a[i] - b[i] - step[i];
    s += d * d;
  }
  return std::sqrt(s);
}

double norm(std::span<const double> v) {
  double s = 0.0;
  for (const double x : v) s += x * x;
  return std::sqrt(s);
}

/// The tangent direction K^-1 F(u) of a state and its compliance; empty when the tangent is
/// singular or unstable.
struct Direction {
  std::vector<double> v;
  double compliance = 0.0;
};

std::expected<std::optional<Direction>, CorotError> direction_at(CorotModel& model, TangentFactor& factor,
                                                                  const NewtonState& s, double lambda,
                                                                  CorotWorkspace& ws) {
  auto tangent = corot_tangent(model, s.states, s.u, lambda);
  if (!tangent) return std::unexpected(std::move(tangent.error()));
  if (auto f = factorize_tangent(factor, *tangent); !f) {
    if (is_singular_pivot(f.error())) return std::optional<Direction>{};
    return std::unexpected(CorotError(AnalysisError(std::move(f.error()))));
  }
  if (tangent_unstable(factor, model.n_free)) return std::optional<Direction>{};
  std::vector<double> load(model.n_free, 0.0);
  corot_load(model, s.u, 1.0, load);
  Direction d{solve_with_tangent(factor, load, ws), 0.0};
  for (std::size_t i = 0; i < load.size(); ++i) d.compliance += load[i] * d.v[i];
  return std::optional<Direction>{std::move(d)};
}

}  // namespace

std::expected<BranchFollowed, CorotError> follow_branch(CorotModel& model, const CorotOptions& options,
                                                       TangentFactor& factor, const NewtonState& from,
                                                       double lambda_from, double lambda_to) {
  CorotOptions step_options = options;
  step_options.max_iterations = kStepIterations;
  CorotNewton local(model, step_options, factor, false);
  CorotWorkspace ws(model.n_free, model.n_full);
  NewtonState at = from;
  double lambda = lambda_from;
  auto dir = direction_at(model, factor, at, lambda, ws);
  if (!dir) return std::unexpected(std::move(dir.error()));
  if (!*dir) return BranchFollowed{};
  Direction direction = std::move(**dir);
  // The stable states of the branch as (load factor, compliance along the load).
  std::vector<std::pair<double, double>> stable{{lambda, direction.compliance}};
  const double span = lambda_to - lambda_from;
  double step = span;
  std::vector<double> predicted(model.n_free);
  // Whether the last refused step converged near its prediction to a state whose tangent has
  // lost its definiteness.
  bool lost_definiteness = false;
  for (std::size_t attempt = 0; lambda < lambda_to; ++attempt) {
    poll_interrupt();
    if (attempt == kAttempts) return BranchFollowed{};
    const double target = std::min(lambda + step, lambda_to);
    NewtonState trial = at;
    auto end = local.converge(trial, target, false);
    if (!end) return std::unexpected(std::move(end.error()));
    bool accepted = end->converged && !end->singular;
    if (accepted) {
      for (std::size_t i = 0; i < predicted.size(); ++i) predicted[i] = (target - lambda) * direction.v[i];
      accepted = distance(trial.u, at.u, predicted) <= kNearPrediction * norm(predicted);
    }
    if (accepted) {
      auto next = direction_at(model, factor, trial, target, ws);
      if (!next) return std::unexpected(std::move(next.error()));
      if (*next) {
        at = std::move(trial);
        lambda = target;
        direction = std::move(**next);
        stable.emplace_back(lambda, direction.compliance);
        step *= 2.0;
        continue;
      }
    }
    lost_definiteness = accepted;
    step /= 2.0;
    if (step < kSmallestStep * span) {
      const double upper = std::min(lambda + 2.0 * step, lambda_to);
      if (lost_definiteness) return BranchFollowed{std::nullopt, std::pair{lambda, upper}, true};
      if (limit_point_at(stable, lambda, upper)) return BranchFollowed{std::nullopt, std::pair{lambda, upper}};
      return BranchFollowed{};
    }
  }
  return BranchFollowed{std::move(at), std::nullopt};
}

}  // namespace ksn::analysis
