// The force interpolation, the sign change between the fibre engine and the element and the
// input refusals, shared by the element's evaluation at given forces and its state determination.
#pragma once

#include <array>
#include <cmath>
#include <expected>

#include "ksn/fiber/engine.hpp"
#include "ksn/fiber/frame.hpp"

namespace ksn::fiber::detail {

// Engine (n, mz, my) against (eps0, theta_z, theta_y) to element signs: T·K·T with
// T = diag(1, -1, 1).
inline std::array<double, 9> to_element_signs(const SectionMatrix& k) {
  return {k[0], -k[1], k[2], -k[3], k[4], -k[5], k[6], -k[7], k[8]};
}

// The force interpolation b(ξ): rows N, Mz, My over (N, T, Mz1, Mz2, My1, My2).
inline std::array<double, 18> interpolation(double xi) {
  std::array<double, 18> b{};
  b[0 * 6 + 0] = 1.0;
  b[1 * 6 + 2] = xi - 1.0;
  b[1 * 6 + 3] = xi;
  b[2 * 6 + 4] = xi - 1.0;
  b[2 * 6 + 5] = xi;
  return b;
}

// A station's section deformations (eps0, kz, ky) in element signs.
inline std::array<double, 3> element_deformation(const StrainPlane& p) { return {p.eps0, -p.theta_z, p.theta_y}; }

// v += w·bᵀ·d: a station's share of the basic deformations.
inline void add_station_deformation(Vec6& v, double weight, const std::array<double, 18>& b,
                                    const std::array<double, 3>& d) {
  for (int a = 0; a < 6; ++a) v[a] += weight * (b[0 * 6 + a] * d[0] + b[1 * 6 + a] * d[1] + b[2 * 6 + a] * d[2]);
}

inline Vec6 mat_vec(const Mat6& m, const Vec6& x) {
  Vec6 y{};
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) y[i] += m[i * 6 + j] * x[j];
  }
  return y;
}

inline std::unexpected<FrameElementError> bad(const char* text) {
  return std::unexpected(FrameElementError{FrameElementError::BadInput{text}});
}

inline bool finite_positive(double x) { return std::isfinite(x) && x > 0.0; }

}  // namespace ksn::fiber::detail
