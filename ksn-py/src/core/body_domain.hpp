// Domain refusals a body raises itself, with the text a declared domain gives ("{callable}:
// {parameter}{where} must be {domain}, got {value}"): for a value the engine would read as an
// ordinary-looking answer, judged only after the call's own checks, or held in a record the call
// reads.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/args.hpp"
#include "core/domain.hpp"
#include "core/error.hpp"

namespace ksn::py {

/// Refuses `value`, named `param` followed by `where`, unless the domain D admits it.
template <Domain D>
void require(std::string_view callable, std::string_view param, double value, std::string where = {}) {
  if (D::admits(value)) return;
  raise_value_error(outside_domain_text(callable, param, OutsideDomain{D::text, value, std::move(where)}));
}

/// Refuses the first element of `values` that D does not admit, named `param[i]`.
template <Domain D>
void require_each(std::string_view callable, std::string_view param, std::span<const double> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!D::admits(values[i])) require<D>(callable, param, values[i], "[" + std::to_string(i) + "]");
  }
}

}  // namespace ksn::py
