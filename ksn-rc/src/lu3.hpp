// The 3 × 3 factorisation of the section solve: partial pivoting (the first largest
// magnitude on a tie), singular only on an exactly zero pivot.
#pragma once

#include <array>
#include <optional>

namespace ksn::rc::detail {

struct Lu3 {
  std::array<double, 9> lu{};
  std::array<int, 3> perm{0, 1, 2};

  /// The factors of a row-major matrix, or none when a pivot is exactly 0.
  static std::optional<Lu3> factor(const std::array<double, 9>& a);

  std::array<double, 3> solve(const std::array<double, 3>& b) const;
};

}  // namespace ksn::rc::detail
