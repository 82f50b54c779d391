// The checks a response spectrum passes when it is built: a slip in its parameters (an empty or
// unordered table, a damping ratio typed where the damping correction belongs) would otherwise
// answer every period with a plausible but wrong acceleration.
#pragma once

#include <expected>
#include <string>

#include "ksn/analysis/spectrum.hpp"

namespace ksn::analysis {

/// @brief A spectrum parameter refused, with the text the user sees.
struct SpectrumError {
  std::string text;
  std::string message() const { return text; }
};

/// @brief The first failed rule of the spectrum's fields, in field order:
/// - table: at least one row; every period and acceleration finite, accelerations >= 0;
///   periods strictly ascending (the interpolation reads consecutive rows as brackets);
/// - EN 1998-1 kinds: ag >= 0, s > 0, 0 < tb <= tc <= td, all finite; the elastic eta in
///   [0.55, sqrt(2)] (EN 1998-1 (3.6): eta = sqrt(10 / (5 + xi)) >= 0.55, sqrt(2) at xi = 0 %);
///   the design q >= 1 and beta >= 0, finite;
/// - PS-92: ag >= 0 finite, and q >= 1 finite for the design variant (the only one that reads it).
std::expected<void, SpectrumError> check_spectrum(const Spectrum& spectrum);

}  // namespace ksn::analysis
