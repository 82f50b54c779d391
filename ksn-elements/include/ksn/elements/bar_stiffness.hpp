// Local stiffness of the 12-DOF bar element (constant and varying sections, shear
// flexible), its rotation to global axes, the rigid link of eccentric ends and the
// product of an element matrix with an element vector.
//
// Local DOF order: ux, uy, uz, rx, ry, rz at the origin (0..5), then at the extremity
// (6..11). Bending plane y couples (uy1, rz1, uy2, rz2) with inertia iz and shear area sy;
// plane z couples (uz1, ry1, uz2, ry2) with iy and sz. Because ry = -duz/dx while
// rz = +duy/dx, the terms odd in the rotations carry the sign +1 in plane y, -1 in plane z.
#pragma once

#include <cstddef>
#include <optional>

#include "ksn/elements/matrix.hpp"
#include "ksn/model/records.hpp"

namespace ksn::elements {

/// @brief The four local DOFs of one bending plane: transverse displacement and rotation
/// at the origin, then at the extremity.
struct PlaneDofs {
  std::size_t u1;
  std::size_t t1;
  std::size_t u2;
  std::size_t t2;
};

/// Plane y: (uy1, rz1, uy2, rz2), bending about local z.
inline constexpr PlaneDofs kPlaneY{1, 5, 7, 11};
/// Plane z: (uz1, ry1, uz2, ry2), bending about local y.
inline constexpr PlaneDofs kPlaneZ{2, 4, 8, 10};
/// Sign of the rotation-odd terms in plane y.
inline constexpr double kPlaneYSign = 1.0;
/// Sign of the rotation-odd terms in plane z.
inline constexpr double kPlaneZSign = -1.0;

/// @brief Local stiffness of a bar of constant section.
///
/// Each bending plane is a shear-flexible (Timoshenko) beam built from the end-rotation
/// flexibilities of the simply supported span, L/(3EI) + 1/(G As L) and
/// 1/(G As L) - L/(6EI); an absent shear area drops the shear term. A plane whose
/// inertia is 0 (the inactive plane of a plane or grill model) gets no bending stiffness.
/// @param[in] props section properties (sx, ix, iy, iz; optional sy, sz)
/// @param[in] e Young's modulus, Pa
/// @param[in] g shear modulus, Pa
/// @param[in] length bar length, m
Mat12 timoshenko_local_stiffness(const model::Props& props, double e, double g,
                                 double length);

/// @brief Local stiffness of a bar whose section varies along it (`VarLin`, `VarPara`).
///
/// Axial, torsional and end-rotation flexibilities are integrated by the 8-point
/// Gauss-Legendre rule with the properties at each point; a section that does not vary
/// gives the constant-section matrix up to rounding. A shear term enters a plane only
/// where the point's properties give its shear area; a plane whose inertia is 0 at some
/// point gets no bending stiffness.
Mat12 variable_section_local_stiffness(const model::SectionKind& kind, double e, double g,
                                       double length);

/// @brief Local stiffness of a bar of any section kind: `timoshenko_local_stiffness` of a
/// constant section, `variable_section_local_stiffness` of a varying one.
Mat12 section_local_stiffness(const model::SectionKind& kind, double e, double g, double length);

/// @brief Adds the 4x4 beam block of one bending plane to m.
///
/// The block is B^T k B where B maps the plane's DOFs to the end rotations relative to
/// the chord, a1 = t1 + e (u1 - u2) and a2 = t2 + e (u1 - u2).
/// @param[in,out] m element matrix
/// @param[in] plane DOFs of the plane
/// @param[in] k11, k12, k22 end-rotation stiffness
/// @param[in] e +1/L for plane y, -1/L for plane z
void add_plane_end_rotation_stiffness(Mat12& m, PlaneDofs plane, double k11, double k12,
                                      double k22, double e);

/// @brief T^T k T with T = blockdiag(r, r, r, r): an element matrix from local to global
/// axes.
/// @param[in] k 12x12 matrix in local axes
/// @param[in] r bar rotation, rows the local axes in global components
Mat12 local_to_global(const Mat12& k, const Mat3& r);

/// @brief Rigid link of eccentric bar ends: maps global node DOFs to global bar-end
/// DOFs, u_end = u_node + theta x e, rotations unchanged.
/// @param[in] ecc_or offset from the origin node to the bar's origin end, global, m
/// @param[in] ecc_ex offset from the extremity node to the bar's extremity end
/// @return the identity when neither offset is given
Mat12 eccentric_link_matrix(const std::optional<model::Vec3>& ecc_or,
                            const std::optional<model::Vec3>& ecc_ex);

/// @brief k u, e.g. bar end forces from end displacements.
Vec12 mat12_mul_vec(const Mat12& k, const Vec12& u);

}  // namespace ksn::elements
