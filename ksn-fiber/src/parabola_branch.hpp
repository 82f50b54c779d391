// The rising branch of the EN 1992-1-1 parabola-rectangle concrete, shared by the ambient and
// hysteretic laws.
#pragma once

#include <cmath>

namespace ksn::fiber::detail {

/// The stress on the parabola at a compressive strain eps in [-eps_c2, 0):
/// -fcd·(1 − (1 + eps/eps_c2)^n), formed as fcd·expm1(n·log1p(eps/eps_c2)) so that it keeps its
/// relative precision at small strains, where 1 − (1 + x)^n would leave only the rounding of
/// fcd (at a strain of 1e-8 a hundred-thousandth of the stress is rounding noise, which no
/// iteration on the section's forces gets under).
inline double parabola_branch_stress(double fcd, double eps_c2, double n, double eps) {
  return fcd * std::expm1(n * std::log1p(eps / eps_c2));
}

}  // namespace ksn::fiber::detail
