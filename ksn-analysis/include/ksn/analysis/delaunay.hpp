// Delaunay triangulation of plane points by incremental Bowyer-Watson insertion, with the
// Hilbert-curve order that makes a triangulation independent of how its input was listed.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace ksn {

/// A point of the plane.
struct PlanePoint {
  double x = 0.0;
  double y = 0.0;
};

/// Three indices into the caller's point list, counter-clockwise (positive signed area).
using DelaunayTriangle = std::array<std::size_t, 3>;

/// Triangulates the points listed by @p order, inserted in that order. Points the order does
/// not list are never inserted but still widen the bounding box of the enclosing triangle.
/// The predicates are plain double expressions compared strictly with zero: coincident points
/// are inserted once, collinear sets give no triangle, and NaN input ends without a loop.
/// @param points the caller's points (borrowed)
/// @param order indices below points.size(), in insertion order
/// @return triangles in the order they stand in the final list, none touching the enclosing triangle
std::vector<DelaunayTriangle> delaunay_triangulate(std::span<const PlanePoint> points,
                                                   std::span<const std::size_t> order);

/// `delaunay_triangulate` in the given order 0, 1, ..., n - 1.
std::vector<DelaunayTriangle> triangulate_point_set(std::span<const PlanePoint> points);

/// The triangulation with the points inserted in Hilbert order, each triangle rotated to start
/// at its smallest index and the list sorted: the result depends only on the indexed point set.
std::vector<DelaunayTriangle> delaunay_triangulate_sorted(std::span<const PlanePoint> points);

/// All indices 0..n - 1 sorted by the Hilbert index of each point on a 65536 x 65536 grid over
/// the bounding square (ties keep index order).
std::vector<std::size_t> hilbert_insertion_order(std::span<const PlanePoint> points);

}  // namespace ksn
