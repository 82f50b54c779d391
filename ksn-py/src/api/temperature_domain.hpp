// The domain of a temperature argument (°C): finite and above absolute zero, as the hot laws
// and the heat solver read temperatures.
#pragma once

#include <string_view>

#include "core/domain.hpp"
#include "ksn/fiber/composite.hpp"

namespace ksn::py {

struct CelsiusDomain {
  static constexpr std::string_view text = "a finite temperature above absolute zero (°C)";
  static bool admits(double v) { return fiber::valid_temperature(v); }
};
using Celsius = Number<CelsiusDomain>;

}  // namespace ksn::py
