// Parameter checks shared by the ambient and hysteretic law constructors.
#pragma once

#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

#include "ksn/fiber/fiber_law_error.hpp"

namespace ksn::fiber::detail {

using Named = std::pair<const char*, double>;

/// The first parameter that is not finite.
template <class Error>
std::optional<Error> first_non_finite(std::initializer_list<Named> params) {
  for (const auto& [name, v] : params) {
    if (!std::isfinite(v)) return Error{LawNonFinite{name}};
  }
  return std::nullopt;
}

/// The first parameter that is not > 0.
template <class Error>
std::optional<Error> first_non_positive(std::initializer_list<Named> params) {
  for (const auto& [name, v] : params) {
    if (!(v > 0.0)) return Error{LawNonPositive{name}};
  }
  return std::nullopt;
}

/// Each parameter in turn finite, then > 0.
template <class Error>
std::optional<Error> each_finite_positive(std::initializer_list<Named> params) {
  for (const Named& p : params) {
    if (auto bad = first_non_finite<Error>({p})) return bad;
    if (auto bad = first_non_positive<Error>({p})) return bad;
  }
  return std::nullopt;
}

}  // namespace ksn::fiber::detail
