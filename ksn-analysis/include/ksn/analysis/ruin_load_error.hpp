// The error of the ruin-load bracketing: bad options, failures of the co-rotational kernel,
// a load with no direction, an unstable start, and a direction stable up to the cap.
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

  using Variant = std::variant<BadOptions, Corot, ZeroLoad, NotPositiveDefinite, StableToCap>;
  Variant value;

  template <class V>
    requires detail::IsAlternative<std::remove_cvref_t<V>, Variant>::value
  RuinLoadError(V&& v) : value(std::forward<V>(v)) {}

  /// The text the user sees.
  std::string message() const;
};

}  // namespace ksn::analysis
