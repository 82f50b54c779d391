// The load-controlled Newton solve of the co-rotational frame: its options, equal load
// substeps each converged by the shared Newton iteration on both a residual and an energy
// test and checked against the equilibrium branch, and the converged state read back.
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

#include "branch_check.hpp"
#include "ksn/analysis/corot_newton.hpp"
#include "ksn/analysis/corot_solve.hpp"

namespace ksn::analysis {

namespace {

bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }
/// Both zeros pass; NaN and infinities do not.
bool finite_non_negative(double v) { return std::isfinite(v) && !(v < 0.0); }

/// Halvings of a substep whose Newton iteration fails short of the rotation chart.
constexpr int kMaxSplits = 4;

/// Converges s from the load factor `from` to `to`; when the iteration fails short of the
/// rotation chart, starts again from s in two halves, each split again up to kMaxSplits deep,
/// the failed attempt's residuals dropped from the trace. When the halves fail too, s, the
/// trace and the returned end are those of the first attempt, unless a half stopped at the
/// rotation chart or on a singular tangent, which is then reported.
std::expected<NewtonLevelEnd, CorotError> converge_span(NewtonState& s, CorotNewton& newton,
                                                        double from, double to, int depth) {
  std::optional<NewtonState> entry;
  if (depth < kMaxSplits) entry = s;
  const std::size_t mark = newton.trace_size();
  auto end = newton.converge(s, to, true);
  if (!end || end->converged || end->singular || end->chart_rotation || end->local_rotation || !entry) return end;
  std::vector<double> attempt = newton.cut_trace(mark);
  NewtonState failed = std::move(s);
  s = std::move(*entry);
  const double mid = from + (to - from) / 2.0;
  auto halves = converge_span(s, newton, from, mid, depth + 1);
  if (halves && halves->converged) halves = converge_span(s, newton, mid, to, depth + 1);
  if (!halves || halves->converged || halves->singular || halves->chart_rotation || halves->local_rotation) {
    return halves;
  }
  newton.cut_trace(mark);
  newton.append_trace(attempt);
  s = std::move(failed);
  return end;
}

/// Two states of one load level are the same equilibrium when they lie closer to each other
/// than this fraction of the level's step.
constexpr double kSameState = 1e-3;

double distance(std::span<const double> a, std::span<const double> b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s);
}

/// The converged end of the substeps, and whether one of them passed a limit point.
struct SubstepsEnd {
  NewtonState state;
  bool snapped_through = false;
  /// The load factor of the first bifurcation the branch from the unloaded structure passed.
  std::optional<double> bifurcation{};
};

/// Whether the tangent of a converged state is definite (stable).
std::expected<bool, CorotError> stable_state(CorotModel& model, TangentFactor& factor, const NewtonState& s,
                                             double lambda) {
  auto tangent = corot_symmetric_tangent(model, s.states, s.u, lambda);
  if (!tangent) return std::unexpected(std::move(tangent.error()));
  if (auto f = factorize_tangent(factor, *tangent); !f) {
    if (is_singular_pivot(f.error())) return false;
    return std::unexpected(AnalysisError(std::move(f.error())));
  }
  return !tangent_unstable(factor, model.n_free);
}

/// Equal load substeps from u = 0, each converged by the Newton iteration and then checked
/// against the equilibrium branch from its entry state.
std::expected<SubstepsEnd, CorotError> run_substeps(CorotModel& model, const CorotOptions& options,
                                                   CorotNewton& newton, TangentFactor& factor) {
  bool snapped = false;
  // The bifurcation the branch from the unloaded structure has passed: a stable state reached
  // after it lies on another branch, which the structure reaches only by buckling or snapping.
  std::optional<CorotError::LimitPointPassed> bifurcation;
  NewtonState s;
  s.u.assign(model.n_free, 0.0);
  s.r.assign(model.n_free, 0.0);
  std::vector<double> full(model.n_full, 0.0);
  auto states = corot_element_states(model, s.u, full);
  if (!states) return std::unexpected(std::move(states.error()));
  s.states = std::move(*states);
  for (std::size_t q = 1; q <= options.substeps; ++q) {
    const double lambda = static_cast<double>(q) / static_cast<double>(options.substeps);
    const double previous = static_cast<double>(q - 1) / static_cast<double>(options.substeps);
    const NewtonState entry = s;
    auto end = converge_span(s, newton, previous, lambda, 0);
    if (!end) return std::unexpected(std::move(end.error()));
    if (end->singular) return std::unexpected(AnalysisError(std::move(*end->singular)));
    // The descent ends on a stable equilibrium, which past a limit point is one the structure
    // only reaches by snapping through, or finds none: the branch itself tells. A rotation the
    // chart stops is its own reason.
    std::optional<BranchFollowed> branch;
    if (end->converged || !end->chart_rotation) {
      auto followed = follow_branch(model, options, factor, entry, previous, lambda, previous);
      if (!followed) return std::unexpected(std::move(followed.error()));
      branch = std::move(*followed);
    }
    if (branch && branch->limit && branch->bifurcation && !bifurcation) {
      bifurcation = CorotError::LimitPointPassed{branch->limit->first, branch->limit->second, q, options.substeps,
                                                 lambda, end->converged, true};
    }
    if (branch && branch->limit && !branch->bifurcation && (!end->converged || !options.allow_snap_through)) {
      return std::unexpected(CorotError::LimitPointPassed{branch->limit->first, branch->limit->second, q,
                                                          options.substeps, lambda, end->converged});
    }
    if (end->converged) {
      if (branch->limit && !branch->bifurcation) {
        snapped = true;
      } else if (branch->state && distance(branch->state->u, s.u) > kSameState * distance(s.u, entry.u)) {
        s = std::move(*branch->state);
      }
      // Past a bifurcation the branch is unstable: a descent that ends there is the unstable
      // state the final inertia check refuses, one that ends stable has left the branch.
      if (bifurcation && !snapped) {
        auto stable = stable_state(model, factor, s, lambda);
        if (!stable) return std::unexpected(std::move(stable.error()));
        if (*stable) {
          if (!options.allow_snap_through) {
            bifurcation->reached = true;
            return std::unexpected(*bifurcation);
          }
          snapped = true;
        }
      }
      continue;
    }
    if (bifurcation) {
      bifurcation->reached = false;
      return std::unexpected(*bifurcation);
    }
    CorotError::NotConverged e{.residual_trace = newton.take_trace(),
                               .substep = q,
                               .substeps = options.substeps,
                               .iterations = end->iterations,
                               .residual = s.test.residual,
                               .tol = s.test.tol,
                               .chart_rotation = end->chart_rotation};
    if (end->local_rotation) {
      e.guard_bar = end->local_rotation->bar;
      e.guard_angle = end->local_rotation->angle;
    }
    if (s.test.met) {
      e.energy = end->energy;
      e.energy_tol = end->energy_tol;
    }
    return std::unexpected(CorotError(std::move(e)));
  }
  return SubstepsEnd{std::move(s), snapped, bifurcation ? std::optional<double>(bifurcation->lower) : std::nullopt};
}

}  // namespace

std::expected<void, CorotError> validate_corot_options(const CorotOptions& o) {
  const char* reason = nullptr;
  if (o.max_iterations == 0) {
    reason = "max_iterations must be >= 1";
  } else if (o.substeps == 0) {
    reason = "substeps must be >= 1";
  } else if (o.max_backtracks == 0) {
    reason = "max_backtracks must be >= 1";
  } else if (!(finite_positive(o.tol_rel) && o.tol_rel < 1.0)) {
    // A relative tolerance of 1 or more takes the unloaded start, whose residual is the whole
    // load, for equilibrium.
    reason = "tol_rel must be finite, > 0 and < 1";
  } else if (!finite_non_negative(o.tol_abs)) {
    reason = "tol_abs must be finite and >= 0";
  } else if (!(finite_positive(o.tol_energy_rel) && o.tol_energy_rel < 1.0)) {
    reason = "tol_energy_rel must be finite, > 0 and < 1";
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

namespace {

/// The solve of `solve_nonlinear` on a built co-rotational model of `model`.
std::expected<CorotResult, CorotError> solve_built(const model::Model& model, CorotModel& cm,
                                                   const CorotOptions& options, TangentFactor& factor) {
  CorotNewton newton(cm, options, factor, true);
  auto end = run_substeps(cm, options, newton, factor);
  if (!end) return std::unexpected(std::move(end.error()));
  NewtonState* state = &end->state;
  // Newton converges as readily to an unstable equilibrium as to a stable one: the tangent at
  // the converged state tells them apart.
  auto tangent = corot_symmetric_tangent(cm, state->states, state->u, 1.0);
  if (!tangent) return std::unexpected(std::move(tangent.error()));
  if (auto f = factorize_tangent(factor, *tangent); !f) {
    return std::unexpected(AnalysisError(std::move(f.error())));
  }
  const std::uint64_t negative = factor.factor->inertia().negative;
  if (tangent_unstable(factor, cm.n_free) && !options.allow_unstable) {
    return std::unexpected(CorotError::UnstableState{negative, end->bifurcation});
  }

  CorotResult out;
  out.u_full.assign(cm.n_full, 0.0);
  std::vector<double> force_full(cm.n_full, 0.0);
  std::vector<double> r(cm.n_free, 0.0);
  std::vector<double> p(cm.n_free, 0.0);
  for (std::size_t j = 0; j < cm.n_full; ++j) {
    if (const auto& eq = cm.dofs.eq[j]) out.u_full[j] = state->u[*eq];
  }
  corot_load(cm, state->u, 1.0, p);
  corot_residual(cm, state->states, p, force_full, r);
  out.reactions = elementwise_difference(0, cm.n_full, force_full, corot_load_full(cm, state->u));
  if (first_non_finite(out.u_full, out.reactions)) {
    return std::unexpected(AnalysisError(
        solver::SolverError{solver::SolverError::NonFiniteSolution{"corot converged state"}}));
  }
  out.bar_forces = corot_bar_local_forces(cm.elements, state->states);
  out.bar_deformations = corot_bar_deformations(cm.elements, state->states);
  out.residual_trace = newton.take_trace();
  out.node_ids = model_node_ids(model);
  out.iterations = newton.iterations();
  out.negative_pivots = negative;
  out.snapped_through = end->snapped_through;
  return out;
}

/// The co-rotational model of `model` whose element i carries `axial[i]` at its reference state.
std::expected<CorotModel, CorotError> prestressed_model(const model::Model& model, std::span<const double> axial) {
  auto cm = corot_model_build(model);
  if (!cm) return cm;
  if (axial.size() < cm->elements.size()) throw std::logic_error("prestressed corot solve: fewer axial forces than bars");
  for (std::size_t i = 0; i < cm->elements.size(); ++i) cm->elements[i].n0 = axial[i];
  return cm;
}

}  // namespace

std::expected<CorotResult, CorotError> solve_nonlinear(const model::Model& model,
                                                       const CorotOptions& options,
                                                       TangentFactor& factor) {
  if (auto ok = validate_corot_options(options); !ok) return std::unexpected(std::move(ok.error()));
  auto cm = corot_model_build(model);
  if (!cm) return std::unexpected(std::move(cm.error()));
  return solve_built(model, *cm, options, factor);
}

std::expected<std::vector<model::Load>, CorotError> corot_prestress_balance(const model::Model& model,
                                                                           std::span<const double> axial) {
  auto cm = prestressed_model(model, axial);
  if (!cm) return std::unexpected(std::move(cm.error()));
  const std::vector<double> u(cm->n_free, 0.0);
  std::vector<double> full(cm->n_full, 0.0);
  auto states = corot_element_states(*cm, u, full);
  if (!states) return std::unexpected(CorotError(std::move(states.error())));
  std::vector<double> force(cm->n_full, 0.0);
  for (std::size_t i = 0; i < cm->elements.size(); ++i) {
    const elements::CorotElement& el = cm->elements[i];
    for (std::size_t k = 0; k < 6; ++k) {
      force[6 * el.n1 + k] += (*states)[i].force[k];
      force[6 * el.n2 + k] += (*states)[i].force[6 + k];
    }
  }
  std::vector<model::Load> out;
  for (std::size_t n = 0; n < model.nodes.size(); ++n) {
    const double* f = force.data() + 6 * n;
    if (std::all_of(f, f + 6, [](double x) { return x == 0.0; })) continue;
    out.push_back(model::Nodal{model.nodes[n].id, f[0], f[1], f[2], f[3], f[4], f[5]});
  }
  return out;
}

std::expected<CorotResult, CorotError> solve_nonlinear_prestressed(const model::Model& model,
                                                                   const CorotOptions& options,
                                                                   std::span<const double> axial) {
  if (auto ok = validate_corot_options(options); !ok) return std::unexpected(std::move(ok.error()));
  auto cm = prestressed_model(model, axial);
  if (!cm) return std::unexpected(std::move(cm.error()));
  TangentFactor factor;
  return solve_built(model, *cm, options, factor);
}

}  // namespace ksn::analysis
