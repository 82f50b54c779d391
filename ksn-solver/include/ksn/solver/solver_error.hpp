// The error of every sparse factorisation and solve: which step failed and the context text
// the user reads inside the variant's message.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace ksn::solver {

/// Why a sparse factorisation or solve failed (variants in this order). Each variant carries
/// one context text, printed verbatim inside its message.
struct SolverError {
  /// The Cholesky factorisation met a pivot that is not strictly positive (or could not run).
  /// `equation` is that pivot's row of the matrix as given (not permuted), when known; `place`
  /// is what the caller knows of that row (e.g. "at node 12, rz"), appended to the text.
  struct NotPositiveDefinite {
    std::string context;
    std::optional<std::size_t> equation{};
    std::string place{};
    bool operator==(const NotPositiveDefinite&) const = default;
  };
  /// A solved result holds a NaN or an infinity.
  struct NonFiniteSolution {
    std::string context;
    bool operator==(const NonFiniteSolution&) const = default;
  };
  /// The residual of a solve stays too large after refinement; `place` (appended to the text
  /// when not empty) names the row whose residual is largest.
  struct NearSingular {
    std::string context;
    std::string place{};
    bool operator==(const NearSingular&) const = default;
  };
  /// The LDLT factorisation met an exactly zero or non-finite pivot.
  struct Singular {
    std::string context;
    bool operator==(const Singular&) const = default;
  };
  /// The LDLT symbolic analysis could not run.
  struct Backend {
    std::string context;
    bool operator==(const Backend&) const = default;
  };

  using Variant = std::variant<NotPositiveDefinite, NonFiniteSolution, NearSingular, Singular, Backend>;
  Variant value;

  /// The text the user sees, e.g. "solver backend failure (OutOfMemory)".
  std::string message() const;

  bool operator==(const SolverError&) const = default;
};

}  // namespace ksn::solver

namespace ksn {
using solver::SolverError;
}  // namespace ksn
