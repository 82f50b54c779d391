// The quadratic paths of the norm optimiser, a primal working-set method on a dense KKT system
// started from a simplex point (L2, and L1 with an added curvature), and the KKT verification
// every optimiser solution passes.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/optim_records.hpp"

namespace ksn::analysis {

/// Every KKT residual of a returned solution is at most this.
inline constexpr double kKktTolerance = 1e-9;

/// The L2 optimum of a scaled problem.
struct L2Solution {
  std::vector<double> x;
  std::vector<double> equality_multipliers;
  std::vector<double> inequality_multipliers;
  KktResiduals kkt;
  /// Σ (w'_i x_i)².
  double objective = 0.0;
};

/// @brief KKT solves allowed: 50 (n + m_E + m_I) + 50.
std::size_t qp_iteration_cap(std::size_t n, std::size_t m_e, std::size_t m_i);

/// @brief Solves the dense K x K system (row-major) in place by Gaussian elimination with
/// partial pivoting (topmost row on ties).
/// @return the solution, or `SingularKkt` named "QP working-set KKT system" when the matrix is
/// zero or a pivot is not above 1e-14 times its largest entry
std::expected<std::vector<double>, OptimError> solve_dense_kkt(std::vector<double> matrix,
                                                               std::vector<double> rhs, std::size_t k);

/// @brief The working-set row to drop: the most negative multiplier below −1e-11 (first on
/// ties), as a position in the working set; absent when none is.
std::optional<std::size_t> working_set_leaving(std::span<const double> multipliers);

/// The minimum of a quadratic model on its rows, with the multipliers of the rows.
struct WorkingSetOptimum {
  std::vector<double> x;
  std::vector<double> equality_multipliers;
  /// Zero off the final working set.
  std::vector<double> inequality_multipliers;
  /// H x + q at the minimum.
  std::vector<double> gradient;
};

/// @brief min ½ xᵀ H x + qᵀ x (H n × n row-major, symmetric) over the rows, by the primal
/// working-set method from the feasible point `x` with the inequality rows `working` held
/// active. H need only be positive definite on the null space of the equality rows and every
/// working set met: a start whose working set pins the directions H leaves flat, by rows of
/// positive multiplier, keeps them pinned.
std::expected<WorkingSetOptimum, OptimError> solve_working_set(std::size_t n, std::span<const double> h,
                                                               std::span<const double> q,
                                                               std::span<const ConstraintRow> equalities,
                                                               std::span<const ConstraintRow> inequalities,
                                                               std::vector<double> x,
                                                               std::vector<std::size_t> working);

/// @brief min Σ w'_j |x_j| + ½ (x − c)ᵀ C (x − c) over the scaled rows (C positive definite),
/// from `start`, the norm's own optimum on them. Returns the factors, the multipliers of the
/// rows, and C (x − c) as the gradient beside the norm's subgradient.
std::expected<WorkingSetOptimum, OptimError> solve_curved_l1(std::size_t n, std::span<const double> weights,
                                                             std::span<const ConstraintRow> equalities,
                                                             std::span<const ConstraintRow> inequalities,
                                                             const QpCurvature& curvature,
                                                             std::span<const double> start);

/// @brief min max_j w'_j |x_j| + ½ (x − c)ᵀ C (x − c) over the scaled rows (C positive
/// definite), from `start`, the norm's own optimum on them. Returns the factors, the multipliers
/// of the rows, and C (x − c) as the gradient beside the norm's subgradient.
std::expected<WorkingSetOptimum, OptimError> solve_curved_linf(std::size_t n, std::span<const double> weights,
                                                               std::span<const ConstraintRow> equalities,
                                                               std::span<const ConstraintRow> inequalities,
                                                               const QpCurvature& curvature,
                                                               std::span<const double> start);

/// @brief min Σ (w'_i x_i)² + ½ (x − c)ᵀ C (x − c) over the scaled rows, from the simplex's
/// feasible point; the Hessian diag(2 w'²) + C must be positive definite. The reported
/// objective is Σ (w'_i x_i)² alone.
std::expected<L2Solution, OptimError> solve_l2_working_set(std::size_t n, std::span<const double> weights,
                                                           std::span<const ConstraintRow> equalities,
                                                           std::span<const ConstraintRow> inequalities,
                                                           const QpCurvature& curvature = {});

/// @brief The four scaled KKT residuals of (x, λ, μ) with gradient g and gradient scale
/// `scale`, each tested against 1e-9 in the order stationarity, primal, dual, complementarity.
std::expected<KktResiduals, OptimError> verify_kkt(std::span<const double> x, std::span<const double> g,
                                                   std::span<const ConstraintRow> equalities,
                                                   std::span<const ConstraintRow> inequalities,
                                                   std::span<const double> lambda,
                                                   std::span<const double> mu, double scale);

}  // namespace ksn::analysis
