// Load vectors of many load cases, their correction for imposed support displacements
// through the support springs, and their solve as one multi-column system against the
// prepared factor, with a residual check and one refinement step per case.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/assembly/assembly_error.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/model/loads.hpp"
#include "ksn/solver/csc_matrix.hpp"

namespace ksn::analysis {

/// Dense column-major block of `n_free` rows, column j for the j-th load case: the
/// right-hand sides before a solve, the solutions after it.
using SolutionBlock = Eigen::MatrixXd;

/// A normwise backward error on the equilibrated system, ‖D(K·u − F)‖/(‖DKD‖‖D⁻¹u‖ + ‖DF‖)
/// with D = diag(K)^-1/2, at or below this is accepted, before and after the one refinement
/// step. It does not change with the units, and a backward-stable factor of any fully restrained
/// model, however finely cut, gives a few units of rounding: only a factor that does not solve
/// the model's K passes it (a mechanism stops the factorisation itself at its pivot).
inline constexpr double kResidualTolerance = 1e-8;

/// @brief Load vectors of every case, built on the worker pool, one outcome per case in
/// list order.
std::vector<std::expected<assembly::CaseLoads, assembly::AssemblyError>> par_case_load_vectors(
    const PreparedSystem& sys, std::span<const model::LoadCase> cases);

/// @brief Moves the spring forces of imposed support displacements to the right-hand side:
/// free[e] −= v · u for every non-zero spring triplet (r, c, v) whose row r is free with
/// equation e and whose column c carries an imposed value u (the last one when imposed
/// twice). Does nothing when either list is empty.
/// @param[in] springs spring triplets on full-layout indices (support frames)
/// @param[in] eq equation number of every full-layout index
/// @param[in] imposed (full-layout index, value) pairs of one case
/// @param[in,out] free that case's right-hand side
void apply_imposed_displacements(std::span<const solver::Triplet> springs,
                                 std::span<const std::optional<std::size_t>> eq,
                                 std::span<const std::pair<std::size_t, double>> imposed,
                                 std::span<double> free);

/// @brief y = A x; columns whose x entry equals 0 are skipped (a NaN entry is not).
void sparse_matvec(const solver::CscMatrix& a, std::span<const double> x, std::span<double> y);

/// @brief Residual test of one solved case: accepted (absent), or the column after one
/// refinement step, or the near-singular error naming the case.
/// @param[in] load_case the case (for its id)
/// @param[in] rhs its right-hand side F
/// @param[in] x its solved column
std::expected<std::optional<std::vector<double>>, AnalysisError> check_case_residual(
    const PreparedSystem& sys, const model::LoadCase& load_case, std::span<const double> rhs,
    std::span<const double> x);

/// @brief `check_case_residual` of every case position on the worker pool, outcomes in
/// case order.
std::vector<std::expected<std::optional<std::vector<double>>, AnalysisError>> par_case_residuals(
    const PreparedSystem& sys, std::span<const model::LoadCase> cases,
    std::span<const std::vector<double>> rhs, const SolutionBlock& block);

/// @brief Residual tests of all cases; refined columns replace the first solutions in
/// `block`. The first failing case in case order gives the error.
std::expected<void, AnalysisError> check_case_residuals(const PreparedSystem& sys,
                                                        std::span<const model::LoadCase> cases,
                                                        std::span<const std::vector<double>> rhs,
                                                        SolutionBlock& block);

/// @brief Solves the right-hand sides of all cases as one block against the prepared factor
/// and checks their residuals.
/// @param[in] cases the cases, for their ids
/// @param[in] free one right-hand side per case (at most `n_free` long)
/// @return the block (`n_free` rows, max(k, 1) columns; no solve for k = 0)
/// @throws std::logic_error when a right-hand side is longer than `n_free`
std::expected<SolutionBlock, AnalysisError> solve_packed_cases(
    const PreparedSystem& sys, std::span<const model::LoadCase> cases,
    std::span<const std::vector<double>> free);

}  // namespace ksn::analysis
