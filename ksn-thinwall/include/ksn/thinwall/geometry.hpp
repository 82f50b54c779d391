// The mid-line graph of a thin-walled section and the exact integrals over its straight
// walls of constant thickness: lengths, cell loops, area, centroid, second moments and
// principal axes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "ksn/thinwall/thinwall_error.hpp"

namespace ksn::thinwall {

/// A point of the bar's local section plane (m).
struct Point {
  double y = 0.0;
  double z = 0.0;
  bool operator==(const Point&) const = default;
};

/// A straight wall from node `a` to node `b` of thickness `t` (m).
struct ThinWallBranch {
  std::size_t a = 0;
  std::size_t b = 0;
  double t = 0.0;
  bool operator==(const ThinWallBranch&) const = default;
};

/// One edge of a cell loop: branch `branch`, traversed from `a` to `b` for `sign` +1 and from
/// `b` to `a` for -1. The shear-flow compatibility rows multiply by `sign` itself, so
/// `thin_wall_properties` refuses any other value (`EdgeSign`).
struct ThinWallEdge {
  std::size_t branch = 0;
  std::int8_t sign = 1;
  bool operator==(const ThinWallEdge&) const = default;
};

/// A closed cell: its edges in counter-clockwise order.
struct ThinWallCell {
  std::vector<ThinWallEdge> edges;
  bool operator==(const ThinWallCell&) const = default;
};

/// The input of `thin_wall_properties`; a node's, branch's or cell's index is its position.
struct ThinWallGraph {
  std::vector<Point> nodes;
  std::vector<ThinWallBranch> branches;
  std::vector<ThinWallCell> cells;
};

/// Principal axes: angle (rad) of the first axis and the second moments I1 >= I2.
struct Principal {
  double angle = 0.0;
  double i1 = 0.0;
  double i2 = 0.0;
};

/// Area, centroid (input frame) and centroidal second moments iy = ∫(z - z_c)² dA,
/// iz = ∫(y - y_c)² dA, iyz = ∫(y - y_c)(z - z_c) dA.
struct SectionMoments {
  double area = 0.0;
  Point centroid;
  double iy = 0.0;
  double iz = 0.0;
  double iyz = 0.0;
};

/// Everything `thin_wall_properties` returns.
struct ThinWallProperties {
  /// Reduced shear area for shear along y, absent when the section has no bending
  /// stiffness about z.
  std::optional<double> a_sy;
  /// Reduced shear area for shear along z, absent when iy is negligible.
  std::optional<double> a_sz;
  SectionMoments moments;
  Principal principal;
  /// St-Venant torsion constant J.
  double j = 0.0;
  /// Shear-centre offset from the centroid.
  Point shear_centre;
  /// Warping constant I_w.
  double warping_constant = 0.0;
};

/// Length of a branch whose nodes exist.
double branch_length(const ThinWallGraph& graph, const ThinWallBranch& branch);

/// Whether an edge runs from the branch's `b` to its `a`.
inline bool reversed(const ThinWallEdge& edge) { return edge.sign < 0; }

/// Principal axes of centroidal second moments: angle ½·atan2(2·iyz, izz - iyy).
Principal principal_axes(double iyy, double izz, double iyz);

/// Signed area enclosed by a cell whose branches exist, summed about the loop's first vertex:
/// `CellNotClosed` for fewer than two edges or edges that do not chain into a loop,
/// `NonPositiveCellArea` for a clockwise or degenerate loop.
std::expected<double, ThinWallError> cell_loop_area(const ThinWallGraph& graph, std::size_t cell);

/// Σ L/t over a cell's edges.
double cell_ds_over_t(const ThinWallGraph& graph, std::size_t cell);

/// Extreme-fibre distances (vy, wy, vz, wz) of a validated graph from `centroid` towards +y,
/// -y, +z and -z, each at least 0. A wall is the rectangle of its thickness about its
/// mid-line, so they reach its outer faces, half the thickness beyond the mid-line along the
/// wall's normal.
std::array<double, 4> extreme_fibres(const ThinWallGraph& graph, Point centroid);

/// Area, centroid and centroidal second moments of a validated graph, summed about the centre
/// of its nodes' box; `NonFiniteInput` ("area") when the area is not finite and positive.
std::expected<SectionMoments, ThinWallError> wall_moments(const ThinWallGraph& graph);

}  // namespace ksn::thinwall
