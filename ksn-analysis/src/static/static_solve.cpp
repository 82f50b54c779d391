// The linear static pipeline: validation, one preparation and factorisation, the load
// vectors of all cases, one multi-column solve and the recovery of every case.
#include "ksn/analysis/static_solve.hpp"

#include <utility>

#include "ksn/analysis/multi_case_solve.hpp"
#include "ksn/analysis/recovery.hpp"

namespace ksn::analysis {

std::expected<std::vector<CaseResults>, AnalysisError> solve_all_cases(
    const PreparedSystem& sys, const model::Model& model, std::span<const model::LoadCase> cases) {
  auto loads = par_case_load_vectors(sys, cases);
  const std::size_t k = cases.size();
  std::vector<std::vector<double>> full(k);
  std::vector<std::vector<double>> free(k);
  std::vector<std::vector<elements::Vec12>> bar_loads(k);
  std::vector<ImposedList> imposed(k);
  for (std::size_t j = 0; j < k; ++j) {
    if (!loads[j]) return std::unexpected(AnalysisError(std::move(loads[j].error())));
    full[j] = std::move(loads[j]->full);
    free[j] = std::move(loads[j]->free);
    bar_loads[j] = std::move(loads[j]->bar_loads);
    imposed[j] = std::move(loads[j]->imposed);
  }
  for (std::size_t j = 0; j < k; ++j) {
    if (imposed[j].empty()) continue;
    apply_imposed_displacements(sys.spring_triplets, sys.dof_map.eq, imposed[j], free[j]);
  }
  auto block = solve_packed_cases(sys, cases, free);
  if (!block) return std::unexpected(std::move(block.error()));
  return recover_cases(sys, model, cases, *block, full, bar_loads, imposed);
}

std::expected<SolvedSystem, AnalysisError> solve_static_system(const model::Model& model) {
  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  auto sys = prepare_linear_system(model, std::move(*index));
  if (!sys) return std::unexpected(std::move(sys.error()));
  auto cases = solve_all_cases(*sys, model, model.load_cases);
  if (!cases) return std::unexpected(std::move(cases.error()));
  return SolvedSystem{std::move(*sys), std::move(*cases)};
}

std::expected<Results, AnalysisError> solve_static(const model::Model& model) {
  auto solved = solve_static_system(model);
  if (!solved) return std::unexpected(std::move(solved.error()));
  Results results(std::move(solved->cases), model.nodes, model.bars);
  results.dofs_per_node = solved->system.dof_map.dofs_per_node;
  return results;
}

}  // namespace ksn::analysis
