// Keyword words shared by the model and results methods: degrees of freedom, internal
// force components and bar ends, matched whole after lowering ASCII letters only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ksn/analysis/bar_end.hpp"

namespace ksn::py {

/// A copy of `text` with the ASCII letters A-Z lowered; every other byte kept.
std::string ascii_lower(std::string_view text);

/// "dx", "dy", "dz", "rx", "ry", "rz" in any letter case give 0..5; anything else raises
/// ValueError "unknown DOF '{}'" with the lowered text.
std::size_t parse_dof(std::string_view text);

/// "n", "ty", "tz", "mx", "my", "mz" in any letter case give 0..5; anything else raises
/// ValueError "unknown component '{}'" with the lowered text.
std::size_t parse_force_component(std::string_view text);

/// "o", "or", "origin" give the origin and "e", "ex", "extremity" the extremity, in any
/// letter case; anything else raises ValueError "end must be 'origin' or 'extremity'
/// (got '{}')" with the lowered text.
analysis::BarEnd parse_bar_end(std::string_view text);

}  // namespace ksn::py
