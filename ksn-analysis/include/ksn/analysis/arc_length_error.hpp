// The error of the arc-length trace: bad options, failures of the co-rotational kernel, a
// load with no direction, an unstable start, and a step that failed after all its cuts.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ksn/analysis/arc_trace.hpp"
#include "ksn/analysis/corot_error.hpp"

namespace ksn::analysis {

/// Why an arc-length trace failed (variants in this order). `message()` is the user's text.
struct ArcLengthError {
  struct BadOptions { std::string reason; };
  struct Corot { CorotError error; };
  struct ZeroLoad {};
  struct NotPositiveDefinite { std::uint64_t negative_pivots = 0; };
  /// The points accepted before the failing step stay in `trace`. When the tangent at an
  /// accepted point was singular, `residual` and `tol` are that point's own converged
  /// values, so its "residual > tol" then names the last measured values, not a failed test.
  struct StepFailed {
    ArcTrace trace;
    std::uint64_t step = 0;
    std::uint64_t cuts = 0;
    double delta_l = 0.0;
    std::uint64_t iterations = 0;
    double residual = 0.0;
    double tol = 0.0;
  };

  using Variant = std::variant<BadOptions, Corot, ZeroLoad, NotPositiveDefinite, StepFailed>;
  Variant value;

  template <class V>
    requires detail::IsAlternative<std::remove_cvref_t<V>, Variant>::value
  ArcLengthError(V&& v) : value(std::forward<V>(v)) {}

  /// The text the user sees.
  std::string message() const;
};

}  // namespace ksn::analysis
