// Bounding box of plane points that passes over NaN coordinates.
#pragma once

#include <cmath>
#include <limits>
#include <span>

#include "ksn/analysis/delaunay.hpp"

namespace ksn::delaunay_impl {

struct PlaneBounds {
  double min_x = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();
};

inline PlaneBounds plane_bounds(std::span<const PlanePoint> points) {
  PlaneBounds box;
  for (const PlanePoint& p : points) {
    // fmin/fmax return the other operand when one is NaN.
    box.min_x = std::fmin(box.min_x, p.x);
    box.max_x = std::fmax(box.max_x, p.x);
    box.min_y = std::fmin(box.min_y, p.y);
    box.max_y = std::fmax(box.max_y, p.y);
  }
  return box;
}

}  // namespace ksn::delaunay_impl
