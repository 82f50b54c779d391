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
/// A step next to a limit point aims at this fraction of the way to the limit the compliance
/// extrapolates (`extrapolated_limit`), whose error shrinks faster than the distance: the steps
/// close in on the limit geometrically, where halving down from failed steps past it costs a
/// failed Newton iteration each.
constexpr double kTowardLimit = 0.75;
/// How close below the extrapolated limit, relative to the span, the branch comes before a step
/// past it: the load factor the refusal names is the branch's last stable state.
constexpr double kLimitResolution = 1e-7;
/// Attempts, accepted or not, before the branch is given up without evidence: a path that
/// needs more is one this check cannot follow at a reasonable cost.
constexpr std::size_t kAttempts = 400;

/// A step that leaves a state unmoved over more than this share of its load was accepted by
/// the rounding floor of the internal forces (`left_by_floor`).
constexpr double kFloorStep = 1e-6;

/// Inverse iterations per estimate of the tangent's eigenvalue nearest zero, each from the
/// last estimate of its mode: next to a critical point that eigenvalue is far smaller than the
/// others, so a couple of iterations place it.
constexpr std::size_t kInverseIterations = 2;

/// The eigenvalue nearest zero of the tangent held in `factor`, by inverse iteration from
/// `mode`, which becomes the new estimate of its mode: x . x / x . K^-1 x, negative when that
/// eigenvalue is. A first `mode` (empty) is a fixed vector with no symmetry, so that it holds
/// some of a symmetric structure's antisymmetric mode.
double nearest_eigenvalue(const TangentFactor& factor, std::vector<double>& mode, std::size_t n, CorotWorkspace& ws) {
  if (mode.size() != n) {
    mode.resize(n);
    for (std::size_t i = 0; i < n; ++i) mode[i] = std::sin(1.0 + 0.7 * static_cast<double>(i));
  }
  double mu = 0.0;
  for (std::size_t k = 0; k < kInverseIterations; ++k) {
    const std::vector<double> y = solve_with_tangent(factor, mode, ws);
    double xx = 0.0, xy = 0.0, yy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      xx += mode[i] * mode[i];
      xy += mode[i] * y[i];
      yy += y[i] * y[i];
    }
    mu = xx / xy;
    const double scale = 1.0 / std::sqrt(yy);
    for (std::size_t i = 0; i < n; ++i) mode[i] = y[i] * scale;
  }
  return mu;
}

/// Whether the step from `from` to `to` over the load span dl ends within kNearPrediction of
/// the length of the prediction dl v from that prediction.
bool near_prediction(std::span<const double> from, std::span<const double> to, double dl, std::span<const double> v) {
  double off = 0.0;
  double length = 0.0;
  for (std::size_t i = 0; i < from.size(); ++i) {
    const double predicted = dl * v[i];
    off += (to[i] - from[i] - predicted) * (to[i] - from[i] - predicted);
    length += predicted * predicted;
  }
  return std::sqrt(off) <= kNearPrediction * std::sqrt(length);
}

}  // namespace

std::expected<std::optional<Direction>, CorotError> direction_at(CorotModel& model, TangentFactor& factor,
                                                                  const NewtonState& s, double lambda,
                                                                  CorotWorkspace& ws) {
  auto tangent = corot_tangent(model, s.states, s.u, lambda);
  if (!tangent) return std::unexpected(std::move(tangent.error()));
  if (auto f = factorize_tangent(factor, *tangent); !f) {
    if (is_singular_pivot(f.error())) return std::optional<Direction>{};
    return std::unexpected(CorotError(AnalysisError(std::move(f.error()))));
  }
  std::vector<double> load(model.n_free, 0.0);
  corot_load(model, s.u, 1.0, load);
  const bool unstable = tangent_unstable(factor, model.n_free);
  Direction d{solve_with_tangent(factor, load, ws), 0.0, unstable,
              unstable ? factor.factor->inertia().negative : 0};
  for (std::size_t i = 0; i < load.size(); ++i) d.compliance += load[i] * d.v[i];
  return std::optional<Direction>{std::move(d)};
}

std::expected<std::optional<std::uint64_t>, CorotError> indefinite_ahead(CorotModel& model, TangentFactor& factor,
                                                                        const NewtonState& s, double dl,
                                                                        std::span<const double> v, double lambda,
                                                                        CorotWorkspace& ws) {
  NewtonState ahead;
  ahead.u = s.u;
  for (std::size_t i = 0; i < ahead.u.size(); ++i) ahead.u[i] += dl * v[i];
  std::vector<double> full(model.n_full, 0.0);
  auto states = corot_element_states(model, ahead.u, full);
  if (!states) return std::optional<std::uint64_t>{};
  ahead.states = std::move(*states);
  auto dir = direction_at(model, factor, ahead, lambda, ws);
  if (!dir) return std::unexpected(std::move(dir.error()));
  if (!*dir) return std::optional<std::uint64_t>{0};
  if (!(*dir)->unstable) return std::optional<std::uint64_t>{};
  return std::optional<std::uint64_t>{(*dir)->negative};
}

bool left_by_floor(double solved_at, double lambda) { return lambda - solved_at > kFloorStep * lambda; }

bool step_on_branch(std::span<const double> from, std::span<const double> to, double dl,
                    std::span<const double> v_from, std::span<const double> v_to) {
  return near_prediction(from, to, dl, v_from) && near_prediction(from, to, dl, v_to);
}

std::expected<BranchFollowed, CorotError> follow_branch(CorotModel& model, const CorotOptions& options,
                                                       TangentFactor& factor, const NewtonState& from,
                                                       double lambda_from, double lambda_to, double solved_at) {
  CorotOptions step_options = options;
  step_options.max_iterations = kStepIterations;
  CorotNewton local(model, step_options, factor, false);
  CorotWorkspace ws(model.n_free, model.n_full);
  NewtonState at = from;
  double lambda = lambda_from;
  // The load factor `at` was last solved for, where its predictions start.
  double moved = solved_at;
  auto dir = direction_at(model, factor, at, lambda, ws);
  if (!dir) return std::unexpected(std::move(dir.error()));
  if (!*dir || (*dir)->unstable) {
    // A start on the critical point itself, as where a load level lands on a bifurcation, has
    // nothing below it to follow: the branch has lost its definiteness there.
    BranchFollowed out{std::nullopt, std::pair{lambda, lambda}, true};
    out.last = at;
    out.negative = *dir ? (*dir)->negative : 0;
    return out;
  }
  Direction direction = std::move(**dir);
  // The stable states of the branch as (load factor, compliance along the load).
  std::vector<std::pair<double, double>> stable{{lambda, direction.compliance}};
  const double span = lambda_to - lambda_from;
  const double resolution = kSmallestStep * span;
  const double closest = kLimitResolution * span;
  // The step past an extrapolated limit: doubled while such steps leave the state unmoved (within
  // the residual tolerance of its start), which would otherwise creep up the load in place.
  double past = 2.0 * closest;
  double step = span;
  // The last refused step: its corrections and the residual at its entry.
  std::size_t refused_iterations = 0;
  double refused_residual = 0.0;
  // The lowest load factor at which a refused step converged near its prediction to a state
  // whose tangent has lost its definiteness, and that tangent's negative pivots (0 when
  // singular): the branch crosses a critical point below it. It stands while the steps close in
  // on that point, where the tangent is so nearly singular that the local iteration may leave the
  // branch instead.
  std::optional<std::pair<double, std::uint64_t>> lost_definiteness;
  // Once a critical point is bracketed, the tangent's eigenvalue nearest zero at both ends of
  // the bracket, (load factor, eigenvalue): positive at the last stable state, negative at the
  // state of lost definiteness. Its secant places the point, where halving the bracket down to
  // the resolution would cost some twenty solves.
  std::vector<double> mode;
  std::optional<std::pair<double, double>> mu_stable;
  std::optional<double> mu_lost;
  // The side (true: below) the last secant step fell on, how many in a row, and whether the last
  // one was refused off the branch, which leaves the next step to the halving.
  bool below = false;
  std::size_t same_side = 0;
  bool secant_refused = false;
  // The load factor of the last refused step.
  std::optional<double> last_refused;
  // The branch ends short of the target, between the last stable state and `upper`. A limit
  // point, shown by the compliance along the load, comes first: next to one a state on the
  // fold's unstable side can lie within the start's prediction. Else a state near the
  // predictions whose tangent has lost its definiteness shows a bifurcation, and failing one, the
  // tangent at the prediction itself within the smallest steps of the branch: this close to a
  // bifurcation the local iteration on a nearly singular tangent may converge nowhere near it.
  const auto conclude = [&](double upper) -> std::expected<BranchFollowed, CorotError> {
    const bool limit = limit_point_at(stable, upper, resolution);
    if (limit) lost_definiteness.reset();
    if (!limit && !lost_definiteness) {
      auto ahead = indefinite_ahead(model, factor, at, upper - moved, direction.v, upper, ws);
      if (!ahead) return std::unexpected(std::move(ahead.error()));
      if (*ahead) lost_definiteness = std::pair{upper, **ahead};
    }
    BranchFollowed out{std::nullopt, std::pair{lambda, upper}, lost_definiteness.has_value()};
    if (!limit && !out.bifurcation) return BranchFollowed{};
    out.last = std::move(at);
    out.stable = std::move(stable);
    out.iterations = refused_iterations;
    out.residual = refused_residual;
    out.negative = lost_definiteness ? lost_definiteness->second : 0;
    return out;
  };
  for (std::size_t attempt = 0; lambda < lambda_to; ++attempt) {
    poll_interrupt();
    if (attempt == kAttempts) {
      // Given up: what the branch showed so far is the verdict, the bracket up to the lowest
      // state of lost definiteness or to the last refused step.
      if (!last_refused) return BranchFollowed{};
      return conclude(lost_definiteness ? lost_definiteness->first : *last_refused);
    }
    double target = std::min(lambda + step, lambda_to);
    // A limit that the compliance places within the step is closed in on; once the branch is
    // within the resolution of it, one step past it shows it (it fails) or not.
    bool past_limit = false;
    bool toward_limit = false;
    if (const std::optional<double> ahead = extrapolated_limit(stable); ahead && *ahead < target) {
      past_limit = *ahead - lambda <= closest;
      toward_limit = true;
      target = past_limit ? std::min(lambda + past, lambda_to) : lambda + kTowardLimit * (*ahead - lambda);
    }
    // Inside a bracket of a critical point, a step half the resolution below the eigenvalue's
    // secant root, or, once the branch is within the resolution of it, half the resolution
    // above: a stable state then a refusal close the bracket. A secant that creeps from one side
    // (twice in a row) gives way to halving the bracket; a bracket already within twice the
    // resolution is closed by a step to its upper end.
    bool secant = false;
    if (!toward_limit && !secant_refused && lost_definiteness && mu_lost && mu_stable && mu_stable->first == lambda) {
      const double hi = lost_definiteness->first;
      const double width = hi - lambda;
      const double half = 0.5 * resolution;
      if (width < 2.0 * resolution) {
        target = hi;
      } else {
        const double root = lambda + width * (mu_stable->second / (mu_stable->second - *mu_lost));
        target = root - half - lambda > half ? root - half : root + half;
        if (same_side >= 2 || !(target > lambda && target < hi)) target = lambda + 0.5 * width;
      }
      secant = true;
    }
    // A step that a doubling carried past the target is halved from what it tried.
    step = target - lambda;
    // A step that reaches the load at which a refused step already converged near its
    // prediction to a state of lost definiteness ends on that side of the critical point again:
    // it is refused as it stands, unless it is the last before the smallest step, whose
    // corrections and entry residual the branch reports.
    if (!past_limit && lost_definiteness && target >= lost_definiteness->first && step / 2.0 >= resolution) {
      step /= 2.0;
      continue;
    }
    NewtonState trial = at;
    const std::size_t mark = local.trace_size();
    auto end = local.converge(trial, target, false);
    if (!end) return std::unexpected(std::move(end.error()));
    const double entry_residual = local.cut_trace(mark).front();
    // A step whose start already meets the residual test at its end is too short to move the
    // state: it stays where it is, on the branch, whatever the predictions, which so close to
    // a critical point carry the rounding of a nearly singular tangent.
    const bool unmoved = end->converged && end->iterations == 0;
    bool near = end->converged && !end->singular;
    std::optional<Direction> next;
    if (near) {
      auto found = direction_at(model, factor, trial, target, ws);
      if (!found) return std::unexpected(std::move(found.error()));
      next = std::move(*found);
      // The step must lie near the predictions of both its ends' tangents: next to a limit
      // point the compliance is so large that a jump across the fold to a far state can lie
      // near the entry's prediction, but never near the far state's own (which, stiff or past
      // the fold, points elsewhere). On the branch both predictions close on the step. A
      // singular end is judged by the entry's prediction alone.
      const bool on_branch =
          unmoved || (next ? step_on_branch(at.u, trial.u, target - moved, direction.v, next->v)
                           : near_prediction(at.u, trial.u, target - moved, direction.v));
      if (!on_branch) {
        near = false;
        next.reset();
      }
    }
    if (next && !next->unstable) {
      at = std::move(trial);
      lambda = target;
      if (!unmoved || !left_by_floor(moved, target)) moved = target;
      direction = std::move(*next);
      // An unmoved state's compliance is its start's, at a lower load.
      if (!unmoved) stable.emplace_back(lambda, direction.compliance);
      past = unmoved && past_limit ? 2.0 * past : 2.0 * closest;
      step *= 2.0;
      if (lost_definiteness) mu_stable = std::pair{lambda, nearest_eigenvalue(factor, mode, model.n_free, ws)};
      same_side = secant && below ? same_side + 1 : 1;
      below = true;
      secant_refused = false;
      continue;
    }
    refused_iterations = end->iterations;
    refused_residual = entry_residual;
    last_refused = target;
    if (near && (!lost_definiteness || target < lost_definiteness->first)) {
      lost_definiteness = std::pair{target, next ? next->negative : 0};
      // A singular tangent (no direction) has its eigenvalue at zero.
      mu_lost = next ? nearest_eigenvalue(factor, mode, model.n_free, ws) : 0.0;
    }
    same_side = secant && !below ? same_side + 1 : 1;
    below = false;
    // A secant step refused off the branch leaves the bracket to the halving until a step is
    // accepted or the bracket narrows: the same step would be refused again.
    if (secant && !near) secant_refused = true;
    if (lost_definiteness && lost_definiteness->first == target) secant_refused = false;
    step /= 2.0;
    if (past_limit || step < resolution) return conclude(target);
  }
  return BranchFollowed{std::move(at), std::nullopt};
}

}  // namespace ksn::analysis
