// One load list solved and recovered on a prepared system, for drivers that iterate on
// the loads of a single case.
#include "ksn/analysis/single_case.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <utility>

#include "ksn/analysis/recovery.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

// Runs one load case through the factor already held by sys: assemble, correct for imposed
// displacements, solve, check residuals, expand to all DOFs. The loads and the solution block are
// returned beside the displacements because recover_single_case reads both again.
std::expected<SingleCaseSolution, AnalysisError> solve_single_case(
    const PreparedSystem& sys, const model::LoadCase& load_case) {
  auto loads = assembly::assemble_load_vector(load_case.loads, sys.index, sys.elements,
                                              sys.dof_map, sys.frames);
  if (!loads) return std::unexpected(AnalysisError(std::move(loads.error())));
  // Has to come before the copy below, so that the solve and the residual check work on the same
  // corrected right-hand side.
  apply_imposed_displacements(sys.spring_triplets, sys.dof_map.eq, loads->imposed, loads->free);

  const std::size_t n = sys.dof_map.n_free;
  // A longer vector would make std::copy write past the end of the block; a shorter one just
  // leaves trailing zeros from Zero().
  if (loads->free.size() > n) throw std::logic_error("right-hand side longer than the free DOFs");
  SolutionBlock block = SolutionBlock::Zero(static_cast<Eigen::Index>(n), 1);
  std::copy(loads->free.begin(), loads->free.end(), block.data());
  // Solves in place: the block holds the load before this call and the displacements after it.
  // loads->free stays untouched as the right-hand side for the residual check.
  sys.factor.solve(block.data(), n, 1);
  const std::span<const model::LoadCase> one(&load_case, 1);
  const std::span<const std::vector<double>> rhs(&loads->free, 1);
  if (auto checked = check_case_residuals(sys, one, rhs, block); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  std::vector<double> u_full =
      expand_solution(sys.dof_map, sys.frames, std::span<const double>(block.data(), n), loads->imposed);
  // One NaN or infinity anywhere turns the whole case into an error that carries its id.
  if (!std::all_of(u_full.begin(), u_full.end(), [](double x) { return std::isfinite(x); })) {
    return std::unexpected(AnalysisError(solver::SolverError{
        solver::SolverError::NonFiniteSolution{text::format("load case {}", load_case.id)}}));
  }
  return SingleCaseSolution{std::move(*loads), std::move(u_full), std::move(block)};
}

// Wraps the case in spans of length one for the multi-case recovery, so the result's single record
// is this case's.
std::expected<CaseResults, AnalysisError> recover_single_case(const PreparedSystem& sys,
                                                              const model::Model& model,
                                                              const model::LoadCase& load_case,
                                                              SingleCaseSolution solution) {
  const assembly::CaseLoads& loads = solution.loads;
  auto records = recover_cases(sys, model, std::span<const model::LoadCase>(&load_case, 1),
                               solution.solution, std::span(&loads.full, 1),
                               std::span(&loads.bar_loads, 1), std::span(&loads.imposed, 1));
  if (!records) return std::unexpected(std::move(records.error()));
  return std::move(records->front());
}

}  // namespace ksn::analysis
