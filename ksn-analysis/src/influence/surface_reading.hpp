// Reading the influence surface along one axis of its grid lines: the interval a coordinate falls
// in, at the coordinate itself or as the limit from either side of it, the bilinear blend of a
// reading along the rows and one along Y, and wheel offsets carried into the frame of the columns.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ksn/analysis/influence_surface.hpp"

namespace ksn::analysis::surface_detail {

/// Where a coordinate reads on one axis: the interval [line_i, line_i+1] (i = 0 on an axis of
/// one line), the fraction t along it, and whether the coordinate lies on the sampled span.
struct AxisRead {
  std::size_t i = 0;
  double t = 0.0;
  bool inside = false;
};

/// The reading at the coordinate itself, or the limit of readings just below or just above it.
/// The limits differ from the reading itself only where the surface jumps: on its first and
/// last lines (zero beyond them) and on a line given twice.
enum class Side { Below, At, Above };

/// @brief The reading of `v` on the ascending `lines` (at least one). At the coordinate, the
/// end lines are inside and an inner line reads the interval on its left at t = 1 (a
/// zero-length interval at t = 0); the limits read the interval the coordinate is approached
/// through. Lines that are not ascending still give an interval inside the list.
AxisRead axis_read(const std::vector<double>& lines, double v, Side side);

/// @brief The bilinear ordinate of the readings along X and Y; 0 unless both are inside.
double blend(const InfluenceSurface& surface, const AxisRead& x, const AxisRead& y);

/// @brief The wheels with each dx measured along the surface's rows from its wheel's column line
/// (dx - skew · dy), so that a pattern placed with its reference on a column line reads the grid
/// as an orthogonal one; a copy of the wheels on an orthogonal grid.
std::vector<WheelLoad> along_columns(const InfluenceSurface& surface, std::span<const WheelLoad> wheels);

}  // namespace ksn::analysis::surface_detail
