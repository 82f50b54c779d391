// Sections shared by the reinforced-concrete tests.
#pragma once

#include <vector>

#include "ksn/rc/section.hpp"

namespace ksn::rc::testing {

inline constexpr double kFcd = 20e6;
inline constexpr double kFyk = 435e6;
inline constexpr double kEs = 200e9;

/// b × h parabola-rectangle concrete (fcd 20 MPa, eps_c2 0.002, eps_cu2 0.0035, n 2) on an
/// ny × nz grid.
inline RcConcreteSection concrete(double b, double h, std::size_t ny, std::size_t nz) {
  return RcConcreteSection{ParabolaRectangle{kFcd, 0.002, 0.0035, 2.0}, rectangle_fibres(b, h, ny, nz), kEs};
}

/// The singly reinforced 0.3 × 0.5 beam: 1.5e-3 m² at 0.05 m from the -z edge.
inline std::vector<RcRebar> bottom_bars() { return {RcRebar{0.0, -0.2, 1.5e-3, kFyk}}; }

/// Four equal bars at (±0.1, ±0.2), symmetric about both axes.
inline std::vector<RcRebar> corner_bars(double area) {
  return {{-0.1, -0.2, area, kFyk}, {0.1, -0.2, area, kFyk}, {-0.1, 0.2, area, kFyk}, {0.1, 0.2, area, kFyk}};
}

}  // namespace ksn::rc::testing
