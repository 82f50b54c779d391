// The effect argument shared by the influence methods of `Model`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ksn/analysis/influence_line.hpp"

namespace ksn::py {

/// @brief The effect named by `kind` ("reaction", "displacement", "bar_force", exact case).
/// Raises ValueError "unknown IL kind '{}'", "{caller}({kind}) needs 'node'" (or 'bar'), or
/// the component refusal of a bar force; arguments the kind does not use are ignored.
analysis::InfluenceEffect parse_influence_effect(std::string_view caller, const std::string& kind,
                                                 std::optional<std::int64_t> node, std::uint64_t comp,
                                                 std::optional<std::int64_t> bar, double xi,
                                                 const std::string& force_comp);

}  // namespace ksn::py
