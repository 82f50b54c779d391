// The records of the norm-minimisation optimiser: constraint rows with the goal or bound each
// stands for, the problem, the certified solution with its KKT residuals, and the error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ksn::analysis {

/// Which goal or bound a constraint row stands for.
struct RowOrigin {
  /// `CableTaut`: a cable's horizontal tension kept from falling below zero, which no cable
  /// with weight reaches: past it the goals ask the cable to push.
  enum class Kind : std::uint8_t { TargetEquality, TargetUpper, TargetLower, UnknownUpper, UnknownLower, CableTaut };
  Kind kind = Kind::TargetEquality;
  /// Zero-based target index (target kinds), unknown index (unknown kinds) or cable position
  /// in the model (`CableTaut`).
  std::size_t index = 0;

  /// e.g. "target 3 (equality)", "unknown 0 (lower bound)".
  std::string text() const;
  bool operator==(const RowOrigin&) const = default;
};

/// The label of one optimiser constraint inside an infeasibility report.
using KktConstraint = RowOrigin;

/// coefficients · x = rhs (equality list) or coefficients · x <= rhs (inequality list).
struct ConstraintRow {
  RowOrigin origin;
  /// One per unknown, unknown order.
  std::vector<double> coefficients;
  double rhs = 0.0;
};

/// Why the optimiser failed (variants in this order).
struct OptimError {
  struct Infeasible { std::vector<RowOrigin> origins; };
  /// `name` is the phase ("simplex phase 1", "simplex phase 2", "QP active set").
  struct PivotCap { std::string name; std::size_t iterations = 0; };
  struct SingularKkt { std::string name; };
  /// `residual` prints with three mantissa decimals, `tolerance` with one.
  struct KktViolated { double residual = 0.0; double tolerance = 0.0; std::string name; };

  using Variant = std::variant<Infeasible, PivotCap, SingularKkt, KktViolated>;
  Variant value;

  /// The text the user sees, e.g. "singular KKT system in QP working-set KKT system".
  std::string message() const;
};

/// The optimiser's error as the reglage reports it.
using KktError = OptimError;

/// Scaled KKT residuals of a solution; each at most 1e-9 in a returned solution.
struct KktResiduals {
  double stationarity = 0.0;
  double primal = 0.0;
  double dual = 0.0;
  double complementarity = 0.0;
};

/// An added quadratic term ½ (x − centre)ᵀ C (x − centre) of an L2 or L1 model objective: the
/// curvature of the goals that a sequential solve carries from pass to pass.
struct QpCurvature {
  /// C, n × n row-major, symmetric; empty for none.
  std::vector<double> matrix;
  /// n values; empty when `matrix` is.
  std::vector<double> centre;
};

/// Minimise a weighted norm of x subject to the equality and less-or-equal rows.
struct OptimProblem {
  /// One per unknown, finite and > 0.
  std::vector<double> weights;
  std::vector<ConstraintRow> equalities;
  std::vector<ConstraintRow> inequalities;
  std::size_t unknown_count = 0;
};

/// A certified optimum.
struct OptimSolution {
  std::vector<double> factors;
  /// Problem order; a dropped all-zero row has 0. Convention: gradient (or certified
  /// subgradient) + Σ λ_i a_i + Σ μ_j a_j = 0.
  std::vector<double> equality_multipliers;
  std::vector<double> inequality_multipliers;
  /// Σ w|x| (L1), Σ (w x)² (L2), max w|x| (Linf), with the problem's weights.
  double objective = 0.0;
  /// Residuals of the scaled problem.
  KktResiduals kkt;
};

}  // namespace ksn::analysis
