// The error of the ruin-load bracketing: bad options, failures of the co-rotational kernel,
// a load with no direction, an unstable start, a direction stable up to the cap, and a
// bracket that closed on a Newton failure alone.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ksn/analysis/corot_error.hpp"

namespace ksn::analysis {

/// Why a ruin-load bracketing failed (variants in this order). `message()` is the user's text.
struct RuinLoadError {
  struct BadOptions { std::string reason; };
  struct Corot { CorotError error; };
  struct ZeroLoad {};
  struct NotPositiveDefinite { std::uint64_t negative_pivots = 0; };
  struct StableToCap { double lambda_max = 0.0; };
  /// The bracket closed on a Newton failure at `lambda` that neither a limit point (the
  /// compliance of the certified states growing towards it) nor an indefinite tangent backs.
  struct NoRuinLoad { double lambda = 0.0; };

  using Variant =
      std::variant<BadOptions, Corot, ZeroLoad, NotPositiveDefinite, StableToCap, NoRuinLoad>;
  Variant value;

  template <class V>
    requires detail::IsAlternative<std::remove_cvref_t<V>, Variant>::value
  RuinLoadError(V&& v) : value(std::forward<V>(v)) {}

  /// The text the user sees.
  std::string message() const;
};

}  // namespace ksn::analysis
