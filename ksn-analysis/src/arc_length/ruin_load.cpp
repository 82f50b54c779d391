// Ruin-load bracketing: probes warm-started from the certified lower bracket, geometric
// growth of the target until a probe fails, then bisection of the bracket.
#include "ksn/analysis/ruin_load.hpp"

#include <cmath>
#include <utility>

#include "ksn/text/format.hpp"
#include "path_start.hpp"

namespace ksn::analysis {

namespace {

bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

std::optional<std::string> invalid_option(const RuinLoadOptions& o) {
  if (auto corot = validate_corot_options(o.corot); !corot) {
    return std::get<CorotError::BadOptions>(corot.error().value).reason;
  }
  if (!finite_positive(o.lambda_init)) return "lambda_init must be finite and > 0";
  if (!(std::isfinite(o.growth) && o.growth > 1.0)) return "growth must be finite and > 1";
  if (!(std::isfinite(o.lambda_max) && o.lambda_max >= o.lambda_init)) {
    return "lambda_max must be finite and >= lambda_init";
  }
  if (!(finite_positive(o.lambda_tol_rel) && o.lambda_tol_rel < 1.0)) {
    return "lambda_tol_rel must be finite, > 0 and < 1";
  }
  return std::nullopt;
}

/// The probe's Newton loop at one substep factor: empty when converged, else the evidence.
std::optional<RuinOracle> converge(CorotModel& model, TangentFactor& held, ProbeState& s,
                                   CorotWorkspace& ws, double lambda,
                                   const CorotOptions& o, std::optional<CorotError>& fatal) {
  const std::size_t n = model.n_free;
  corot_load(model, s.u, lambda, ws.ext);
  ResidualNorms norms = corot_residual(model, s.states, ws.ext, ws.force_full, ws.residual);
  double tol = corot_residual_tolerance(norms, o.tol_rel, o.tol_abs);
  std::uint64_t j = 0;
  std::vector<double> trial_full(model.n_full);
  std::vector<double> trial_r(n);
  while (norms.residual > tol) {
    if (j >= o.max_iterations) return RuinOracle{RuinOracle::Diverged{lambda, j, norms.residual}};
    auto k = corot_tangent(model, s.states, s.u, lambda);
    if (!k) {
      fatal = std::move(k.error());
      return std::nullopt;
    }
    auto f = factorize_tangent(held, *k);
    ++j;
    if (!f) {
      if (is_singular_pivot(f.error())) return RuinOracle{RuinOracle::Diverged{lambda, j, norms.residual}};
      fatal = CorotError(AnalysisError(std::move(f.error())));
      return std::nullopt;
    }
    const std::vector<double> d = solve_with_tangent(held, ws.residual, ws);
    bool accepted = false;
    double t = 1.0;
    for (std::uint64_t trial = 0; trial < o.max_backtracks; ++trial, t *= 0.5) {
      for (std::size_t i = 0; i < n; ++i) ws.trial[i] = s.u[i] + t * d[i];
      auto states = corot_element_states(model, ws.trial, trial_full);
      if (!states) continue;
      corot_load(model, ws.trial, lambda, ws.ext);
      const ResidualNorms trial_norms =
          corot_residual(model, *states, ws.ext, ws.force_full, trial_r);
      const double trial_tol = corot_residual_tolerance(trial_norms, o.tol_rel, o.tol_abs);
      if (trial_norms.residual < norms.residual || trial_norms.residual <= trial_tol) {
        s.u.assign(ws.trial.begin(), ws.trial.end());
        std::swap(s.full, trial_full);
        s.states = std::move(*states);
        std::swap(ws.residual, trial_r);
        norms = trial_norms;
        tol = trial_tol;
        accepted = true;
        break;
      }
    }
    if (!accepted) return RuinOracle{RuinOracle::Diverged{lambda, j, norms.residual}};
  }
  return std::nullopt;
}

}  // namespace

double RuinOracle::lambda() const {
  return std::visit([](const auto& e) { return e.lambda; }, value);
}

std::string RuinOracle::tag() const {
  struct Tag {
    std::string operator()(const TangentIndefinite& e) const {
      return text::format("tangent_indefinite(lambda={:.12e}, n_neg={})", e.lambda, e.n_neg);
    }
    std::string operator()(const SingularTangent& e) const {
      return text::format("singular_tangent(lambda={:.12e})", e.lambda);
    }
    std::string operator()(const Diverged& e) const {
      return text::format("diverged(lambda={:.12e}, iters={}, residual={:.3e})", e.lambda,
                          e.iterations, e.residual);
    }
  };
  return std::visit(Tag{}, value);
}

ProbeOutcome ruin_load_probe(CorotModel& model, TangentFactor& held, ProbeState state,
                             CorotWorkspace& workspace, double lambda_from, double lambda_to,
                             const RuinLoadOptions& options) {
  std::optional<std::pair<double, ProbeState>> certified;
  const std::uint64_t substeps = options.corot.substeps;
  for (std::uint64_t k = 1; k <= substeps; ++k) {
    const double lambda =
        k == substeps ? lambda_to
                      : lambda_from + (static_cast<double>(k) / static_cast<double>(substeps)) *
                                          (lambda_to - lambda_from);
    std::optional<CorotError> fatal;
    if (auto evidence = converge(model, held, state, workspace, lambda, options.corot, fatal)) {
      return {ProbeOutcome::Evidence{std::move(*evidence), std::move(certified)}};
    }
    if (fatal) return {ProbeOutcome::Failed{std::move(*fatal)}};
    auto k_t = corot_tangent(model, state.states, state.u, lambda);
    if (!k_t) return {ProbeOutcome::Failed{std::move(k_t.error())}};
    if (auto f = factorize_tangent(held, *k_t); !f) {
      if (is_singular_pivot(f.error())) {
        return {ProbeOutcome::Evidence{{RuinOracle::SingularTangent{lambda}}, std::move(certified)}};
      }
      return {ProbeOutcome::Failed{CorotError(AnalysisError(std::move(f.error())))}};
    }
    if (const std::uint64_t n_neg = held.factor->inertia().negative; n_neg > 0) {
      return {ProbeOutcome::Evidence{{RuinOracle::TangentIndefinite{lambda, n_neg}},
                                     std::move(certified)}};
    }
    certified = std::pair{lambda, state};
  }
  return {ProbeOutcome::Stable{std::move(state)}};
}

std::expected<RuinLoad, RuinLoadError> ruin_load(const model::Model& model,
                                                 const RuinLoadOptions& options) {
  TangentFactor held;
  return ruin_load(model, options, held);
}

std::expected<RuinLoad, RuinLoadError> ruin_load(const model::Model& model,
                                                 const RuinLoadOptions& options,
                                                 TangentFactor& held) {
  if (auto reason = invalid_option(options)) return std::unexpected(RuinLoadError::BadOptions{*reason});
  auto start = path::unloaded_start(model, held);
  if (!start) {
    return std::unexpected(path::start_error<RuinLoadError>(std::move(start.error())));
  }
  path::Start& s = *start;
  ProbeState lower{std::move(s.u), std::move(s.full), std::move(s.states)};
  double lambda_lower = 0.0;
  double lambda_upper = 0.0;
  std::optional<RuinOracle> oracle;
  std::uint64_t probes = 0;

  // Runs one probe from the lower bracket; true when it produced failure evidence.
  const auto probe = [&](double target) -> std::expected<bool, RuinLoadError> {
    ProbeOutcome outcome =
        ruin_load_probe(s.model, held, lower, s.workspace, lambda_lower, target, options);
    if (auto* failed = std::get_if<ProbeOutcome::Failed>(&outcome.value)) {
      return std::unexpected(RuinLoadError::Corot{std::move(failed->error)});
    }
    ++probes;
    if (auto* stable = std::get_if<ProbeOutcome::Stable>(&outcome.value)) {
      lambda_lower = target;
      lower = std::move(stable->state);
      return false;
    }
    auto& evidence = std::get<ProbeOutcome::Evidence>(outcome.value);
    lambda_upper = evidence.oracle.lambda();
    oracle = std::move(evidence.oracle);
    if (evidence.certified) {
      lambda_lower = evidence.certified->first;
      lower = std::move(evidence.certified->second);
    }
    return true;
  };

  double target = options.lambda_init;
  while (true) {
    auto failed = probe(target);
    if (!failed) return std::unexpected(std::move(failed.error()));
    if (*failed) break;
    const double next = options.growth * target;
    if (next > options.lambda_max) return std::unexpected(RuinLoadError::StableToCap{options.lambda_max});
    target = next;
  }
  while (lambda_upper - lambda_lower > options.lambda_tol_rel * lambda_upper) {
    const double mid = (lambda_upper + lambda_lower) * 0.5;
    if (mid <= lambda_lower || mid >= lambda_upper) break;
    if (auto failed = probe(mid); !failed) return std::unexpected(std::move(failed.error()));
  }
  return RuinLoad{std::move(*oracle), std::move(lower.full), model_node_ids(model), lambda_lower,
                  lambda_upper, probes};
}

}  // namespace ksn::analysis
