// 3 × 3 LU with partial pivoting.
#include "lu3.hpp"

#include <cmath>
#include <utility>

namespace ksn::rc::detail {

// Factors a 3 × 3 matrix and solves with the result. The multipliers of L share one array with U,
// and perm records the row swaps, which solve applies to the right-hand side before substituting
// forwards and then backwards.
std::optional<Lu3> Lu3::factor(const std::array<double, 9>& a) {
  Lu3 f;
  f.lu = a;
  auto& m = f.lu;
  for (int p = 0; p < 3; ++p) {
    int best = p;
    for (int i = p + 1; i < 3; ++i) {
      if (std::abs(m[i * 3 + p]) > std::abs(m[best * 3 + p])) best = i;
    }
    // The largest candidate is zero, so no row swap could help.
    if (m[best * 3 + p] == 0.0) return std::nullopt;
    if (best != p) {
      // Whole rows move, stored multipliers included, which keeps L consistent with perm.
      for (int c = 0; c < 3; ++c) std::swap(m[p * 3 + c], m[best * 3 + c]);
      std::swap(f.perm[p], f.perm[best]);
    }
    for (int i = p + 1; i < 3; ++i) {
      const double l = m[i * 3 + p] / m[p * 3 + p];
      m[i * 3 + p] = l;
      for (int c = p + 1; c < 3; ++c) m[i * 3 + c] -= l * m[p * 3 + c];
    }
  }
  return f;
}

std::array<double, 3> Lu3::solve(const std::array<double, 3>& b) const {
  std::array<double, 3> x{b[perm[0]], b[perm[1]], b[perm[2]]};
  for (int i = 1; i < 3; ++i) {
    for (int c = 0; c < i; ++c) x[i] -= lu[i * 3 + c] * x[c];
  }
  for (int i = 2; i >= 0; --i) {
    for (int c = i + 1; c < 3; ++c) x[i] -= lu[i * 3 + c] * x[c];
    x[i] /= lu[i * 3 + i];
  }
  return x;
}

}  // namespace ksn::rc::detail
