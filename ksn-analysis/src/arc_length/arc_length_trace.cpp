// The arc-length trace: predictor along the tangent direction of the last converged point,
// full-Newton correctors under the cylindrical constraint, step halving on failure, the
// stability stamp of every accepted point and the optional adaptation of the arc.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>

#include "ksn/analysis/arc_length.hpp"
#include "ksn/analysis/corot_newton.hpp"
#include "path_start.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {

namespace {

using States = std::vector<elements::CorotElementState>;

// Follows the equilibrium path of a co-rotational model as pairs of displacement and load factor,
// with the step length measured on displacements alone. arc_length_trace checks the options, takes
// the unloaded start and hands it to a Tracer, whose run() repeats attempt_step() and accept(),
// halving the arc when an attempt fails. attempt_step() relies on `held_` containing the factored
// tangent of the last converged point: the start provides it first, then accept() after a success
// and factor_at() after a cut.
double dot(std::span<const double> a, std::span<const double> b) {
  const std::size_t n = std::min(a.size(), b.size());
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// Returns the first broken rule. The tests are negated comparisons so that a NaN, which compares
// false, is refused. max_cuts and desired_iterations go unchecked because 0 has a meaning for
// both: no retry and no adaptation.
std::optional<std::string> invalid_option(const ArcLengthOptions& o) {
  if (!(std::isfinite(o.arc_length) && o.arc_length > 0.0)) return "arc_length must be finite and > 0";
  if (o.max_steps == 0) return "max_steps must be >= 1";
  if (o.max_iterations == 0) return "max_iterations must be >= 1";
  if (!(std::isfinite(o.tol_rel) && o.tol_rel > 0.0 && o.tol_rel < 1.0)) return "tol_rel must be finite, > 0 and < 1";
  if (!(std::isfinite(o.tol_abs) && !(o.tol_abs < 0.0))) return "tol_abs must be finite and >= 0";
  // Infinity passes this test and switches the stop off, since no finite load factor reaches it.
  if (!(o.stop_lambda > 0.0)) return "stop_lambda must be > 0 (or +inf)";
  if (!(o.stop_disp_inf > 0.0)) return "stop_disp_inf must be > 0 (or +inf)";
  return std::nullopt;
}

/// A converged attempt.
struct Converged {
  std::vector<double> u;
  double lambda = 0.0;
  // Displacement from the previous converged point to this one; accept() keeps it to orient the
  // next predictor.
  std::vector<double> increment;
  States states;
  std::vector<double> full;
  // Linear corrections made, 0 when the predictor already meets the residual test.
  std::uint64_t corrections = 0;
  double residual = 0.0;
  double tol = 0.0;
};
/// A failed attempt, with what it last measured.
struct Failed {
  std::uint64_t corrections = 0;
  // Stays infinite when the attempt ends before a residual is measured.
  double residual = std::numeric_limits<double>::infinity();
  double tol = 0.0;
  /// The nodal rotation the element's chart refused, when that ended the attempt.
  std::optional<double> chart_rotation{};
};
using Attempt = std::variant<Converged, Failed, CorotError>;

// Owns the last converged point (s_.u, s_.states, lambda_, previous_) and the growing trace. Trial
// values live in attempt_step(), so a failed attempt spoils just the factor and the workspace. An
// object serves for one run, because the trace is moved out at the end.
class Tracer {
 public:
  Tracer(path::Start start, const ArcLengthOptions& options, TangentFactor& held)
      : s_(std::move(start)), o_(options), held_(held), arc_(options.arc_length) {}

  std::expected<ArcTrace, ArcLengthError> run(std::vector<model::Id> node_ids) {
    trace_.node_ids = std::move(node_ids);
    // Point 0 is the unloaded state with no negative pivots, which the start has verified;
    // accept() compares each new inertia with the last point and needs one to exist.
    trace_.points.push_back({s_.full, 0.0, 0});
    for (std::uint64_t step = 1; step <= o_.max_steps; ++step) {
      std::uint64_t cuts = 0;
      while (true) {
        poll_interrupt();
        Attempt attempt = attempt_step();
        if (auto* fatal = std::get_if<CorotError>(&attempt)) {
          return std::unexpected(ArcLengthError::Corot{std::move(*fatal)});
        }
        if (auto* failed = std::get_if<Failed>(&attempt)) {
          trace_.total_iterations += failed->corrections;
          // Cutting would only creep towards the chart's limit: the trace ends there, with the
          // points it has.
          if (failed->chart_rotation && near_rotation_chart_limit(s_.model, s_.u)) {
            trace_.end = ArcEnd::RotationLimit;
            return std::move(trace_);
          }
          // With max_cuts = 3 a step gets four attempts, at 1, 1/2, 1/4 and 1/8 of its first arc.
          if (cuts == o_.max_cuts) return step_failed(step, cuts, *failed);
          // The attempt left the factor at a trial state: back to the converged tangent.
          if (auto restored = factor_at(s_.states, s_.u, lambda_); !restored) {
            return std::unexpected(ArcLengthError::Corot{std::move(restored.error())});
          }
          ++cuts;
          ++trace_.total_cuts;
          // The shorter arc outlasts this step; accept() is what lengthens it again.
          arc_ *= 0.5;
          continue;
        }
        auto& done = std::get<Converged>(attempt);
        auto accepted = accept(std::move(done), step, cuts);
        if (!accepted) return std::unexpected(std::move(accepted.error()));
        // The outer level carries an error, the inner one a reason to stop. The point is already
        // stored in either case of the inner level.
        if (*accepted) {
          trace_.end = **accepted;
          return std::move(trace_);
        }
        break;
      }
    }
    trace_.end = ArcEnd::MaxSteps;
    return std::move(trace_);
  }

 private:
  /// Tangent at `states` into the held factor; any solver error is the kernel's.
  std::expected<void, CorotError> factor_at(const States& states, std::span<const double> u,
                                            double lambda) {
    auto k = corot_tangent(s_.model, states, u, lambda);
    if (!k) return std::unexpected(std::move(k.error()));
    if (auto f = factorize_tangent(held_, *k); !f) {
      return std::unexpected(CorotError(AnalysisError(std::move(f.error()))));
    }
    return {};
  }

  // Predicts along the load direction, then corrects at constant arc. Each correction solves the
  // current tangent twice, for the residual (dr) and for the load (dt), and mixes the two so that
  // the whole increment keeps the length arc_. Singular trial tangents and refused element states
  // come back as Failed, which the caller may cut; other solver errors are final.
  Attempt attempt_step() {
    // The load direction d(lambda F(u))/d lambda = F(u) follows the rotation of moment nodes.
    std::vector<double> f(s_.model.n_free);
    corot_load(s_.model, s_.u, 1.0, f);
    std::vector<double> dt = solve_with_tangent(held_, f, s_.workspace);
    const double ss = dot(dt, dt);
    if (ss == 0.0 || !std::isfinite(ss)) return Failed{};
    // Scales the increment to the arc: dt = (3, 4) and an arc of 10 give ss = 25, dlambda = 2 and
    // du = (6, 8).
    double dlambda = arc_ / std::sqrt(ss);
    // Keeps the direction of travel. Past a limit point dt turns against the last increment, and
    // the flipped sign lets the load factor fall instead of retracing the path.
    if (previous_ && dot(*previous_, dt) < 0.0) dlambda = -dlambda;
    const std::size_t n = dt.size();
    std::vector<double> du(n);
    std::vector<double> u(n);
    for (std::size_t i = 0; i < n; ++i) {
      du[i] = dlambda * dt[i];
      u[i] = s_.u[i] + du[i];
    }
    double lambda = lambda_ + dlambda;
    std::uint64_t k = 0;
    std::vector<double> full(s_.model.n_full);
    CorotWorkspace& ws = s_.workspace;
    while (true) {
      auto states = corot_element_states(s_.model, u, full);
      if (!states) {
        Failed failed{k};
        if (states.error().error.kind == elements::CorotElementError::Kind::RotationChartLimit) {
          failed.chart_rotation = states.error().error.value;
        }
        return failed;
      }
      corot_load(s_.model, u, lambda, ws.ext);
      const ResidualNorms norms = corot_residual(s_.model, *states, ws.ext, ws.force_full, ws.residual);
      const ResidualTest test = corot_residual_test(norms, o_.tol_rel, o_.tol_abs);
      if (test.met) {
        return Converged{std::move(u), lambda, std::move(du), std::move(*states), std::move(full),
                         k, test.residual, test.tol};
      }
      const Failed here{k, test.residual, test.tol};
      // The residual is tested before the count, so max_iterations = 10 allows ten corrections and
      // an eleventh look at the residual.
      if (!std::isfinite(norms.residual) || k >= o_.max_iterations) return here;
      auto tangent = corot_tangent(s_.model, *states, u, lambda);
      if (!tangent) return std::move(tangent.error());
      auto factored = factorize_tangent(held_, *tangent);
      ++k;
      if (!factored) {
        if (is_singular_pivot(factored.error())) return Failed{k, here.residual, here.tol};
        return CorotError(AnalysisError(std::move(factored.error())));
      }
      const std::vector<double> dr = solve_with_tangent(held_, ws.residual, ws);
      corot_load(s_.model, u, 1.0, f);
      dt = solve_with_tangent(held_, f, ws);
      std::vector<double> w(n);
      for (std::size_t i = 0; i < n; ++i) w[i] = du[i] + dr[i];
      const double a = dot(dt, dt);
      const double b = 2.0 * dot(dt, w);
      // The unknown load change solves |w + delta dt| = arc_, squared. For dt = (1, 0), w = (0, 3)
      // and an arc of 5: a = 1, b = 0, c = -16, roots 4 and -4, both of length 5.
      const double c = dot(w, w) - arc_ * arc_;
      const double disc = b * b - 4.0 * a * c;
      // No real root means the arc cannot be reached along dt: with w = (0, 6) above, c = 11 and
      // disc = -44. A shorter arc is tried.
      if (!(a > 0.0) || !std::isfinite(disc) || disc < 0.0) return Failed{k, here.residual, here.tol};
      const double root = std::sqrt(disc);
      const double delta1 = (-b + root) / (2.0 * a);
      const double delta2 = (-b - root) / (2.0 * a);
      double g1 = 0.0;
      double g2 = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        // Projects both candidate increments on the current one, so that the choice can avoid
        // doubling back.
        g1 += (w[i] + delta1 * dt[i]) * du[i];
        g2 += (w[i] + delta2 * dt[i]) * du[i];
      }
      const double delta = choose_constraint_root(delta1, delta2, g1, g2, b, c);
      for (std::size_t i = 0; i < n; ++i) {
        // Rebuilt from the converged base, so `u` and `du` stay consistent.
        du[i] = w[i] + delta * dt[i];
        u[i] = s_.u[i] + du[i];
      }
      lambda += delta;
    }
  }

  /// Takes a converged attempt as the next point; the reason when it ends the trace.
  std::expected<std::optional<ArcEnd>, ArcLengthError> accept(Converged c, std::uint64_t step,
                                                              std::uint64_t cuts) {
    previous_ = std::move(c.increment);
    lambda_ = c.lambda;
    s_.u = std::move(c.u);
    s_.states = std::move(c.states);
    trace_.total_iterations += c.corrections;
    // The factor still belongs to an earlier iterate. Refactoring at the converged state supplies
    // both the inertia below and the next predictor.
    auto k = corot_tangent(s_.model, s_.states, s_.u, lambda_);
    if (!k) return std::unexpected(ArcLengthError::Corot{std::move(k.error())});
    if (auto f = factorize_tangent(held_, *k); !f) {
      if (is_singular_pivot(f.error())) {
        return std::unexpected(step_failed(step, cuts, Failed{c.corrections, c.residual, c.tol}).error());
      }
      return std::unexpected(ArcLengthError::Corot{CorotError(AnalysisError(std::move(f.error())))});
    }
    const std::uint64_t n_neg = held_.factor->inertia().negative;
    // Runs before the push, so size() is the index the new point is about to get.
    if (n_neg != trace_.points.back().n_neg) trace_.crossings.push_back(trace_.points.size());
    trace_.points.push_back({std::move(c.full), lambda_, n_neg});
    const double taken = arc_;
    if (o_.desired_iterations > 0) {
      const double ratio = static_cast<double>(o_.desired_iterations) /
                           static_cast<double>(std::max<std::uint64_t>(c.corrections, 1));
      // With 4 iterations desired, 16 corrections give sqrt(0.25) = 0.5 and 1 gives 2. The next
      // line also holds the arc between 1/16 and 4 times the requested one.
      const double factor = std::min(2.0, std::max(0.5, std::sqrt(ratio)));
      arc_ = std::clamp(arc_ * factor, 0.0625 * o_.arc_length, 4.0 * o_.arc_length);
    } else if (4 * c.corrections <= o_.max_iterations) {
      // A cut arc was only needed where the path was hard: an easy step earns it back.
      arc_ = std::min(2.0 * arc_, o_.arc_length);
    }
    // The stops are tested after storing, so the point that crosses a threshold is part of the
    // trace.
    if (std::abs(lambda_) >= o_.stop_lambda) return ArcEnd::StopLambda;
    if (path::max_abs(s_.u) >= o_.stop_disp_inf) return ArcEnd::StopDisplacement;
    // Cuts can add up over several steps. With max_cuts = 3, a step taken below 1/8 of the
    // requested arc ends the trace. `taken` is used because arc_ may have grown already.
    if (taken < std::ldexp(o_.arc_length, -static_cast<int>(std::min<std::uint64_t>(o_.max_cuts, 1000)))) {
      return ArcEnd::NoProgress;
    }
    return std::nullopt;
  }

  std::unexpected<ArcLengthError> step_failed(std::uint64_t step, std::uint64_t cuts,
                                              const Failed& f) {
    // Moves the trace into the error, so the converged points survive and the tracer is spent.
    return std::unexpected(ArcLengthError(ArcLengthError::StepFailed{
        std::move(trace_), step, cuts, arc_, f.corrections, f.residual, f.tol}));
  }

  path::Start s_;
  const ArcLengthOptions& o_;
  TangentFactor& held_;
  double arc_;
  double lambda_ = 0.0;
  std::optional<std::vector<double>> previous_;
  ArcTrace trace_;
};

}  // namespace

// Prefers the larger projection. On a tie it takes the root nearer to -c/b, the solution without
// the quadratic term (0 when b is 0), and delta1 if that ties too.
double choose_constraint_root(double delta1, double delta2, double g1, double g2, double b,
                              double c) {
  if (g1 > g2) return delta1;
  if (g2 > g1) return delta2;
  const double linear = b == 0.0 ? 0.0 : -c / b;
  return std::abs(delta2 - linear) < std::abs(delta1 - linear) ? delta2 : delta1;
}

std::expected<ArcTrace, ArcLengthError> arc_length_trace(const model::Model& model,
                                                         const ArcLengthOptions& options) {
  TangentFactor held;
  return arc_length_trace(model, options, held);
}

std::expected<ArcTrace, ArcLengthError> arc_length_trace(const model::Model& model,
                                                         const ArcLengthOptions& options,
                                                         TangentFactor& held) {
  if (auto reason = invalid_option(options)) return std::unexpected(ArcLengthError::BadOptions{*reason});
  auto start = path::unloaded_start(model, held);
  if (!start) {
    return std::unexpected(path::start_error<ArcLengthError>(std::move(start.error())));
  }
  // The start must come first: it leaves in `held` the factor that the first predictor solves
  // with.
  Tracer tracer(std::move(*start), options, held);
  return tracer.run(model_node_ids(model));
}

}  // namespace ksn::analysis
