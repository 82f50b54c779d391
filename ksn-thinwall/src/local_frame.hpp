// The point a section's integrals are taken about. Sums of y², z² and yz about the origin of a
// section drawn in site coordinates (a deck 10 km out) are huge beside the centroidal moments
// that are left once A·y_c² is taken off, and lose their digits to that cancellation; about a
// point of the section itself they keep them, whatever the coordinates it is drawn in.
#pragma once

#include <algorithm>
#include <numeric>
#include <span>

#include "ksn/thinwall/geometry.hpp"

namespace ksn::thinwall {

/// The centre of the bounding box of `points` (the origin for none). A section whose box is
/// centred on the origin is summed as before about the origin itself; one drawn far from the
/// origin, beside its own size, has points that differ from it without rounding.
inline Point box_centre(std::span<const Point> points) {
  if (points.empty()) return Point{};
  Point lo = points.front();
  Point hi = points.front();
  for (const Point& p : points) {
    lo = Point{std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = Point{std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  return Point{std::midpoint(lo.y, hi.y), std::midpoint(lo.z, hi.z)};
}

/// `p` seen from `origin`.
inline Point from(Point origin, Point p) { return Point{p.y - origin.y, p.z - origin.z}; }

}  // namespace ksn::thinwall
