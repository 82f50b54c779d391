// Small dense vector operations of the iterative drivers: the largest magnitude (the measure
// of every residual and step test, NaN entries passed over) and the dot product.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>

namespace ksn::analysis {

/// @brief max |v_i| over the entries that are not NaN; 0 for an empty or all-NaN vector.
inline double max_abs(std::span<const double> v) {
  double m = 0.0;
  for (double x : v) {
    const double a = std::fabs(x);
    if (a > m) m = a;
  }
  return m;
}

/// @brief Σ a_i x_i over the common length.
inline double dot(std::span<const double> a, std::span<const double> x) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size() && i < x.size(); ++i) s += a[i] * x[i];
  return s;
}

}  // namespace ksn::analysis
