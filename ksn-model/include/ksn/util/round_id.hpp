// Reals turned into integer ids, indexes and counts, the one way the readers of decks do it.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace ksn {

/// `x` rounded to the nearest integer, halves away from zero, saturated to the signed
/// 64-bit range; NaN gives 0.
inline std::int64_t round_to_int64(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  // 2^63 is exact in a double; anything at or beyond it saturates.
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

/// `x` truncated toward zero, saturated to the signed 64-bit range; NaN gives 0.
inline std::int64_t truncate_to_int64(double x) { return round_to_int64(std::trunc(x)); }

}  // namespace ksn
