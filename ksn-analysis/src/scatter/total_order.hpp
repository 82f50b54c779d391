// Medians taken in IEEE total order, so NaN and signed zeros have a fixed place.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace ksn::analysis::scatter {

/// A signed key that orders doubles as IEEE 754 totalOrder does (-NaN < -inf < ... < -0 < +0
/// < ... < +inf < +NaN).
inline std::int64_t total_order_key(double v) {
  const auto bits = std::bit_cast<std::int64_t>(v);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

/// The element at index n / 2 of the values sorted in total order (the upper of the two middle
/// ones for even n); `values` must not be empty.
inline double upper_median(std::vector<double> values) {
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end(),
                   [](double a, double b) { return total_order_key(a) < total_order_key(b); });
  return *mid;
}

}  // namespace ksn::analysis::scatter
