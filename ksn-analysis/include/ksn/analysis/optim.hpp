// The norm-minimisation optimiser of the reglage: the weighted L1, L2 or Linf norm of the
// factors under equality and less-or-equal rows, every answer certified before it is returned.
#pragma once

#include <expected>
#include <span>

#include "ksn/analysis/norm_objective.hpp"
#include "ksn/analysis/optim_records.hpp"

namespace ksn::analysis {

/// @brief Minimises the objective's norm of x over the problem's rows.
///
/// Weights are scaled to a largest value of 1 and each row to a largest coefficient of 1
/// (all-zero rows are dropped when consistent, reported otherwise); L1 and Linf run the
/// two-phase simplex and pass the encoding check and the subgradient certificates, L2 runs
/// the working-set method; every answer passes the KKT verification at 1e-9. Multipliers and
/// the objective are returned unscaled. Under L2, `curvature` is added to the minimised
/// Σ (w x)², which stays the reported objective (diag(2 w²) + C must be positive definite).
/// Under L1 it is added to Σ w|x| (C positive definite), minimised by the working-set method
/// from the simplex's optimum and certified alike; Σ w|x| stays the reported objective. Under
/// Linf it is added to max w|x| alike (`near` then unused). Without it, the Linf minimisers form a face when the norm leaves the factors below the
/// largest free: of them, the one nearest `near` in Σ (w (x − near))² (the origin when `near` is
/// empty) is returned, to within 1e-13 of the optimal norm, so the answer is unique and a
/// minimiser given as `near` comes back itself. L1 and L2 ignore `near`.
std::expected<OptimSolution, OptimError> minimize_norm(const OptimProblem& problem, NormObjective objective,
                                                       const QpCurvature& curvature = {},
                                                       std::span<const double> near = {});

}  // namespace ksn::analysis
