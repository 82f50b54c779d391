// The integration scheme of a `scheme` / `alpha` argument pair, shared by the direct and
// modal time histories.
#pragma once

#include <string>
#include <string_view>

#include "core/domain.hpp"
#include "ksn/analysis/time_integration.hpp"

namespace ksn::py {

/// HHT's alpha: the scheme stays unconditionally stable and second-order accurate only in
/// [-1/3, 0]; outside it a history grows without bound whatever the input.
struct HhtAlphaRange {
  static constexpr std::string_view text = "a finite number in [-1/3, 0]";
  static constexpr bool admits(double a) { return a >= -1.0 / 3.0 && a <= 0.0; }
};

/// The scheme of a keyword; ValueError "unknown scheme '{}'" (the lowercased word, no note).
/// Only "hht" reads `alpha`: outside [-1/3, 0] it raises the domain refusal of `callable`'s
/// `alpha` ("{callable}: alpha must be a finite number in [-1/3, 0], got {}"); the Newmark
/// members ignore it, as their keyword says.
analysis::NewmarkScheme newmark_scheme(std::string_view callable, const std::string& scheme, double alpha);

}  // namespace ksn::py
