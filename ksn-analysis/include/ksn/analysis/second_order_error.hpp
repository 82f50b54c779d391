// The error shared by the second-order (P-Delta) analysis and the critical-multiplier
// bisection: refused options and features, stability verdicts, non-convergence and the
// failures of the layers below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"

namespace ksn::analysis {

/// One pass of the P-Delta fixed point: (relative displacement change, relative residual).
using SecondOrderTracePair = std::pair<double, double>;

/// Why a second-order analysis or a bisection failed (variants in this order).
struct SecondOrderError {
  struct BadOptions { std::string reason; };
  /// `role` is "solved", "variable" or "constant"; `count` the number of load cases.
  struct CaseOutOfRange { std::string role; std::size_t index = 0; std::size_t count = 0; };
  /// A model feature the geometric assembly cannot represent, and what would lift it.
  struct Unrepresentable { std::string feature; std::string lifted_by; };
  /// The variable case's position.
  struct ZeroAxial { std::size_t var_case = 0; };
  /// K − KG(constant) at lambda = 0 is not positive-definite; the constant case's position.
  struct NotPositiveDefinite { std::optional<std::size_t> cte_case; };
  struct NoInertiaFlip { double lambda_max = 0.0; };
  /// `iteration` counted from 1.
  struct Indefinite { std::size_t iteration = 0; std::uint64_t negative = 0; };
  /// The pass cap was reached; the tolerances are those in force at the last pass: the
  /// options' or, where larger, the pass's rounding floors (`pass_rounding_floors`).
  struct NotConverged {
    std::size_t iterations = 0;
    double tol_rel_du = 0.0;
    double tol_rel_res = 0.0;
    std::vector<SecondOrderTracePair> trace;
  };
  struct Analysis { AnalysisError error; };

  using Variant = std::variant<BadOptions, CaseOutOfRange, Unrepresentable, ZeroAxial,
                               NotPositiveDefinite, NoInertiaFlip, Indefinite, NotConverged,
                               Analysis>;
  Variant value;

  /// The text the user sees, e.g. "bad second-order options: max_iterations must be >= 1".
  std::string message() const;
};

}  // namespace ksn::analysis
