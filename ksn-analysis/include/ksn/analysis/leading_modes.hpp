// A truncated modal basis: the leading modes of a result, for the analyses that take a basis
// (spectral buffeting, flutter) to run on the modes that matter.
#pragma once

#include <cstddef>

#include "ksn/analysis/modal_result.hpp"

namespace ksn::analysis {

/// @brief The first min(count, modes) modes with their cumulative ratios; the total masses are
/// kept, so the missing mass counts the modes left out.
ModalResult leading_modes(const ModalResult& r, std::size_t count);

}  // namespace ksn::analysis
