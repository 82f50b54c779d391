// The load-controlled Newton solve of the co-rotational frame: equal load substeps, full
// Newton iterations on the consistent tangent with a halving line search that takes the full
// step on trust and checks it one step later, convergence on both a residual and an energy
// test.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "ksn/analysis/corot_solve.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {

namespace {

using States = std::vector<elements::CorotElementState>;

bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }
/// Both zeros pass; NaN and infinities do not.
bool finite_non_negative(double v) { return std::isfinite(v) && !(v < 0.0); }

/// One substep's Newton state: the accepted displacement with its states and residual.
struct NewtonState {
  std::vector<double> u;
  States states;
  std::vector<double> r;
  double residual = 0.0;
  double tol = 0.0;
};

/// The state before a full step taken on trust, with that step's direction: the iteration
/// goes back there when the next step cannot bring the residual below its residual.
struct Watch {
  NewtonState state;
  std::vector<double> du;
  /// The load lambda F(u) of the state last evaluated.
  std::vector<double> p;
};

/// An accepted trial of the line search.
struct Step {
  double alpha = 1.0;
  bool on_trust = false;
};

/// The scratch vectors of one solve, allocated once.
struct Scratch {
  std::vector<double> full;
  std::vector<double> force_full;
  std::vector<double> trial;
  std::vector<double> trial_r;
  std::vector<double> du;
  /// The load lambda F(u) of the state last evaluated.
  std::vector<double> p;
};

bool all_finite(std::span<const double> v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

double residual_tolerance(const ResidualNorms& norms, const CorotOptions& o) {
  return corot_residual_tolerance(norms, o.tol_rel, o.tol_abs);
}

/// The solve after its model build: substeps of Newton iterations from u = 0.
class NewtonSolve {
 public:
  NewtonSolve(CorotModel& model, const CorotOptions& options, TangentFactor& factor)
      : model_(model), options_(options), factor_(factor) {
    scratch_.full.assign(model.n_full, 0.0);
    scratch_.force_full.assign(model.n_full, 0.0);
    scratch_.trial.assign(model.n_free, 0.0);
    scratch_.trial_r.assign(model.n_free, 0.0);
    scratch_.du.assign(model.n_free, 0.0);
    scratch_.p.assign(model.n_free, 0.0);
  }

  std::expected<NewtonState, CorotError> run() {
    NewtonState s;
    s.u.assign(model_.n_free, 0.0);
    s.r.assign(model_.n_free, 0.0);
    auto states = corot_element_states(model_, s.u, scratch_.full);
    if (!states) return std::unexpected(std::move(states.error()));
    s.states = std::move(*states);
    for (std::size_t q = 1; q <= options_.substeps; ++q) {
      lambda_ = static_cast<double>(q) / static_cast<double>(options_.substeps);
      if (auto done = substep(s, q); !done) return std::unexpected(std::move(done.error()));
    }
    return s;
  }

  std::vector<double> take_trace() { return std::move(trace_); }
  std::size_t iterations() const { return iterations_; }

 private:
  std::expected<void, CorotError> substep(NewtonState& s, std::size_t q) {
    std::vector<double>& p = scratch_.p;
    corot_load(model_, s.u, lambda_, p);
    const ResidualNorms entry = corot_residual(model_, s.states, p, scratch_.force_full, s.r);
    s.residual = entry.residual;
    s.tol = residual_tolerance(entry, options_);
    trace_.push_back(s.residual);
    std::size_t count = 0;
    double e0 = 0.0;
    double energy = 0.0;
    double energy_tol = 0.0;
    bool converged = s.residual <= s.tol;
    std::optional<Watch> watch;
    while (!converged) {
      poll_interrupt();
      if (count >= options_.max_iterations) return not_converged(s, q, count, energy, energy_tol);
      auto tangent = corot_symmetric_tangent(model_, s.states, s.u, lambda_);
      if (!tangent) return std::unexpected(std::move(tangent.error()));
      if (auto f = factorize_tangent(factor_, *tangent); !f) {
        return std::unexpected(AnalysisError(std::move(f.error())));
      }
      std::vector<double>& du = scratch_.du;
      std::copy(s.r.begin(), s.r.end(), du.begin());
      solve_tangent_in_place(factor_, du);
      ++count;
      ++iterations_;

      std::optional<Step> step;
      if (watch) {
        step = line_search(s, du, watch->state.residual, false);
        if (!step) {
          // The step after the trusted one did not pay off: back to the state before it,
          // along its direction, with the residual test alone.
          s = std::move(watch->state);
          du = std::move(watch->du);
          step = line_search(s, du, s.residual, false);
        }
        watch.reset();
      } else {
        step = line_search(s, du, s.residual, true);
        if (step && step->on_trust) watch = Watch{s, du};
      }
      if (!step) return not_converged(s, q, count, energy, energy_tol);
      // Energy of the step against the residual it was solved for (s.r before the swap).
      double sum = 0.0;
      for (std::size_t i = 0; i < du.size(); ++i) sum += (du[i] * step->alpha) * s.r[i];
      energy = std::abs(sum);
      std::swap(s.u, scratch_.trial);
      std::swap(s.r, scratch_.trial_r);
      s.states = std::move(trial_states_);
      if (count == 1) e0 = std::isnan(energy) ? DBL_MIN : std::max(energy, DBL_MIN);
      s.residual = trial_norms_.residual;
      s.tol = residual_tolerance(trial_norms_, options_);
      trace_.push_back(s.residual);
      energy_tol = std::max(options_.tol_energy_rel * e0, options_.tol_energy_abs);
      converged = s.residual <= s.tol && energy <= energy_tol;
    }
    return {};
  }

  /// Halves the step from alpha = 1 until a trial lowers the residual below `reference` or
  /// meets its tolerance; the accepted trial is left in the scratch.
  ///
  /// With `trust`, the full step is taken whenever its elements hold and its residual is
  /// finite (`Step::on_trust`): the linearised step of an axially stiff frame stretches each
  /// bent chord by about half its squared slope, so the largest residual entry, an axial
  /// one, and the energy along the step both rise for one step, and the next full step
  /// removes the stretch. Halving instead would crawl at a tiny step for many iterations.
  std::optional<Step> line_search(const NewtonState& s, std::span<const double> du,
                                  double reference, bool trust) {
    double alpha = 1.0;
    for (std::size_t j = 0; j < options_.max_backtracks; ++j, alpha /= 2.0) {
      for (std::size_t i = 0; i < du.size(); ++i) scratch_.trial[i] = du[i] * alpha + s.u[i];
      auto states = corot_element_states(model_, scratch_.trial, scratch_.full);
      if (!states) continue;
      corot_load(model_, scratch_.trial, lambda_, scratch_.p);
      const ResidualNorms norms =
          corot_residual(model_, *states, scratch_.p, scratch_.force_full, scratch_.trial_r);
      const bool lower = norms.residual < reference || norms.residual <= residual_tolerance(norms, options_);
      const bool on_trust = !lower && trust && j == 0 && all_finite(scratch_.trial_r);
      if (lower || on_trust) {
        trial_states_ = std::move(*states);
        trial_norms_ = norms;
        return Step{alpha, on_trust};
      }
    }
    return std::nullopt;
  }

  std::unexpected<CorotError> not_converged(const NewtonState& s, std::size_t q,
                                            std::size_t count, double energy,
                                            double energy_tol) {
    CorotError::NotConverged e{.residual_trace = std::move(trace_),
                               .substep = q,
                               .substeps = options_.substeps,
                               .iterations = count,
                               .residual = s.residual,
                               .tol = s.tol};
    if (s.residual <= s.tol) {
      e.energy = energy;
      e.energy_tol = energy_tol;
    }
    return std::unexpected(CorotError(std::move(e)));
  }

  CorotModel& model_;
  const CorotOptions& options_;
  TangentFactor& factor_;
  Scratch scratch_;
  States trial_states_;
  ResidualNorms trial_norms_;
  std::vector<double> trace_;
  std::size_t iterations_ = 0;
  /// The load factor of the current substep.
  double lambda_ = 0.0;
};

}  // namespace

std::expected<void, CorotError> validate_corot_options(const CorotOptions& o) {
  const char* reason = nullptr;
  if (o.max_iterations == 0) {
    reason = "max_iterations must be >= 1";
  } else if (o.substeps == 0) {
    reason = "substeps must be >= 1";
  } else if (o.max_backtracks == 0) {
    reason = "max_backtracks must be >= 1";
  } else if (!finite_positive(o.tol_rel)) {
    reason = "tol_rel must be finite and > 0";
  } else if (!finite_non_negative(o.tol_abs)) {
    reason = "tol_abs must be finite and >= 0";
  } else if (!finite_positive(o.tol_energy_rel)) {
    reason = "tol_energy_rel must be finite and > 0";
  } else if (!finite_non_negative(o.tol_energy_abs)) {
    reason = "tol_energy_abs must be finite and >= 0";
  }
  if (reason != nullptr) return std::unexpected(CorotError::BadOptions{reason});
  return {};
}

std::expected<CorotResult, CorotError> solve_nonlinear(const model::Model& model,
                                                       const CorotOptions& options) {
  TangentFactor factor;
  return solve_nonlinear(model, options, factor);
}

std::expected<CorotResult, CorotError> solve_nonlinear(const model::Model& model,
                                                       const CorotOptions& options,
                                                       TangentFactor& factor) {
  if (auto ok = validate_corot_options(options); !ok) return std::unexpected(std::move(ok.error()));
  auto cm = corot_model_build(model);
  if (!cm) return std::unexpected(std::move(cm.error()));
  NewtonSolve newton(*cm, options, factor);
  auto state = newton.run();
  if (!state) return std::unexpected(std::move(state.error()));
  // Newton converges as readily to an unstable equilibrium as to a stable one: the tangent at
  // the converged state tells them apart.
  auto tangent = corot_symmetric_tangent(*cm, state->states, state->u, 1.0);
  if (!tangent) return std::unexpected(std::move(tangent.error()));
  if (auto f = factorize_tangent(factor, *tangent); !f) {
    return std::unexpected(AnalysisError(std::move(f.error())));
  }
  const std::uint64_t negative = factor.factor->inertia().negative;
  // A moment fixed in space is not conservative: its load stiffness has a skew part, and the
  // inertia of the symmetric part then belongs to another (semi-tangential) load. The state is
  // refused there only when the whole tangent has a negative real eigenvalue for certain: an
  // odd count of them, shown by the sign of its determinant.
  const bool unstable = factor.skew.empty()
                            ? negative != 0
                            : (negative % 2 == 0 ? 1 : -1) * skew_determinant_sign(factor, cm->n_free) < 0;
  if (unstable && !options.allow_unstable) {
    return std::unexpected(CorotError::UnstableState{negative});
  }

  CorotResult out;
  out.u_full.assign(cm->n_full, 0.0);
  std::vector<double> force_full(cm->n_full, 0.0);
  std::vector<double> r(cm->n_free, 0.0);
  std::vector<double> p(cm->n_free, 0.0);
  for (std::size_t j = 0; j < cm->n_full; ++j) {
    if (const auto& eq = cm->dofs.eq[j]) out.u_full[j] = state->u[*eq];
  }
  corot_load(*cm, state->u, 1.0, p);
  corot_residual(*cm, state->states, p, force_full, r);
  out.reactions = elementwise_difference(0, cm->n_full, force_full, corot_load_full(*cm, state->u));
  if (first_non_finite(out.u_full, out.reactions)) {
    return std::unexpected(AnalysisError(
        solver::SolverError{solver::SolverError::NonFiniteSolution{"corot converged state"}}));
  }
  out.bar_forces = corot_bar_local_forces(cm->elements, state->states);
  out.bar_deformations = corot_bar_deformations(cm->elements, state->states);
  out.residual_trace = newton.take_trace();
  out.node_ids = model_node_ids(model);
  out.iterations = newton.iterations();
  out.negative_pivots = negative;
  return out;
}

}  // namespace ksn::analysis
