// The reglage linear path: every case solved once, observables by superposition.
#include <cmath>
#include <stdexcept>

#include "ksn/analysis/static_solve.hpp"
#include "observables.hpp"

namespace ksn::analysis::reglage {
namespace {

/// The base state, the sum of the non-template cases, as one case.
CaseResults base_state(const std::vector<CaseResults>& cases, const std::vector<bool>& is_template) {
  // Stays empty when every case is a template; the family sizes read from it are then all zero.
  CaseResults sum;
  for (std::size_t c = 0; c < cases.size(); ++c) {
    if (is_template[c]) continue;
    const CaseResults& r = cases[c];
    // The first non-template case sets the lengths, and the loops below take every later case to
    // have the same layout.
    if (sum.u_full.empty()) {
      sum.u_full.assign(r.u_full.size(), 0.0);
      sum.reactions.assign(r.reactions.size(), 0.0);
      sum.bar_forces.assign(r.bar_forces.size(), BarForces{});
    }
    for (std::size_t k = 0; k < sum.u_full.size(); ++k) sum.u_full[k] += r.u_full[k];
    for (std::size_t k = 0; k < sum.reactions.size(); ++k) sum.reactions[k] += r.reactions[k];
    for (std::size_t b = 0; b < sum.bar_forces.size(); ++b) {
      for (std::size_t k = 0; k < 12; ++k) sum.bar_forces[b].f_local[k] += r.bar_forces[b].f_local[k];
    }
  }
  return sum;
}

std::vector<double> sizes_of(std::span<const ResolvedTarget> targets, const CaseResults& state) {
  // No cable rows exist on this path, so the cable tension family keeps size zero.
  return target_sizes(targets, family_sizes(state.u_full, state.reactions, state.bar_forces, {}));
}

}  // namespace

Measurement LinearPath::measure(std::span<const double> factors) const {
  Measurement m;
  m.factors.assign(factors.begin(), factors.end());
  m.observables.reserve(y0.size());
  for (std::size_t i = 0; i < y0.size(); ++i) {
    double sum = 0.0;
    // Base value plus each template's unit response times its factor: y0 = 10 with row (2, -1) and
    // factors (3, 4) gives 10 + 6 - 4 = 12.
    for (std::size_t j = 0; j < factors.size(); ++j) sum += rows[i][j] * factors[j];
    m.observables.push_back(y0[i] + sum);
  }
  m.sizes = base_sizes;
  for (std::size_t j = 0; j < factors.size(); ++j) {
    // Sizes are added by magnitude, since the largest entry of a sum cannot exceed the sum of the
    // largest entries. Base 5 and template 2 at factor -3 give 11, an upper bound found without
    // rebuilding the state.
    for (std::size_t i = 0; i < m.sizes.size(); ++i) m.sizes[i] += std::fabs(factors[j]) * template_sizes[j][i];
  }
  return m;
}

std::expected<LinearPath, ReglageError> build_linear_path(const model::Model& model, const ResolvedProblem& problem) {
  auto solved = solve_static(model);
  if (!solved) return std::unexpected(ReglageError{ReglageError::Analysis{std::move(solved.error())}});
  const std::vector<CaseResults>& cases = solved->cases;
  std::vector<bool> is_template(cases.size(), false);
  for (const ResolvedUnknown& u : problem.unknowns) {
    // Changing a cable's length is not a load case that can be superposed, so such an unknown here
    // is a caller's error and not a refusal.
    if (u.is_cable) throw std::logic_error("cable unknown on the linear reglage path");
    is_template.at(u.index) = true;
  }
  LinearPath path;
  path.y0.assign(problem.targets.size(), 0.0);
  path.rows.assign(problem.targets.size(), std::vector<double>(problem.unknowns.size(), 0.0));
  for (std::size_t i = 0; i < problem.targets.size(); ++i) {
    const ResolvedTarget& t = problem.targets[i];
    for (std::size_t c = 0; c < cases.size(); ++c) {
      if (!is_template[c]) path.y0[i] += observable(t, cases[c], {});
    }
    for (std::size_t j = 0; j < problem.unknowns.size(); ++j) {
      // The template was solved at its own loads, that is at factor 1, so its observable is
      // directly the derivative by that factor.
      path.rows[i][j] = observable(t, cases[problem.unknowns[j].index], {});
    }
  }
  path.base_sizes = sizes_of(problem.targets, base_state(cases, is_template));
  // Outer index by unknown, inner by target, as measure() reads it.
  for (const ResolvedUnknown& u : problem.unknowns) path.template_sizes.push_back(sizes_of(problem.targets, cases[u.index]));
  return path;
}

}  // namespace ksn::analysis::reglage
