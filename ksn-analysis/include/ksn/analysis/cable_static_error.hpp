// The error of cable statics: refused options and models, a failed cable element, the layers
// below, a warm start that does not fit, and Newton non-convergence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/elements/cable_error.hpp"

namespace ksn::analysis {

/// Why a cable-static solve failed (variants in this order).
struct CableStaticError {
  struct BadOptions { std::string reason; };
  struct NoCables {};
  /// The number of load cases the model holds.
  struct CaseCount { std::size_t count = 0; };
  /// A free DOF (`component` 0..5) that no bar, spring or cable stiffens.
  struct NoStiffness { std::int64_t node = 0; std::size_t component = 0; };
  struct Cable { std::int64_t cable = 0; elements::CableError error; };
  struct Analysis { AnalysisError error; };
  /// `length` given, `full_dofs` expected (six per node).
  struct WarmStartLength { std::size_t length = 0; std::size_t full_dofs = 0; };
  /// `residual` and `tol` print in exponent form with three decimals.
  struct NotConverged {
    std::size_t substep = 0;
    std::size_t substeps = 0;
    std::size_t iterations = 0;
    double residual = 0.0;
    double tol = 0.0;
  };

  using Variant = std::variant<BadOptions, NoCables, CaseCount, NoStiffness, Cable, Analysis,
                               WarmStartLength, NotConverged>;
  Variant value;

  /// The text the user sees, e.g. "bad cable-static options: substeps must be >= 1".
  std::string message() const;
};

}  // namespace ksn::analysis
