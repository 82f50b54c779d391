// The barycentric reading of one triangle of the scattered surface, shared by the point lookup
// and the wheel-pattern search, which also needs to know which sides the point lies on.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "ksn/analysis/scattered_influence_surface.hpp"

namespace ksn::analysis::scatter {

/// Barycentric weights above this (negative) bound still hold a point in a triangle.
inline constexpr double kHeldWeight = -1e-9;

/// @brief The barycentric weights (l0, l1, l2) of (x, y) in triangle `t` when the point lies in
/// it (every weight above `kHeldWeight`); nothing for a point outside, a NaN query or a
/// degenerate triangle.
std::optional<std::array<double, 3>> barycentric_in(const ScatteredInfluenceSurface& surface, std::size_t t,
                                                    double x, double y);

/// The linear ordinate of triangle `t` at the point of weights `l`.
double triangle_value(const ScatteredInfluenceSurface& surface, std::size_t t, const std::array<double, 3>& l);

}  // namespace ksn::analysis::scatter
