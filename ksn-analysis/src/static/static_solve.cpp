// The linear static pipeline: validation, one preparation and factorisation, the load
// vectors of all cases, one multi-column solve and the recovery of every case.
#include "ksn/analysis/static_solve.hpp"

#include <utility>

#include "ksn/analysis/multi_case_solve.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::analysis {
namespace {

/// Every case's solution column, with the load lists its recovery reads.
struct SolvedBlock {
  SolutionBlock block;
  std::vector<std::vector<double>> full;
  std::vector<std::vector<elements::Vec12>> bar_loads;
  std::vector<ImposedList> imposed;
};

/// Load vectors on the worker pool, spring correction of imposed displacements and one
/// multi-column solve with residual checks.
std::expected<SolvedBlock, AnalysisError> solve_block(const PreparedSystem& sys,
                                                      std::span<const model::LoadCase> cases) {
  auto loads = par_case_load_vectors(sys, cases);
  const std::size_t k = cases.size();
  SolvedBlock out;
  out.full.resize(k);
  std::vector<std::vector<double>> free(k);
  out.bar_loads.resize(k);
  out.imposed.resize(k);
  for (std::size_t j = 0; j < k; ++j) {
    if (!loads[j]) return std::unexpected(AnalysisError(std::move(loads[j].error())));
    out.full[j] = std::move(loads[j]->full);
    free[j] = std::move(loads[j]->free);
    out.bar_loads[j] = std::move(loads[j]->bar_loads);
    out.imposed[j] = std::move(loads[j]->imposed);
  }
  for (std::size_t j = 0; j < k; ++j) {
    if (out.imposed[j].empty()) continue;
    apply_imposed_displacements(sys.spring_triplets, sys.dof_map.eq, out.imposed[j], free[j]);
  }
  auto block = solve_packed_cases(sys, cases, free);
  if (!block) return std::unexpected(std::move(block.error()));
  out.block = std::move(*block);
  return out;
}

std::expected<std::vector<CaseResults>, AnalysisError> recover(const PreparedSystem& sys, const model::Model& model,
                                                               std::span<const model::LoadCase> cases,
                                                               const SolvedBlock& solved) {
  return recover_cases(sys, model, cases, solved.block, solved.full, solved.bar_loads, solved.imposed);
}

/// Refuses, before any load vector is built, cases whose results the process cannot hold: per
/// case at least its solution column, its displacements and reactions at every node and its
/// record of every bar, all kept to the end of the call.
void require_results_room(const PreparedSystem& sys, const model::Model& model, std::size_t cases) {
  const std::uint64_t full = memory::bytes(sys.dof_map.n_nodes, sys.dof_map.dofs_per_node);
  const std::uint64_t per_case = memory::plus(
      memory::plus(memory::heap_block(memory::bytes(sys.dof_map.n_free, sizeof(double))),
                   memory::bytes(memory::heap_block(memory::bytes(full, sizeof(double))), 2)),
      memory::plus(sizeof(CaseResults), memory::heap_block(memory::bytes(model.bars.size(), sizeof(BarForces)))));
  memory::require_room(memory::bytes(per_case, cases),
                       text::format("the results of {} load cases over {} nodes and {} bars", cases,
                                    sys.dof_map.n_nodes, model.bars.size()));
}

std::expected<PreparedSystem, AnalysisError> validated_system(const model::Model& model) {
  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  return prepare_linear_system(model, std::move(*index));
}

}  // namespace

std::expected<std::vector<CaseResults>, AnalysisError> solve_all_cases(
    const PreparedSystem& sys, const model::Model& model, std::span<const model::LoadCase> cases) {
  require_results_room(sys, model, cases.size());
  auto solved = solve_block(sys, cases);
  if (!solved) return std::unexpected(std::move(solved.error()));
  return recover(sys, model, cases, *solved);
}

std::expected<SolvedSystem, AnalysisError> solve_static_system(const model::Model& model) {
  auto sys = validated_system(model);
  if (!sys) return std::unexpected(std::move(sys.error()));
  auto cases = solve_all_cases(*sys, model, model.load_cases);
  if (!cases) return std::unexpected(std::move(cases.error()));
  return SolvedSystem{std::move(*sys), std::move(*cases)};
}

std::expected<Results, AnalysisError> solve_static(const model::Model& model) {
  auto sys = validated_system(model);
  if (!sys) return std::unexpected(std::move(sys.error()));
  require_results_room(*sys, model, model.load_cases.size());
  auto solved = solve_block(*sys, model.load_cases);
  if (!solved) return std::unexpected(std::move(solved.error()));
  // Nothing after the solve reads the factor, the largest block of the call. Given back here,
  // its room can take the records recovery writes: the call's peak is lower and fewer fresh
  // pages are faulted in.
  { const solver::SparseLlt released = std::move(sys->factor); }
  auto cases = recover(*sys, model, model.load_cases, *solved);
  if (!cases) return std::unexpected(std::move(cases.error()));
  Results results(std::move(*cases), model.nodes, model.bars);
  results.dofs_per_node = sys->dof_map.dofs_per_node;
  return results;
}

}  // namespace ksn::analysis
