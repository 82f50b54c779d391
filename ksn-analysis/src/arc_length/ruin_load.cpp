// Ruin-load bracketing: probes warm-started from the certified lower bracket, geometric
// growth of the target until a probe fails, then bisection of the bracket.
#include "ksn/analysis/ruin_load.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "ksn/analysis/corot_newton.hpp"
#include "ksn/analysis/limit_point.hpp"
#include "ksn/text/format.hpp"
#include "../corot/branch_check.hpp"
#include "path_start.hpp"

namespace ksn::analysis {

namespace {

bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

/// How far past the certified lower state, relative to the load, the tangents along its
/// prediction are read for a bifurcation that the local iteration cannot reach: the prediction's
/// error grows with the square of the distance.
constexpr double kAhead = 1e-4;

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

/// The full-layout image of a free-DOF displacement.
void expand(const CorotModel& model, std::span<const double> u, std::vector<double>& full) {
  full.assign(model.n_full, 0.0);
  for (std::size_t j = 0; j < model.n_full; ++j) {
    if (const auto& eq = model.dofs.eq[j]) full[j] = u[*eq];
  }
}

/// The negative pivots (0 when singular) of the tangent at `upper` predicted from the stable
/// state `at` of `lambda`, when it has lost its definiteness.
std::expected<std::optional<std::uint64_t>, CorotError> indefinite_past(CorotModel& model, TangentFactor& held,
                                                                       const ProbeState& at, double lambda,
                                                                       double upper, CorotWorkspace& ws) {
  NewtonState s{at.u, at.states, {}, 0.0, {}};
  auto dir = direction_at(model, held, s, lambda, ws);
  if (!dir) return std::unexpected(std::move(dir.error()));
  if (!*dir) return std::optional<std::uint64_t>{0};
  return indefinite_ahead(model, held, s, upper - lambda, (*dir)->v, upper, ws);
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
  CorotNewton newton(model, options.corot, held, false);
  NewtonState ns{std::move(state.u), std::move(state.states), {}, 0.0, {}};
  // The last state on the branch, its load factor and its tangent direction: each substep's
  // state must keep to the branch from it.
  NewtonState on_branch = ns;
  double lambda_on_branch = lambda_from;
  // The load factor the state was last solved for, where the predictions from it start, and
  // that of the state on the branch.
  double moved_at = state.moved_at;
  double on_branch_moved = moved_at;
  auto start = direction_at(model, held, ns, lambda_from, workspace);
  if (!start) return {ProbeOutcome::Failed{std::move(start.error())}};
  std::optional<Direction> direction = std::move(*start);
  // Certifies the stable state ns at lambda, whose tangent `held` holds.
  const auto certify = [&](double lambda) {
    ProbeState at{ns.u, {}, ns.states, load_compliance(held, model.load_free, workspace), moved_at};
    expand(model, at.u, at.full);
    certified = std::pair{lambda, std::move(at)};
  };
  for (std::uint64_t k = 1; k <= substeps; ++k) {
    const double lambda =
        k == substeps ? lambda_to
                      : lambda_from + (static_cast<double>(k) / static_cast<double>(substeps)) *
                                          (lambda_to - lambda_from);
    const std::size_t mark = newton.trace_size();
    auto end = newton.converge(ns, lambda, false);
    if (!end) return {ProbeOutcome::Failed{std::move(end.error())}};
    if (!end->converged) {
      return {ProbeOutcome::Evidence{{RuinOracle::Diverged{lambda, end->iterations, ns.residual}},
                                     std::move(certified)}};
    }
    auto found = direction_at(model, held, ns, lambda, workspace);
    if (!found) return {ProbeOutcome::Failed{std::move(found.error())}};
    if (!*found) {
      return {ProbeOutcome::Evidence{{RuinOracle::SingularTangent{lambda}}, std::move(certified)}};
    }
    // A state off the branch (the local iteration converged past a limit point to a far
    // equilibrium) is not evidence of anything at lambda: the branch itself is followed there.
    // A substep whose start already meets the residual test leaves the state where it was, on
    // the branch, whatever the predictions, which next to a critical point carry the rounding
    // of a nearly singular tangent.
    if (end->iterations > 0 || !left_by_floor(moved_at, lambda)) moved_at = lambda;
    if (!direction || (end->iterations > 0 && !step_on_branch(on_branch.u, ns.u, lambda - on_branch_moved,
                                                              direction->v, (*found)->v))) {
      auto branch = follow_branch(model, options.corot, held, on_branch, lambda_on_branch, lambda, on_branch_moved);
      if (!branch) return {ProbeOutcome::Failed{std::move(branch.error())}};
      if (branch->limit) {
        ns = std::move(*branch->last);
        moved_at = ns.u == on_branch.u ? on_branch_moved : branch->limit->first;
        auto last = direction_at(model, held, ns, branch->limit->first, workspace);
        if (!last) return {ProbeOutcome::Failed{std::move(last.error())}};
        if (*last && !(*last)->unstable && branch->limit->first > lambda_on_branch) certify(branch->limit->first);
        const double upper = branch->limit->second;
        RuinOracle oracle{RuinOracle::Diverged{upper, branch->iterations, branch->residual}};
        if (branch->bifurcation) {
          oracle = branch->negative > 0 ? RuinOracle{RuinOracle::TangentIndefinite{upper, branch->negative}}
                                        : RuinOracle{RuinOracle::SingularTangent{upper}};
        }
        // The states the branch passed show the limit point that the bracket closes on.
        std::vector<std::pair<double, double>> passed;
        for (const auto& at : branch->stable) {
          if (at.first > lambda_on_branch && at.first < branch->limit->first) passed.push_back(at);
        }
        return {ProbeOutcome::Evidence{std::move(oracle), std::move(certified), std::move(passed)}};
      }
      if (!branch->state) {
        // Neither the branch nor a limit found: the probe fails at lambda, as its iteration
        // would have without the far state, from the residual it started the substep with.
        const double entry_residual = newton.cut_trace(mark).front();
        return {ProbeOutcome::Evidence{{RuinOracle::Diverged{lambda, end->iterations, entry_residual}},
                                       std::move(certified)}};
      }
      ns = std::move(*branch->state);
      moved_at = ns.u == on_branch.u ? on_branch_moved : lambda;
      found = direction_at(model, held, ns, lambda, workspace);
      if (!found) return {ProbeOutcome::Failed{std::move(found.error())}};
      if (!*found) {
        return {ProbeOutcome::Evidence{{RuinOracle::SingularTangent{lambda}}, std::move(certified)}};
      }
    }
    if ((*found)->unstable) {
      return {ProbeOutcome::Evidence{{RuinOracle::TangentIndefinite{lambda, (*found)->negative}},
                                     std::move(certified)}};
    }
    certify(lambda);
    on_branch = ns;
    lambda_on_branch = lambda;
    on_branch_moved = moved_at;
    direction = std::move(*found);
  }
  return {ProbeOutcome::Stable{std::move(certified->second)}};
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
  ProbeState lower{std::move(s.u), std::move(s.full), std::move(s.states), 0.0};
  double lambda_lower = 0.0;
  double lambda_upper = 0.0;
  std::optional<RuinOracle> oracle;
  std::uint64_t probes = 0;
  // The certified lower states so far, as (lambda, compliance along the load): the last two
  // tell a limit point from a Newton failure.
  std::vector<std::pair<double, double>> certified;
  // The lower factor from which the current evidence was reached.
  double evidence_from = 0.0;

  // One probe from the lower bracket; true when it produced failure evidence.
  const auto run_probe = [&](double target) -> std::expected<bool, RuinLoadError> {
    ProbeOutcome outcome =
        ruin_load_probe(s.model, held, lower, s.workspace, lambda_lower, target, options);
    if (auto* failed = std::get_if<ProbeOutcome::Failed>(&outcome.value)) {
      return std::unexpected(RuinLoadError::Corot{std::move(failed->error)});
    }
    ++probes;
    if (auto* stable = std::get_if<ProbeOutcome::Stable>(&outcome.value)) {
      lambda_lower = target;
      lower = std::move(stable->state);
      certified.emplace_back(lambda_lower, lower.compliance);
      return false;
    }
    auto& evidence = std::get<ProbeOutcome::Evidence>(outcome.value);
    lambda_upper = evidence.oracle.lambda();
    oracle = std::move(evidence.oracle);
    certified.insert(certified.end(), evidence.branch.begin(), evidence.branch.end());
    if (evidence.certified) {
      lambda_lower = evidence.certified->first;
      lower = std::move(evidence.certified->second);
      certified.emplace_back(lambda_lower, lower.compliance);
    }
    evidence_from = lambda_lower;
    return true;
  };
  // A divergence is probed once more from the lower state it left, which is closer: a
  // Newton that failed on a long ramp may pass on the short one.
  const auto probe = [&](double target) -> std::expected<bool, RuinLoadError> {
    auto failed = run_probe(target);
    if (!failed || !*failed || !std::holds_alternative<RuinOracle::Diverged>(oracle->value)) {
      return failed;
    }
    return run_probe(lambda_upper);
  };

  double target = options.lambda_init;
  bool grow = true;
  while (true) {
    while (grow) {
      auto failed = probe(target);
      if (!failed) return std::unexpected(std::move(failed.error()));
      if (*failed) break;
      const double next = options.growth * target;
      if (next > options.lambda_max) {
        return std::unexpected(RuinLoadError::StableToCap{options.lambda_max});
      }
      target = next;
    }
    while (lambda_upper - lambda_lower > options.lambda_tol_rel * lambda_upper) {
      // Nothing certified and the divergence closing in on zero load: no bracket will come.
      if (certified.empty() && lambda_upper < options.lambda_tol_rel * options.lambda_init) break;
      const double mid = (lambda_upper + lambda_lower) * 0.5;
      if (mid <= lambda_lower || mid >= lambda_upper) break;
      if (auto failed = probe(mid); !failed) return std::unexpected(std::move(failed.error()));
    }
    if (!std::holds_alternative<RuinOracle::Diverged>(oracle->value) || evidence_from == lambda_lower) {
      break;
    }
    // The divergence came from a lower state further down: probe it from the closer one (unless
    // a probe has already passed it), and when it passes, grow again from there by the bracket
    // it left.
    const double stale_from = evidence_from;
    grow = true;
    if (lambda_upper > lambda_lower) {
      auto failed = probe(lambda_upper);
      if (!failed) return std::unexpected(std::move(failed.error()));
      grow = !*failed;
    }
    target = std::min(lambda_lower + options.growth * (lambda_lower - stale_from), options.lambda_max);
  }
  if (std::holds_alternative<RuinOracle::Diverged>(oracle->value) &&
      !limit_point_at(certified, lambda_upper, options.lambda_tol_rel * lambda_upper)) {
    // Next to a bifurcation the tangent is so nearly singular that the local iteration fails
    // short of it, the nearer the more the structure's modes couple in global axes: the
    // tangents along the prediction from the certified lower state tell whether the path loses
    // its definiteness within kAhead of it, in steps doubling from the bracket's width, and
    // bisection on them closes the bracket.
    // A width that underflows to zero (a tolerance of 1e-300 on a tiny factor) would never double.
    const double width = std::max(options.lambda_tol_rel * lambda_upper, std::numeric_limits<double>::denorm_min());
    std::optional<std::pair<double, std::uint64_t>> lost;
    double definite = lambda_lower;
    for (double offset = width; offset <= kAhead * lambda_upper && !lost; offset *= 2.0) {
      // An offset below the rounding of the lower factor reads the lower state again.
      if (!(lambda_lower + offset > definite)) continue;
      auto ahead = indefinite_past(s.model, held, lower, lambda_lower, lambda_lower + offset, s.workspace);
      if (!ahead) return std::unexpected(RuinLoadError::Corot{std::move(ahead.error())});
      if (*ahead) {
        lost = std::pair{lambda_lower + offset, **ahead};
      } else {
        definite = lambda_lower + offset;
      }
    }
    if (!lost) return std::unexpected(RuinLoadError::NoRuinLoad{lambda_upper});
    while (lost->first - definite > options.lambda_tol_rel * lost->first) {
      const double mid = (definite + lost->first) / 2.0;
      // A tolerance below the rounding of the factors is met once the bracket cannot shrink.
      if (mid <= definite || mid >= lost->first) break;
      auto ahead = indefinite_past(s.model, held, lower, lambda_lower, mid, s.workspace);
      if (!ahead) return std::unexpected(RuinLoadError::Corot{std::move(ahead.error())});
      if (*ahead) {
        lost = std::pair{mid, **ahead};
      } else {
        definite = mid;
      }
    }
    if (definite > lambda_lower) {
      // The lower bound's displacement is its prediction too.
      NewtonState at{lower.u, lower.states, {}, 0.0, {}};
      auto dir = direction_at(s.model, held, at, lambda_lower, s.workspace);
      if (!dir) return std::unexpected(RuinLoadError::Corot{std::move(dir.error())});
      if (*dir) {
        for (std::size_t i = 0; i < at.u.size(); ++i) at.u[i] += (definite - lambda_lower) * (*dir)->v[i];
        expand(s.model, at.u, lower.full);
      }
    }
    lambda_upper = lost->first;
    oracle = lost->second > 0 ? RuinOracle{RuinOracle::TangentIndefinite{lambda_upper, lost->second}}
                              : RuinOracle{RuinOracle::SingularTangent{lambda_upper}};
    return RuinLoad{std::move(*oracle), std::move(lower.full), model_node_ids(model), definite, lambda_upper, probes};
  }
  return RuinLoad{std::move(*oracle), std::move(lower.full), model_node_ids(model), lambda_lower,
                  lambda_upper, probes};
}

}  // namespace ksn::analysis
