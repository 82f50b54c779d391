// Cable models of the cable-static and cable-increment tests: the symmetric catenary hung
// over two 50 m bays, and a weightless cable that a load tries to push.
#pragma once

#include <cmath>

#include "frame_fixture.hpp"

namespace ksn::analysis::testing {

inline constexpr double kCableL0 = 51.0;
inline constexpr double kCableW = 100.0;
inline constexpr double kCableEa = 1e12;
inline constexpr std::array<bool, 6> kRotationsBlocked{false, false, false, true, true, true};

/// A (node 1) at x = 0 and B (node 2) at x = 100 fixed; C (node 3) at x = 50 with its
/// rotations blocked; cable 1 from A to C and cable 2 from C to B; one empty load case.
inline model::Model catenary_model(std::optional<double> rot_alpha_c = std::nullopt) {
  model::Model m = empty_frame();
  add_node(m, 1, 0.0, 0.0, 0.0);
  add_node(m, 2, 100.0, 0.0, 0.0);
  add_node(m, 3, 50.0, 0.0, 0.0);
  add_support(m, 1, kFixed);
  add_support(m, 2, kFixed);
  add_support(m, 3, kRotationsBlocked, rot_alpha_c);
  m.cables.push_back(model::CableElement{1, 1, 3, kCableL0, kCableEa, kCableW});
  m.cables.push_back(model::CableElement{2, 3, 2, kCableL0, kCableEa, kCableW});
  add_case(m, 1, {});
  return m;
}

/// H of the whole 102 m catenary over the 100 m chord: 100 = (2H/w) asinh(w L0/(2H)) + H L0/EA,
/// by bisection on the monotone closure.
inline double catenary_h() {
  const double l0 = 2.0 * kCableL0;
  const auto span = [&](double h) { return 2.0 * h / kCableW * std::asinh(kCableW * l0 / (2.0 * h)) + h * l0 / kCableEa; };
  double lo = 1.0;
  double hi = 1e7;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (span(mid) < 100.0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace ksn::analysis::testing
