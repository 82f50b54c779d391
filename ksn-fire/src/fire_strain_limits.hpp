// The fibre of a converged fire state strained furthest beyond its hot law's admissible range.
#pragma once

#include <optional>
#include <span>

#include "fire_prepare.hpp"

namespace ksn::fire::detail {

/// Over every heated bar's converged state (one per prepared bar, in the same order), the fibre
/// whose mechanical strain lies furthest beyond its hot law's admissible range; none when every
/// fibre is within its range. `xi` is where the states were recovered.
std::optional<FireError::StrainLimit> strain_beyond_limits(std::span<const PreparedFireBar> bars,
                                                           std::span<const FireBarState> states, double xi);

}  // namespace ksn::fire::detail
