// The Newton iteration of the co-rotational frame at one load level: consistent tangent,
// full steps, the first one of a level taken on trust, a halving line search judged against
// the largest of the level's last few residuals, and the energy of every step.
#include "ksn/analysis/corot_newton.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {

namespace {

bool all_finite(std::span<const double> v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

}  // namespace

bool near_rotation_chart_limit(const CorotModel& model, std::span<const double> u) {
  // The element refuses nodal rotations from pi - 0.04 on.
  constexpr double kChartLimit = 3.101592653589793;
  constexpr double kNear = 0.25;
  double largest = 0.0;
  for (std::size_t node = 0; 6 * node < model.n_full; ++node) {
    double sum = 0.0;
    for (std::size_t k = 3; k < 6; ++k) {
      if (const auto& eq = model.dofs.eq[6 * node + k]) sum += u[*eq] * u[*eq];
    }
    largest = std::max(largest, std::sqrt(sum));
  }
  return largest >= kChartLimit - kNear;
}

CorotNewton::CorotNewton(CorotModel& model, const CorotOptions& options, TangentFactor& factor)
    : model_(model),
      options_(options),
      factor_(factor),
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
  const ResidualNorms entry = corot_residual(model_, s.states, load_, force_full_, s.r);
  s.residual = entry.residual;
  s.tol = corot_residual_tolerance(entry, options_.tol_rel, options_.tol_abs);
  trace_.push_back(s.residual);
  // The level's accepted residuals, the entry one first: a trial is judged against the
  // largest of the last kMemory.
  std::vector<double> recent{s.residual};
  NewtonLevelEnd end;
  end.converged = s.residual <= s.tol;
  double e0 = 0.0;
  // A level that ends short of equilibrium names the rotation chart when its full steps left
  // the chart from a state already near the chart's limit.
  const auto short_of_equilibrium = [&]() {
    if (chart_rotation_ && near_rotation_chart_limit(model_, s.u)) {
      end.chart_rotation = chart_rotation_;
    }
    return end;
  };
  while (!end.converged) {
    poll_interrupt();
    if (end.iterations >= options_.max_iterations) return short_of_equilibrium();
    auto tangent = corot_symmetric_tangent(model_, s.states, s.u, lambda);
    if (!tangent) return std::unexpected(std::move(tangent.error()));
    if (auto f = factorize_tangent(factor_, *tangent); !f) {
      if (!is_singular_pivot(f.error())) return std::unexpected(AnalysisError(std::move(f.error())));
      end.singular = std::move(f.error());
      return end;
    }
    std::copy(s.r.begin(), s.r.end(), du_.begin());
    solve_tangent_in_place(factor_, du_);
    ++end.iterations;
    ++iterations_;

    const std::size_t from = recent.size() > kMemory ? recent.size() - kMemory : 0;
    const double reference = *std::max_element(recent.begin() + static_cast<std::ptrdiff_t>(from), recent.end());
    const std::optional<double> alpha = line_search(s, reference, end.iterations == 1);
    if (!alpha) return short_of_equilibrium();
    // Energy of the step against the residual it was solved for (s.r before the swap).
    double sum = 0.0;
    for (std::size_t i = 0; i < du_.size(); ++i) sum += (du_[i] * *alpha) * s.r[i];
    end.energy = std::abs(sum);
    take_trial(s);
    recent.push_back(s.residual);
    if (end.iterations == 1) e0 = std::isnan(end.energy) ? DBL_MIN : std::max(end.energy, DBL_MIN);
    trace_.push_back(s.residual);
    end.energy_tol = std::max(options_.tol_energy_rel * e0, options_.tol_energy_abs);
    end.converged = s.residual <= s.tol && (!energy_test || end.energy <= end.energy_tol);
  }
  return end;
}

void CorotNewton::take_trial(NewtonState& s) {
  std::swap(s.u, trial_);
  std::swap(s.r, trial_r_);
  s.states = std::move(trial_states_);
  s.residual = trial_norms_.residual;
  s.tol = corot_residual_tolerance(trial_norms_, options_.tol_rel, options_.tol_abs);
}

/// Halves the step du_ from alpha = 1 until a trial's residual falls below `reference` or
/// meets its tolerance, or, with `trust`, takes the full step whose elements hold and whose
/// residual is finite; the accepted trial is left in the scratch. Records the largest
/// rotation the element chart refused.
std::optional<double> CorotNewton::line_search(const NewtonState& s, double reference,
                                               bool trust) {
  chart_rotation_.reset();
  double alpha = 1.0;
  for (std::size_t j = 0; j < options_.max_backtracks; ++j, alpha /= 2.0) {
    for (std::size_t i = 0; i < du_.size(); ++i) trial_[i] = du_[i] * alpha + s.u[i];
    auto states = corot_element_states(model_, trial_, full_);
    if (!states) {
      if (states.error().error.kind == elements::CorotElementError::Kind::RotationChartLimit) {
        chart_rotation_ = std::max(chart_rotation_.value_or(0.0), states.error().error.value);
      }
      continue;
    }
    // A nodal moment fixed in global axes maps onto the rotation equations through the trial's
    // own rotation, so the load is evaluated at each trial.
    corot_load(model_, trial_, lambda_, load_);
    const ResidualNorms norms = corot_residual(model_, *states, load_, force_full_, trial_r_);
    const bool lower =
        norms.residual < reference || norms.residual <= corot_residual_tolerance(norms, options_.tol_rel, options_.tol_abs);
    if (lower || (trust && j == 0 && all_finite(trial_r_))) {
      trial_states_ = std::move(*states);
      trial_norms_ = norms;
      return alpha;
    }
  }
  return std::nullopt;
}

}  // namespace ksn::analysis
