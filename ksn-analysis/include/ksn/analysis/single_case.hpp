// Solves of one load list at a time on a prepared system, for drivers that change the
// loads between passes, and the recovery of the last pass.
#pragma once

#include <expected>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/multi_case_solve.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/model/loads.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// One load list solved on a prepared system.
struct SingleCaseSolution {
  /// The case's load vectors.
  assembly::CaseLoads loads;
  /// Full-layout displacements, global axes.
  std::vector<double> u_full;
  /// The solved free-DOF column (`n_free` rows, one column).
  SolutionBlock solution;
};

/// @brief Builds, corrects for imposed displacements, solves and residual-checks one case,
/// and expands its displacements; non-finite displacements fail naming the case.
std::expected<SingleCaseSolution, AnalysisError> solve_single_case(const PreparedSystem& sys,
                                                                   const model::LoadCase& load_case);

/// @brief The results of a solved case, derived again from its solution column (reactions
/// are tested for finiteness too). The caller sets `non_superposable` where it applies.
std::expected<CaseResults, AnalysisError> recover_single_case(const PreparedSystem& sys,
                                                              const model::Model& model,
                                                              const model::LoadCase& load_case,
                                                              SingleCaseSolution solution);

}  // namespace ksn::analysis
