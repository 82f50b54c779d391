// The norms a reglage minimises over the weighted factors of its unknowns.
#pragma once

#include <cstdint>

namespace ksn::analysis {

/// Sum of absolute values, Euclidean norm, or largest absolute value of the weighted factors.
enum class NormObjective : std::uint8_t { L1, L2, Linf };

}  // namespace ksn::analysis
