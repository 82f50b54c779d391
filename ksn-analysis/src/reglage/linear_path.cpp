// The reglage linear path: every case solved once, observables by superposition.
#include <stdexcept>

#include "ksn/analysis/static_solve.hpp"
#include "observables.hpp"

namespace ksn::analysis::reglage {

Measurement LinearPath::measure(std::span<const double> factors) const {
  Measurement m;
  m.observables.reserve(y0.size());
  for (std::size_t i = 0; i < y0.size(); ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < factors.size(); ++j) sum += rows[i][j] * factors[j];
    m.observables.push_back(y0[i] + sum);
  }
  return m;
}

std::expected<LinearPath, ReglageError> build_linear_path(const model::Model& model, const ResolvedProblem& problem) {
  auto solved = solve_static(model);
  if (!solved) return std::unexpected(ReglageError{ReglageError::Analysis{std::move(solved.error())}});
  const std::vector<CaseResults>& cases = solved->cases;
  std::vector<bool> is_template(cases.size(), false);
  for (const ResolvedUnknown& u : problem.unknowns) {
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
      path.rows[i][j] = observable(t, cases[problem.unknowns[j].index], {});
    }
  }
  return path;
}

}  // namespace ksn::analysis::reglage
