// The largest magnitude of a vector with NaN entries passed over, the measure of every
// residual and step test of the iterative drivers.
#pragma once

#include <cmath>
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

}  // namespace ksn::analysis
