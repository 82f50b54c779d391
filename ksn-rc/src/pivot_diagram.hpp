// The ultimate strain planes of one bending direction on the EN 1992-1-1 pivot diagram: a
// pivot parameter q in [0, 3] (pivot A: steel at 0.045; B: concrete at eps_cu2; C: the point
// that stays at eps_c2 up to the uniform plane) and the resultants of each plane.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "fibre_pass.hpp"
#include "ksn/rc/working_section.hpp"

namespace ksn::rc::detail {

inline constexpr double kSteelLimit = 0.045;
inline constexpr double kTiny = std::numeric_limits<double>::min();

/// The resultants of the uniform strain `eps`.
inline RcForces uniform_resultants(const WorkingSection& s, double eps, RcEvaluationCount& count) {
  ++count.planes;
  return integrate<false>(s, [eps](const WorkingFibre&) { return eps; }).forces;
}

/// A direction in the moment plane: the fibre coordinate x = (mz·y - my·z) / f grows towards
/// the fibres a moment along (my, mz) compresses, and a moment's component along it is
/// (My·my + Mz·mz) / f. `f` is |(my, mz)|, or 1 for a unit vector.
struct MomentDirection {
  double my = 0.0;
  double mz = 0.0;
  double f = 1.0;

  double along(const RcForces& m) const { return (m.my * my + m.mz * mz) / f; }
  /// The component a quarter turn ahead (from My towards Mz).
  double across(const RcForces& m) const { return (m.mz * my - m.my * mz) / f; }
  /// The unit direction turned by `angle` (rad) from My towards Mz.
  MomentDirection turned(double angle) const {
    const double c = std::cos(angle), s = std::sin(angle);
    return MomentDirection{(c * my - s * mz) / f, (s * my + c * mz) / f, 1.0};
  }
};

/// The pivot planes of the curvature along one direction, by the strain e_top at x_top and
/// e_s at x_s. Building one sets the working fibres' x for that direction.
struct PivotDiagram {
  ParabolaRectangle law;
  double x_top = 0.0;
  double x_s = 0.0;
  double x_c = 0.0;
  double d = 0.0;

  PivotDiagram(WorkingSection& s, const ParabolaRectangle& l, const MomentDirection& dir) : law(l) {
    x_top = -std::numeric_limits<double>::infinity();
    double x_bot = std::numeric_limits<double>::infinity();
    x_s = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < s.fibres.size(); ++i) {
      WorkingFibre& fib = s.fibres[i];
      fib.x = (dir.mz * fib.y - dir.my * fib.z) / dir.f;
      if (i < s.concrete_count) {
        x_top = std::max(x_top, fib.x);
        x_bot = std::min(x_bot, fib.x);
      } else {
        x_s = std::min(x_s, fib.x);
      }
    }
    if (s.concrete_count == 0) {
      for (const WorkingFibre& fib : s.fibres) {
        x_top = std::max(x_top, fib.x);
        x_bot = std::min(x_bot, fib.x);
      }
    }
    if (s.concrete_count == s.fibres.size()) x_s = x_bot;
    x_c = x_top - (1.0 - law.eps_c2 / law.eps_cu2) * std::max(x_top - x_bot, kTiny);
    d = std::max(x_top - x_c, kTiny);
  }

  RcForces resultants(const WorkingSection& s, double q, RcEvaluationCount& count) const {
    double e_top = 0.0;
    double e_s = 0.0;
    if (q <= 1.0) {
      e_s = kSteelLimit;
      e_top = kSteelLimit + q * (-kSteelLimit - law.eps_cu2);
    } else if (q <= 2.0) {
      e_top = -law.eps_cu2;
      e_s = kSteelLimit + (q - 1.0) * ((x_s - x_top) * (law.eps_c2 - law.eps_cu2) / d - law.eps_cu2 - kSteelLimit);
    } else {
      e_top = (law.eps_cu2 - law.eps_c2) * (q - 2.0) - law.eps_cu2;
      e_s = (x_s - x_c) * (law.eps_c2 + e_top) / d - law.eps_c2;
    }
    if (std::abs(x_top - x_s) <= kTiny) return uniform_resultants(s, (e_s + e_top) / 2.0, count);
    ++count.planes;
    const double h = (e_top - e_s) / (x_top - x_s);
    const double xs = x_s;
    return integrate<false>(s, [&](const WorkingFibre& f) { return e_s + h * (f.x - xs); }).forces;
  }
};

}  // namespace ksn::rc::detail
