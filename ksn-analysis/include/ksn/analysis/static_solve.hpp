// The linear static analysis of a model: validate, prepare and factor once, solve every
// load case in one multi-column solve and recover the per-case results.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/model/loads.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// @brief Solves `cases` on a prepared system: load vectors on the worker pool, spring
/// correction of imposed displacements, one multi-column solve with residual checks, and
/// recovery. One record per case, in list order.
std::expected<std::vector<CaseResults>, AnalysisError> solve_all_cases(
    const PreparedSystem& sys, const model::Model& model, std::span<const model::LoadCase> cases);

/// A prepared system with every load case of its model solved on it, in model order.
struct SolvedSystem {
  PreparedSystem system;
  std::vector<CaseResults> cases;
};

/// @brief Validation, preparation and the solve of every load case, the first failure ending
/// the call: the steps of `solve_static`, keeping the prepared system.
std::expected<SolvedSystem, AnalysisError> solve_static_system(const model::Model& model);

/// @brief Linear static analysis of every load case of `model`, in model order. Cases whose
/// results the process cannot hold are refused (memory::NoRoom, naming the case count) before
/// any load vector is built; `solve_all_cases` does the same.
std::expected<Results, AnalysisError> solve_static(const model::Model& model);

}  // namespace ksn::analysis
