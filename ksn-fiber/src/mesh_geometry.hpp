// Plane geometry shared by the section meshers.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "ksn/fiber/mesh.hpp"

namespace ksn::fiber::detail {

inline double cross(MeshPoint a, MeshPoint b) { return a.y * b.z - a.z * b.y; }
inline MeshPoint minus(MeshPoint a, MeshPoint b) { return {a.y - b.y, a.z - b.z}; }

/// cross(b − a, p − a): positive when p lies to the left of the line a → b.
inline double turn(MeshPoint a, MeshPoint b, MeshPoint p) { return cross(minus(b, a), minus(p, a)); }

/// Twice the signed area of a polygon (positive counter-clockwise), summed about its first
/// vertex: about the origin, a section drawn far from it would lose its area's digits to the
/// cancellation of the large cross products.
inline double twice_signed_area(std::span<const MeshPoint> polygon) {
  if (polygon.empty()) return 0.0;
  const MeshPoint origin = polygon.front();
  double s = 0.0;
  for (std::size_t k = 0; k < polygon.size(); ++k) {
    s += cross(minus(polygon[k], origin), minus(polygon[(k + 1) % polygon.size()], origin));
  }
  return s;
}

/// The bounding box of some vertices (all zero for none).
struct Box {
  double ymin = 0.0;
  double ymax = 0.0;
  double zmin = 0.0;
  double zmax = 0.0;
  double width() const { return ymax - ymin; }
  double height() const { return zmax - zmin; }
};

inline Box bounding_box(std::span<const MeshPoint> polygon) {
  if (polygon.empty()) return {};
  Box b{polygon[0].y, polygon[0].y, polygon[0].z, polygon[0].z};
  for (const MeshPoint& p : polygon) {
    b.ymin = std::min(b.ymin, p.y);
    b.ymax = std::max(b.ymax, p.y);
    b.zmin = std::min(b.zmin, p.z);
    b.zmax = std::max(b.zmax, p.z);
  }
  return b;
}

/// Squared diagonal of the vertices' bounding box (0 for no vertex).
inline double squared_box_diagonal(std::span<const MeshPoint> polygon) {
  const Box b = bounding_box(polygon);
  return b.width() * b.width() + b.height() * b.height();
}

/// The mean of two values, halved first where their sum could overflow.
inline double mean(double a, double b) {
  constexpr double half_max = std::numeric_limits<double>::max() / 2.0;
  if (std::abs(a) > half_max || std::abs(b) > half_max) return a / 2.0 + b / 2.0;
  return (a + b) / 2.0;
}

inline bool all_finite(std::span<const MeshPoint> points) {
  return std::all_of(points.begin(), points.end(),
                     [](MeshPoint p) { return std::isfinite(p.y) && std::isfinite(p.z); });
}

}  // namespace ksn::fiber::detail
