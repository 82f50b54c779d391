// The elastic-catenary cable element in space: the planar catenary solved in the vertical plane
// through the chord, its anchor forces in global axes and its tangent stiffness.
#pragma once

#include <array>
#include <expected>

#include "ksn/elements/cable_error.hpp"
#include "ksn/elements/catenary.hpp"
#include "ksn/model/records.hpp"

namespace ksn::elements {

/// A solved cable element in space.
struct CableElementForces {
  /// Force of the cable on anchor 1, global: (H ax, H ay, V1).
  model::Vec3 f1;
  /// Force of the cable on anchor 2, global: (-H ax, -H ay, -V2).
  model::Vec3 f2;
  /// Unit horizontal direction of the cable plane, from end 1 toward end 2: (ax, ay, 0).
  model::Vec3 axis_h;
  /// Unit horizontal normal of the cable plane: (-ay, ax, 0).
  model::Vec3 axis_n;
  /// Horizontal projection of the chord.
  double dxh = 0.0;
  /// The planar state in the cable plane (dx = `dxh`, dz = z2 - z1).
  CableEndForces end_forces;
};

/// Row-major 3 x 3 matrix over (x, y, z).
using CableMatrix3 = std::array<double, 9>;
/// Row-major 6 x 6 matrix over end 1 (x, y, z) then end 2 (x, y, z).
using CableMatrix6 = std::array<double, 36>;

/// Solves the cable of unstrained length `l0`, axial rigidity `ea` and weight `w` per unstrained
/// length (along global -Z) hung between the anchor points `p1` and `p2`.
std::expected<CableElementForces, CableError> solve_cable_element_3d(
    const model::Vec3& p1, const model::Vec3& p2, double l0, double ea, double w,
    const CatenaryOptions& options);

/// Tangent stiffness of a solved element: maps a displacement of end 2 relative to end 1 to the
/// change of the force the cable takes from end 2 (the negative of `f2`). A degenerate planar
/// flexibility is not detected: it shows as infinite or NaN entries.
CableMatrix3 cable_node_stiffness(const CableElementForces& element);

/// Two-node tangent [[K, -K], [-K, K]] of a solved element: maps the end displacements to the
/// change of the forces the cable takes from its anchors.
CableMatrix6 cable_element_stiffness(const CableElementForces& element);

}  // namespace ksn::elements
