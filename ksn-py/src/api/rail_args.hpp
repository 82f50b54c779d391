// Arguments of the rail functions and methods: the maintenance keyword and the HSLM-A train
// number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ksn/analysis/rail_loads.hpp"

namespace ksn::py {

/// "careful" (Phi2) or "standard" (Phi3) after lowering ASCII letters, nothing trimmed; else
/// ValueError "maintenance must be 'standard' or 'careful', got '{}'" with the lowered text.
analysis::Maintenance parse_maintenance(std::string_view text);

/// k - 1 for k in 1..10; else ValueError "HSLM-A universal train index must be 1..=10 (got {})".
std::size_t hslm_a_index(std::uint8_t k);

}  // namespace ksn::py
