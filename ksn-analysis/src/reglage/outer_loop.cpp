// The reglage outer iteration: sequential solves of the linearised problem with a damped BFGS
// estimate of the goals' curvature, each step damped along an l1 merit.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ksn/analysis/reglage_paths.hpp"

namespace ksn::analysis::reglage {
namespace {

using E = ReglageError;

/// Halvings of a step before the least merit met is taken instead.
constexpr std::size_t kMaxHalvings = 16;
/// The share of the predicted merit decrease a damped step must reach.
constexpr double kArmijo = 1e-4;
/// The smallest relative merit decrease a step is judged by.
constexpr double kMeritResolution = 1e-11;

/// The objective as the optimiser reports it: Σ w|x| (L1), Σ (w x)² (L2), max w|x| (Linf).
double objective_value(NormObjective objective, std::span<const double> w, std::span<const double> x) {
  double f = 0.0;
  for (std::size_t j = 0; j < x.size(); ++j) {
    const double a = w[j] * std::fabs(x[j]);
    switch (objective) {
      case NormObjective::L1: f += a; break;
      case NormObjective::L2: f += a * a; break;
      case NormObjective::Linf: f = std::max(f, a); break;
    }
  }
  return f;
}

/// The merit of a pass: the objective plus Σ π_i v_i, v_i the goal distance over the size the
/// pass measured at its start (one function for every trial of the pass).
struct Merit {
  const LoopInput& in;
  std::span<const double> sizes;
  std::span<const double> penalty;

  double violation_term(std::span<const double> y) const {
    double sum = 0.0;
    for (std::size_t i = 0; i < penalty.size(); ++i) {
      if (penalty[i] > 0.0) sum += penalty[i] * scaled_violation(in.problem.targets[i], y[i], sizes[i]);
    }
    return sum;
  }
  double operator()(std::span<const double> x, std::span<const double> y) const {
    return objective_value(in.objective, in.problem.weights, x) + violation_term(y);
  }
};

/// Powell's update of the penalties (objective units per unit of scaled violation): at least
/// twice the size-weighted multiplier, which makes the step a descent direction of the merit,
/// easing down towards it as the multipliers settle.
void update_penalties(std::vector<double>& penalty, std::span<const double> multipliers,
                      std::span<const double> sizes) {
  for (std::size_t i = 0; i < penalty.size(); ++i) {
    const double need = 2.0 * std::fabs(multipliers[i]) * sizes[i];
    penalty[i] = std::isfinite(need) ? std::max(need, 0.5 * (penalty[i] + need)) : penalty[i];
  }
}

/// The Hessian estimate B of the Lagrangian, n × n row-major. Under L2 it starts at the
/// objective's own diag(2 w²); the L1 and Linf norms have no curvature of their own, so B
/// starts at the first measured curvature of the goals, as a multiple of diag(w²) (the
/// objective's metric) that matches it along the step, and is absent (the pass is a linear
/// programme) until then.
struct Curvature {
  std::size_t n = 0;
  std::span<const double> w;
  bool l2 = false;
  std::vector<double> b;

  Curvature(std::span<const double> weights, NormObjective objective)
      : n(weights.size()), w(weights), l2(objective == NormObjective::L2) {
    if (!l2) return;
    b.assign(n * n, 0.0);
    for (std::size_t j = 0; j < n; ++j) b[j * n + j] = 2.0 * w[j] * w[j];
  }

  /// The objective's change along `s` beyond its first-order term, as B models it: ½ sᵀ B s,
  /// never below the objective's own under L2 (Σ (w s)²); infinite before B exists.
  double second_order(std::span<const double> s) const {
    if (b.empty()) return std::numeric_limits<double>::infinity();
    double sbs = 0.0, own = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double row = 0.0;
      for (std::size_t j = 0; j < n; ++j) row += b[i * n + j] * s[j];
      sbs += s[i] * row;
      own += w[i] * w[i] * s[i] * s[i];
    }
    return std::max(0.5 * sbs, l2 ? own : 0.0);
  }

  /// C = B less the objective's own curvature about `centre`, the term the linearised problem
  /// adds; none before B exists.
  QpCurvature added(std::span<const double> centre) const {
    if (b.empty()) return {};
    QpCurvature c{b, {centre.begin(), centre.end()}};
    if (l2) {
      for (std::size_t j = 0; j < n; ++j) c.matrix[j * n + j] -= 2.0 * w[j] * w[j];
    }
    return c;
  }

  /// Damped BFGS (Powell): y is pulled towards B s where the measured curvature is weak or
  /// negative, so B stays positive definite.
  void update(std::span<const double> s, std::vector<double> y) {
    if (b.empty()) {
      double sy = 0.0, yy = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        sy += s[i] * y[i];
        yy += y[i] * y[i] / (w[i] * w[i]);
      }
      if (!(sy > 0.0) || !std::isfinite(yy)) return;
      b.assign(n * n, 0.0);
      for (std::size_t j = 0; j < n; ++j) b[j * n + j] = yy / sy * w[j] * w[j];
    }
    std::vector<double> bs(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) bs[i] += b[i * n + j] * s[j];
    }
    double sbs = 0.0, sy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      sbs += s[i] * bs[i];
      sy += s[i] * y[i];
    }
    if (!(sbs > 0.0) || !std::isfinite(sy)) return;
    if (sy < 0.2 * sbs) {
      const double theta = 0.8 * sbs / (sbs - sy);
      for (std::size_t i = 0; i < n; ++i) y[i] = theta * y[i] + (1.0 - theta) * bs[i];
      sy = 0.2 * sbs;
    }
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) b[i * n + j] += y[i] * y[j] / sy - bs[i] * bs[j] / sbs;
    }
  }
};

/// The change of the Lagrangian's gradient from the last pass to this one at the last pass's
/// multipliers: the objective's own change (2 w² s under L2; none for the piecewise linear
/// norms off their kinks) plus the multiplier-weighted change of the sensitivity rows (the
/// bound rows are constant).
std::vector<double> lagrangian_change(std::span<const double> w, bool l2, std::span<const double> s,
                                      std::span<const double> multipliers, const SensitivityRows& now,
                                      const SensitivityRows& before) {
  std::vector<double> y(s.size(), 0.0);
  if (l2) {
    for (std::size_t j = 0; j < s.size(); ++j) y[j] = 2.0 * w[j] * w[j] * s[j];
  }
  for (std::size_t i = 0; i < multipliers.size(); ++i) {
    if (multipliers[i] == 0.0) continue;
    for (std::size_t j = 0; j < s.size(); ++j) y[j] += multipliers[i] * (now[i][j] - before[i][j]);
  }
  return y;
}

/// The step from the measured point towards `goal`, halved until the merit decreases enough;
/// a trial whose re-analysis fails to find an equilibrium counts as no decrease. When no trial
/// qualifies, the least merit met is taken.
std::expected<Measurement, ReglageError> damped_step(const PathServices& path, const Merit& merit,
                                                     const Measurement& at, std::span<const double> goal) {
  const std::span<const double> x = at.factors;
  const double phi0 = merit(x, at.observables);
  // The merit's slope along the step is at most this: the objective is convex and the
  // linearised violations vanish at the goal.
  const double slope = objective_value(merit.in.objective, merit.in.problem.weights, goal) -
                       objective_value(merit.in.objective, merit.in.problem.weights, x) -
                       merit.violation_term(at.observables);
  // A decrease the merit cannot resolve from the re-analysis' own rounding: the step is taken.
  if (!(slope < -kMeritResolution * std::fabs(phi0))) return path.measure(goal);
  std::optional<Measurement> best;
  double best_phi = std::numeric_limits<double>::infinity();
  std::optional<E> failure;
  double alpha = 1.0;
  std::vector<double> trial(x.size());
  for (std::size_t t = 0; t <= kMaxHalvings; ++t, alpha *= 0.5) {
    for (std::size_t j = 0; j < x.size(); ++j) trial[j] = t == 0 ? goal[j] : x[j] + alpha * (goal[j] - x[j]);
    auto m = path.measure(trial);
    if (!m) {
      if (!std::holds_alternative<E::CableEquilibrium>(m.error().value)) return m;
      failure = std::move(m.error());
      continue;
    }
    const double phi = merit(trial, m->observables);
    const bool enough = slope < 0.0 ? phi <= phi0 + kArmijo * alpha * slope : phi < phi0;
    if (enough) return m;
    if (phi < best_phi) {
      best_phi = phi;
      best = std::move(*m);
    }
  }
  if (best) return std::move(*best);
  return std::unexpected(std::move(*failure));
}

/// The passes of one run. `curve_linf`: Linf carries the goals' curvature as L1 does. `hopped`
/// is set when a factor is held at the largest with one sign in one pass and with the other in
/// a later one.
std::expected<ReglageResults, ReglageError> run_passes(const PathServices& given, const LoopInput& in,
                                                       bool curve_linf, bool& hopped) {
  const ResolvedProblem& p = in.problem;
  const std::size_t n = p.unknowns.size();
  auto first = given.measure(std::vector<double>(n, 0.0));
  if (!first) return std::unexpected(std::move(first.error()));
  // A goal keeps the size its kind had before the adjustment: a goal that drives the largest
  // quantity of its kind to zero (the one moment reaction, at a pylon's foot) would otherwise be
  // measured against itself and read as wholly unmet however small it gets.
  const std::vector<double> initial_sizes = first->sizes;
  // A goal is also judged against the size at which its rounding is `tol_feas_rel` of it: at a
  // tiny load the cables' chords, rounded to their length, leave the observables a rounding
  // far above the tolerance of the loads' own size, and no pass could meet it.
  std::vector<double> least_sizes = initial_sizes;
  const auto widen = [&least_sizes](Measurement& measured) {
    for (std::size_t i = 0; i < least_sizes.size(); ++i) {
      measured.sizes[i] = std::max(measured.sizes[i], least_sizes[i]);
    }
  };
  const PathServices path{
      [&given, &widen](std::span<const double> x) -> std::expected<Measurement, ReglageError> {
        auto measured = given.measure(x);
        if (measured) widen(*measured);
        return measured;
      },
      given.sensitivities, given.exact, given.goal_rounding};
  Measurement m = std::move(*first);
  std::vector<double> trace;
  double drift = std::numeric_limits<double>::infinity();
  std::size_t passes = 0;
  std::vector<double> penalty(p.targets.size(), 0.0);
  // L2 and L1 carry the goals' curvature once a step has measured it. The Linf optimum is flat in
  // every factor below the largest: each pass takes the minimiser nearest the factors measured,
  // which settles them, and a curvature would pull them along that flat set towards the last
  // point pass after pass; it is carried only when asked.
  const bool curved = !path.exact && (in.objective != NormObjective::Linf || curve_linf);
  // Per factor, the sign it was last held at the largest with (0 for never).
  std::vector<signed char> held_sign(n, 0);
  Curvature curvature(p.weights, in.objective);
  // The last pass's point, rows and multipliers, for the curvature update.
  SensitivityRows before;
  std::vector<double> x_before, nu_before;
  double rounding_before = 0.0;
  for (;;) {
    auto rows = path.sensitivities(m);
    if (passes >= in.options.max_outer) {
      const double v = max_scaled_violation(p.targets, m.observables, m.sizes);
      std::vector<std::string> pushing;
      if (rows && v > in.options.tol_feas_rel) {
        const SensitivityRows goal_rows(rows->begin(), rows->begin() + static_cast<std::ptrdiff_t>(p.targets.size()));
        const std::span<const std::vector<double>> taut(rows->data() + p.targets.size(), rows->size() - p.targets.size());
        if (auto named = slack_diagnosis(in, goal_rows, TautRows{m.tensions, taut}, m.observables, m.factors)) {
          pushing = std::move(std::get<E::Infeasible>(named->value).labels);
        }
      }
      return std::unexpected(E{E::NotConverged{passes, v, drift, std::move(trace), std::move(pushing)}});
    }
    if (!rows) return std::unexpected(std::move(rows.error()));
    // The scaled violation the goals' rounding leaves at this linearisation.
    double rounding_violation = 0.0;
    if (path.goal_rounding) {
      const std::vector<double> rounding = path.goal_rounding();
      for (std::size_t i = 0; i < rounding.size(); ++i) {
        // Finite, so that a subnormal tolerance never reads every distance as zero.
        const double size = std::min(rounding[i] / in.options.tol_feas_rel, std::numeric_limits<double>::max());
        least_sizes[i] = std::max(initial_sizes[i], size);
      }
      widen(m);
      for (std::size_t i = 0; i < rounding.size(); ++i) {
        const double size = std::max(m.sizes[i], std::numeric_limits<double>::min());
        rounding_violation = std::max(rounding_violation, rounding[i] / size);
      }
    }
    // The cables' rows follow the targets' ones.
    SensitivityRows taut_rows(std::make_move_iterator(rows->begin() + static_cast<std::ptrdiff_t>(p.targets.size())),
                              std::make_move_iterator(rows->end()));
    rows->resize(p.targets.size());
    if (curved && !before.empty()) {
      std::vector<double> s(n);
      double s_max = 0.0;
      for (std::size_t j = 0; j < n; ++j) {
        s[j] = m.factors[j] - x_before[j];
        s_max = std::max(s_max, p.weights[j] * std::fabs(s[j]));
      }
      // A step within the last pass's rounding of the factors changes the sensitivities by
      // rounding alone, which would read as a huge curvature; any longer step measures it.
      if (s_max > rounding_before) {
        curvature.update(s, lagrangian_change(p.weights, curvature.l2, s, nu_before, *rows, before));
      }
    }
    auto pass = optimise_pass(in, *rows, m.observables, m.factors,
                              curved ? curvature.added(m.factors) : QpCurvature{});
    if (!pass) {
      // Equality goals that repeat or contradict each other are so whatever the cables do: the
      // rank test names them before any reading of the cables.
      const auto& why = pass.error().value;
      const bool rank = std::holds_alternative<E::DependentTargets>(why) ||
                        std::holds_alternative<E::ContradictoryTargets>(why);
      if (!rank) {
        if (auto named = slack_diagnosis(in, *rows, TautRows{m.tensions, taut_rows}, m.observables, m.factors)) {
          return std::unexpected(std::move(*named));
        }
      }
      return std::unexpected(std::move(pass.error()));
    }
    // The drift weighs the factors as the objective does, so that factors of different kinds
    // compare and the same problem settles alike in any units.
    double step = 0.0, size = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      step = std::max(step, p.weights[j] * std::fabs(pass->factors[j] - m.factors[j]));
      size = std::max(size, p.weights[j] * std::fabs(pass->factors[j]));
    }
    drift = size > 0.0 ? step / size : step > 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (in.objective == NormObjective::Linf) {
      for (std::size_t j = 0; j < n; ++j) {
        const double a = p.weights[j] * pass->factors[j];
        if (!(std::fabs(a) >= pass->solution.objective * (1.0 - 1e-9)) || a == 0.0) continue;
        const signed char sign = a > 0.0 ? 1 : -1;
        if (held_sign[j] == -sign) hopped = true;
        held_sign[j] = sign;
      }
    }
    auto [nu, bound_mu] = net_multipliers(pass->solution, pass->optim, p.targets.size(), n);
    update_penalties(penalty, nu, m.sizes);
    std::vector<unsigned char> active(p.targets.size()), free(n);
    for (std::size_t i = 0; i < p.targets.size(); ++i) active[i] = !p.targets[i].is_range || nu[i] != 0.0;
    for (std::size_t j = 0; j < n; ++j) free[j] = bound_mu[j] == 0.0;
    const double v_start = max_scaled_violation(p.targets, m.observables, m.sizes);
    // Below the resolution of a pass a step is the rounding of the re-analysis and of the
    // optimiser: once the goals are met, such steps wander instead of shrinking. A violation
    // within the tolerance is resolved no finer than the tolerance asks, nor than the goals'
    // rounding allows.
    const FactorResolution resolution =
        factor_resolution(*rows, m.sizes, p.weights, active, free, size, in.options.svd_rank_tol);
    // Along the factors the goals leave free the objective alone places them, and there a step
    // changes it at second order only: once that change is within the objective's rounding, no
    // pass can tell the factors apart, and the re-analysis' own noise moves them pass after pass.
    std::vector<double> s(n);
    for (std::size_t j = 0; j < n; ++j) s[j] = pass->factors[j] - m.factors[j];
    const double objective_size = std::max(objective_value(in.objective, p.weights, m.factors),
                                           objective_value(in.objective, p.weights, pass->factors));
    const bool flat = curved && curvature.second_order(s) <=
                                    static_cast<double>(n) * std::numeric_limits<double>::epsilon() * objective_size;
    const auto settled = [&](double violation) {
      return step <= in.options.tol_drift_rel * size ||
             step <= resolution.at(std::min(std::max(violation, rounding_violation), in.options.tol_feas_rel)) ||
             (flat && violation <= in.options.tol_feas_rel);
    };
    const bool small = settled(v_start);
    // An exact linearisation lands on its answer; a settled step is too small for the merit to
    // tell apart from rounding.
    std::expected<Measurement, ReglageError> next =
        path.exact || small ? path.measure(pass->factors)
                            : damped_step(path, Merit{in, m.sizes, penalty}, m, pass->factors);
    // A settled step whose equilibrium cable statics does not reach is damped like any other.
    if (!next && small && !path.exact && std::holds_alternative<E::CableEquilibrium>(next.error().value)) {
      next = damped_step(path, Merit{in, m.sizes, penalty}, m, pass->factors);
    }
    if (!next) {
      // A step no equilibrium follows (a weightless cable driven slack) is named by what the
      // goals ask of the cables.
      if (std::holds_alternative<E::CableEquilibrium>(next.error().value)) {
        if (auto named = slack_diagnosis(in, *rows, TautRows{m.tensions, taut_rows}, m.observables, m.factors)) {
          return std::unexpected(std::move(*named));
        }
      }
      return std::unexpected(std::move(next.error()));
    }
    rounding_before = resolution.rounding;
    x_before = std::move(m.factors);
    before = std::move(*rows);
    nu_before = std::move(nu);
    m = std::move(*next);
    const double v = max_scaled_violation(p.targets, m.observables, m.sizes);
    trace.push_back(v);
    ++passes;
    if (v <= in.options.tol_feas_rel && settled(std::max(v_start, v))) {
      return loop_result(in, std::move(m), *pass, passes, v, std::move(trace));
    }
  }
}

}  // namespace

std::expected<ReglageResults, ReglageError> run_outer_loop(const PathServices& path, const LoopInput& in) {
  bool hopped = false;
  auto linear = run_passes(path, in, false, hopped);
  // A linear programme settles only on a vertex of the goals and the bounds. Where the Linf
  // optimum lies on none (a factor below the largest that the goals' curvature places), its
  // passes hop between vertices, a factor held at the largest with one sign, then the other,
  // until they run out: the passes are run again from the start carrying the goals' curvature.
  // Run so from the start, the passes that do settle crawled along the flat set instead.
  if (linear || !hopped || path.exact || !std::holds_alternative<E::NotConverged>(linear.error().value)) {
    return linear;
  }
  // Both runs are counted, and their traces join.
  E::NotConverged& first = std::get<E::NotConverged>(linear.error().value);
  auto curved = run_passes(path, in, true, hopped);
  const auto join = [&first](std::vector<double>& trace) { trace.insert(trace.begin(), first.trace.begin(), first.trace.end()); };
  if (curved) {
    curved->iterations += first.passes;
    join(curved->violation_trace);
  } else if (auto* e = std::get_if<E::NotConverged>(&curved.error().value)) {
    e->passes += first.passes;
    join(e->trace);
  }
  return curved;
}

}  // namespace ksn::analysis::reglage
