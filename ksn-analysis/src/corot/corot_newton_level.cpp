// The Newton iteration of the co-rotational frame at one load level: consistent tangent,
// shifted where it is unstable, full steps watched on the total potential with a line search
// back to the last checkpoint (or, for the local iteration, the first step on trust and a
// halving line search against the level's last few residuals), and the energy of every step.
#include "ksn/analysis/corot_newton.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "ksn/analysis/dense_ops.hpp"
#include "ksn/util/interrupt.hpp"
#include "potential_change.hpp"

namespace ksn::analysis {

namespace {

/// The fraction of the fall promised by the slope that a trial's potential must achieve.
constexpr double kSufficientFall = 1e-4;
/// The shifts of an unstable tangent relative to its diagonal: a ladder from 1e-8 by factors
/// of 4, 20 rungs (up to 2.7e3 times the diagonal); the first rung that is no
/// longer unstable is doubled, so that the shift exceeds the most negative eigenvalue by about
/// itself and the step along the negative curvature stays of the size the curvature gives.
constexpr double kFirstShift = 1e-8;
constexpr double kShiftGrowth = 4.0;
constexpr int kShifts = 20;

bool all_finite(std::span<const double> v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

/// Positions of the diagonal entries in the matrix's values.
std::vector<std::size_t> diagonal_positions(const solver::CscMatrix& k) {
  std::vector<std::size_t> at(k.n(), SIZE_MAX);
  const auto cols = k.col_ptrs();
  const auto rows = k.row_indices();
  for (std::size_t j = 0; j < k.n(); ++j) {
    for (std::size_t e = cols[j]; e < cols[j + 1]; ++e) {
      if (rows[e] == j) at[j] = e;
    }
  }
  return at;
}

}  // namespace

bool near_rotation_chart_limit(const CorotModel& model, std::span<const double> u) {
  constexpr double kNear = 0.25;
  double largest = 0.0;
  for (std::size_t node = 0; 6 * node < model.n_full; ++node) {
    double sum = 0.0;
    for (std::size_t k = 3; k < 6; ++k) {
      if (const auto& eq = model.dofs.eq[6 * node + k]) sum += u[*eq] * u[*eq];
    }
    largest = std::max(largest, std::sqrt(sum));
  }
  return largest >= elements::kRotationChartLimit - kNear;
}

namespace {

/// The bar whose end turns furthest within its chord, when that is within 0.1 rad of the
/// element's guard: a level that its trials stop at the guard from there cannot pass it.
std::optional<LocalRotation> near_local_rotation_guard(const CorotModel& model,
                                                      std::span<const elements::CorotElementState> states) {
  constexpr double kNear = 0.1;
  std::optional<LocalRotation> largest;
  for (std::size_t i = 0; i < states.size() && i < model.elements.size(); ++i) {
    const auto& d = states[i].deformation;
    const double angle = std::max(std::hypot(d[1], d[2], d[3]), std::hypot(d[4], d[5], d[6]));
    if (!largest || angle > largest->angle) largest = LocalRotation{model.elements[i].bar, angle};
  }
  if (largest && largest->angle >= elements::kLocalRotationGuard - kNear) return largest;
  return std::nullopt;
}

}  // namespace

CorotNewton::CorotNewton(CorotModel& model, const CorotOptions& options, TangentFactor& factor,
                         bool seek_stable)
    : model_(model),
      options_(options),
      factor_(factor),
      seek_stable_(seek_stable),
      full_(model.n_full, 0.0),
      force_full_(model.n_full, 0.0),
      trial_(model.n_free, 0.0),
      trial_r_(model.n_free, 0.0),
      du_(model.n_free, 0.0),
      load_(model.n_free, 0.0) {}

std::expected<NewtonLevelEnd, CorotError> CorotNewton::converge(NewtonState& s, double lambda,
                                                                bool energy_test) {
  s.r.resize(model_.n_free);
  lambda_ = lambda;
  corot_load(model_, s.u, lambda, load_);
  chart_rotation_.reset();
  guard_passed_ = false;
  const ResidualNorms entry = corot_residual(model_, s.states, load_, force_full_, s.r);
  s.residual = entry.residual;
  s.test = corot_residual_test(entry, options_.tol_rel, options_.tol_abs);
  trace_.push_back(s.residual);
  // The level's accepted residuals, the entry one first: a trial of the residual rule is
  // judged against the largest of the last kMemory.
  std::vector<double> recent{s.residual};
  NewtonLevelEnd end;
  // The entry is taken as converged on the relative test alone: an absolute floor as large as
  // the load would otherwise return the unloaded start as the loaded equilibrium. Once an
  // iteration has moved the state, the floor counts. The unloaded start's internal forces are
  // none, so its residual is the load with no rounding in it: neither does the rounding floor
  // of the internal forces, which a load below it would otherwise meet without a step.
  ResidualNorms judged = entry;
  if (std::all_of(s.u.begin(), s.u.end(), [](double x) { return x == 0.0; })) judged.part_floor = {0.0, 0.0};
  end.converged = corot_residual_test(judged, options_.tol_rel, 0.0).met;
  double e0 = 0.0;
  // A level that ends short of equilibrium names the rotation chart when its full steps left
  // the chart from a state already near the chart's limit.
  // It names the guard on a bar's rotation within its chord when a search found no trial, the
  // guard refusing some, from a state near the guard; a level stopped by the iteration count
  // may just be in a transient of stretched chords.
  const auto short_of_equilibrium = [&](bool stalled) {
    if (chart_rotation_ && near_rotation_chart_limit(model_, s.u)) {
      end.chart_rotation = chart_rotation_;
    } else if (stalled && guard_passed_) {
      end.local_rotation = near_local_rotation_guard(model_, s.states);
    }
    return end;
  };
  // The watchdog: full steps are taken from a checkpoint for up to kWatch iterations while
  // their elements hold; the first state that brings Pi below the checkpoint's by a
  // sufficient fall becomes the new checkpoint. When none does, the iteration returns to the
  // checkpoint and searches along its own step. pi_since is Pi less the checkpoint's.
  NewtonState checkpoint;
  std::vector<double> checkpoint_du;
  double checkpoint_slope = 0.0;
  double pi_since = 0.0;
  std::size_t relaxed = 0;
  // Accepts the trial left in the scratch as the step alpha du_ from s.
  const auto accept = [&](double alpha) {
    // Energy of the step against the residual it was solved for (s.r before the swap).
    double sum = 0.0;
    for (std::size_t i = 0; i < du_.size(); ++i) sum += (du_[i] * alpha) * s.r[i];
    end.energy = std::abs(sum);
    take_trial(s);
    recent.push_back(s.residual);
    if (end.iterations == 1) e0 = std::isnan(end.energy) ? DBL_MIN : std::max(end.energy, DBL_MIN);
    trace_.push_back(s.residual);
    end.energy_tol = std::max(options_.tol_energy_rel * e0, options_.tol_energy_abs);
    end.converged = s.test.met && (!energy_test || end.energy <= end.energy_tol);
  };
  // The largest of the level's last kMemory accepted residuals.
  const auto reference = [&]() {
    const std::size_t from = recent.size() > kMemory ? recent.size() - kMemory : 0;
    return *std::max_element(recent.begin() + static_cast<std::ptrdiff_t>(from), recent.end());
  };
  // Returns to the checkpoint and searches along its step.
  const auto search_from_checkpoint = [&]() {
    s = std::move(checkpoint);
    du_ = checkpoint_du;
    relaxed = 0;
    return energy_search(s, checkpoint_slope);
  };
  while (!end.converged) {
    poll_interrupt();
    if (end.iterations >= options_.max_iterations) return short_of_equilibrium(false);
    if (relaxed == kWatch) {
      ++end.iterations;
      ++iterations_;
      const std::optional<double> alpha = search_from_checkpoint();
      if (!alpha) return short_of_equilibrium(true);
      accept(*alpha);
      continue;
    }
    auto tangent = corot_symmetric_tangent(model_, s.states, s.u, lambda);
    if (!tangent) return std::unexpected(std::move(tangent.error()));
    if (auto f = factorize_tangent(factor_, *tangent); !f) {
      if (!is_singular_pivot(f.error())) return std::unexpected(AnalysisError(std::move(f.error())));
      end.singular = std::move(f.error());
      return end;
    }
    // A step on an unstable tangent would head for the saddle it sees; shifted, it descends Pi.
    if (seek_stable_ && tangent_unstable(factor_, model_.n_free)) {
      auto definite = shift_to_stable(tangent->matrix, tangent->skew);
      if (!definite) return std::unexpected(std::move(definite.error()));
    }
    std::copy(s.r.begin(), s.r.end(), du_.begin());
    solve_tangent_in_place(factor_, du_);
    ++end.iterations;
    ++iterations_;

    if (!seek_stable_) {
      // The local iteration: the level's first full step on trust, then the rule of the
      // recent residuals.
      const std::optional<double> alpha = residual_search(s, reference(), end.iterations == 1);
      if (!alpha) return short_of_equilibrium(true);
      accept(*alpha);
      continue;
    }
    // The slope of Pi along the step is -du . r: a positive product is a descent.
    const double slope = dot(du_, s.r);
    if (relaxed > 0) {
      if (evaluate_trial(s, 1.0) && all_finite(trial_r_)) {
        pi_since += potential_change(model_, s.u, s.states, trial_, trial_states_, lambda_);
        accept(1.0);
        relaxed = pi_since <= -kSufficientFall * checkpoint_slope ? 0 : relaxed + 1;
        continue;
      }
      const std::optional<double> alpha = search_from_checkpoint();
      if (!alpha) return short_of_equilibrium(true);
      accept(*alpha);
      continue;
    }
    if (!(std::isfinite(slope) && slope > 0.0)) {
      // Not a descent (a skew load stiffness the shift left indefinite): the residual rule.
      const std::optional<double> alpha = residual_search(s, reference(), false);
      if (!alpha) return short_of_equilibrium(true);
      accept(*alpha);
      continue;
    }
    // A checkpoint: its full step, extended while Pi curves down below its tangent line.
    if (evaluate_trial(s, 1.0) && all_finite(trial_r_)) {
      checkpoint = s;
      checkpoint_du = du_;
      checkpoint_slope = slope;
      pi_since = potential_change(model_, s.u, s.states, trial_, trial_states_, lambda_);
      double alpha = 1.0;
      if (pi_since < -slope) {
        alpha = extend(s, pi_since);
        pi_since = potential_change(model_, s.u, s.states, trial_, trial_states_, lambda_);
      }
      accept(alpha);
      relaxed = pi_since <= -kSufficientFall * checkpoint_slope ? 0 : 1;
      continue;
    }
    const std::optional<double> alpha = energy_search(s, slope);
    if (!alpha) return short_of_equilibrium(true);
    accept(*alpha);
  }
  return end;
}

std::expected<bool, CorotError> CorotNewton::shift_to_stable(solver::CscMatrix& tangent,
                                                             const std::vector<MomentSkew>& skew) {
  const std::vector<std::size_t> at = diagonal_positions(tangent);
  const std::vector<double> values(tangent.values().begin(), tangent.values().end());
  // The diagonal carries each DOF's own units; a DOF without one takes the largest.
  double largest = DBL_MIN;
  for (const std::size_t e : at) {
    if (e != SIZE_MAX) largest = std::max(largest, std::abs(values[e]));
  }
  // Refactors the tangent plus mu |diag|; true when that factor is no longer unstable.
  const auto shift = [&](double mu) -> std::expected<bool, CorotError> {
    std::span<double> v = tangent.values_mut();
    std::copy(values.begin(), values.end(), v.begin());
    for (const std::size_t e : at) {
      if (e != SIZE_MAX) v[e] += mu * (values[e] != 0.0 ? std::abs(values[e]) : largest);
    }
    const CorotTangent shifted{tangent, skew};
    if (auto f = factorize_tangent(factor_, shifted); !f) {
      if (!is_singular_pivot(f.error())) {
        return std::unexpected(AnalysisError(std::move(f.error())));
      }
      return false;
    }
    return !tangent_unstable(factor_, model_.n_free);
  };
  // Successive iterates need similar shifts: the ladder starts two rungs below the last one.
  double mu = std::max(kFirstShift, last_shift_ / (kShiftGrowth * kShiftGrowth));
  for (int k = 0; k < kShifts; ++k, mu *= kShiftGrowth) {
    auto stable = shift(mu);
    if (!stable) return std::unexpected(std::move(stable.error()));
    if (*stable) {
      last_shift_ = mu;
      return shift(2.0 * mu);
    }
  }
  return false;
}

std::vector<double> CorotNewton::cut_trace(std::size_t from) {
  const auto at = trace_.begin() + static_cast<std::ptrdiff_t>(std::min(from, trace_.size()));
  std::vector<double> tail(at, trace_.end());
  trace_.erase(at, trace_.end());
  return tail;
}

void CorotNewton::take_trial(NewtonState& s) {
  std::swap(s.u, trial_);
  std::swap(s.r, trial_r_);
  s.states = std::move(trial_states_);
  s.residual = trial_norms_.residual;
  s.test = corot_residual_test(trial_norms_, options_.tol_rel, options_.tol_abs);
}

bool CorotNewton::evaluate_trial(const NewtonState& s, double alpha) {
  for (std::size_t i = 0; i < du_.size(); ++i) trial_[i] = du_[i] * alpha + s.u[i];
  auto states = corot_element_states(model_, trial_, full_);
  if (!states) {
    if (states.error().error.kind == elements::CorotElementError::Kind::RotationChartLimit) {
      chart_rotation_ = std::max(chart_rotation_.value_or(0.0), states.error().error.value);
    }
    if (states.error().error.kind == elements::CorotElementError::Kind::LocalRotationGuard) guard_passed_ = true;
    return false;
  }
  // A nodal moment fixed in global axes maps onto the rotation equations through the trial's
  // own rotation, so the load is evaluated at each trial.
  corot_load(model_, trial_, lambda_, load_);
  trial_norms_ = corot_residual(model_, *states, load_, force_full_, trial_r_);
  trial_states_ = std::move(*states);
  return true;
}

/// Backtracks along du_ from alpha = 1 until the potential falls enough or the residual meets
/// its tolerance; the accepted trial is left in the scratch. Records the largest rotation the
/// element chart refused.
std::optional<double> CorotNewton::energy_search(const NewtonState& s, double slope) {
  chart_rotation_.reset();
  guard_passed_ = false;
  double alpha = 1.0;
  for (std::size_t j = 0; j < options_.max_backtracks; ++j) {
    if (!evaluate_trial(s, alpha)) {
      alpha /= 2.0;
      continue;
    }
    if (corot_residual_test(trial_norms_, options_.tol_rel, options_.tol_abs).met) {
      return alpha;
    }
    const double fall =
        potential_change(model_, s.u, s.states, trial_, trial_states_, lambda_);
    if (fall <= -kSufficientFall * alpha * slope) {
      // Below the tangent line: the potential curves down along the step (a negative
      // curvature the shifted tangent left out), so longer steps may fall further.
      return j == 0 && fall < -slope ? extend(s, fall) : alpha;
    }
    // The minimum of the quadratic with Pi(0) = 0, Pi'(0) = -slope and Pi(alpha) = fall.
    const double next = slope * alpha * alpha / (2.0 * (fall + slope * alpha));
    alpha = std::isfinite(next) ? std::clamp(next, 0.1 * alpha, 0.5 * alpha) : alpha / 2.0;
  }
  return std::nullopt;
}

/// Doubles the accepted full step while the potential keeps falling and the elements hold, at
/// most kExtensions times; the best trial is left in the scratch.
double CorotNewton::extend(const NewtonState& s, double fall) {
  double best_alpha = 1.0;
  std::vector<double> u = trial_;
  std::vector<double> r = trial_r_;
  std::vector<elements::CorotElementState> states = trial_states_;
  ResidualNorms norms = trial_norms_;
  for (std::size_t k = 0; k < kExtensions; ++k) {
    if (!evaluate_trial(s, 2.0 * best_alpha) || !all_finite(trial_r_)) break;
    const double next = potential_change(model_, s.u, s.states, trial_, trial_states_, lambda_);
    if (!(next < fall)) break;
    fall = next;
    best_alpha *= 2.0;
    std::swap(u, trial_);
    std::swap(r, trial_r_);
    std::swap(states, trial_states_);
    std::swap(norms, trial_norms_);
  }
  std::swap(u, trial_);
  std::swap(r, trial_r_);
  std::swap(states, trial_states_);
  std::swap(norms, trial_norms_);
  return best_alpha;
}

/// Halves the step du_ from alpha = 1 until a trial's residual falls below `reference` or
/// meets its tolerance, or, with `trust`, takes the full step whose elements hold and whose
/// residual is finite; the accepted trial is left in the scratch. Records the largest
/// rotation the element chart refused.
std::optional<double> CorotNewton::residual_search(const NewtonState& s, double reference,
                                                   bool trust) {
  chart_rotation_.reset();
  guard_passed_ = false;
  double alpha = 1.0;
  for (std::size_t j = 0; j < options_.max_backtracks; ++j, alpha /= 2.0) {
    if (!evaluate_trial(s, alpha)) continue;
    if (trial_norms_.residual < reference || corot_residual_test(trial_norms_, options_.tol_rel, options_.tol_abs).met ||
        (trust && j == 0 && all_finite(trial_r_))) {
      return alpha;
    }
  }
  return std::nullopt;
}

}  // namespace ksn::analysis
