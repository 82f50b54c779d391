// Where a bar's aerodynamic strips sit and the motion they read there: two strips per bar, the
// heave through the bar's cubic bending and the twist linear, as the bar's consistent mass.
#pragma once

#include <array>

#include "ksn/model/records.hpp"

namespace ksn::analysis::detail {

/// @brief The strips' positions along a bar, as fractions of its length from its first end:
/// 1/2 -+ 1/sqrt(6), each strip carrying half the length. For a field linear along the bar the
/// rule gives (L/12) [5 1; 1 5], the mean of the consistent integral (L/6) [2 1; 1 2] and the
/// lumped (L/2) I, whose errors in the square of the bar length cancel: the twist of a chain of
/// bars then meets the aerodynamic stiffness as 6 GJ (2 - 2 cos p) / (L^2 (5 + cos p)) =
/// (GJ p^2 / L^2) (1 - p^4 / 240 + ...) in place of the single mid strip's
/// (4 GJ / L^2) tan^2(p / 2) = (GJ p^2 / L^2) (1 + p^2 / 6 + ...). The heave's integral of
/// cubic shapes keeps the fourth power too.
std::array<double, 2> strip_positions();

/// One strip's motion: `h` along `t` (a unit vector normal to the bar's axis `x`) and `alpha`
/// about `x`.
struct StripMotion {
  double h = 0.0;
  double alpha = 0.0;
};

/// @brief The motion at `xi` (fraction of `length` from the first end) of a bar whose ends move
/// by `a` and `b` (ux, uy, uz, rx, ry, rz, global axes): the translation normal to the axis by
/// the cubic Hermite shapes of the end translations and rotations, the twist linear.
StripMotion strip_motion(const std::array<double, 6>& a, const std::array<double, 6>& b, const model::Vec3& x,
                         const model::Vec3& t, double length, double xi);

}  // namespace ksn::analysis::detail
