// The three-dimensional co-rotational (EICR) beam element: the linear bar stiffness acting
// on the deformational part of a large rigid motion, with its exact consistent tangent.
//
// Element DOFs, 12 values: u1, theta1, u2, theta2 (global components), u the displacement of
// a node from its reference position, theta its total rotation vector (axis times angle,
// radians), updated additively by the solver.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>

#include "ksn/elements/corot_element_error.hpp"
#include "ksn/elements/matrix.hpp"
#include "ksn/model/records.hpp"

namespace ksn::elements {

/// Nodal rotations (norms of the rotation vectors) from pi - 0.04 on leave the rotation-vector
/// chart: the element refuses them (`CorotElementError::Kind::RotationChartLimit`).
inline constexpr double kRotationChartLimit = 3.101592653589793;
/// The largest rotation of a bar's end within its co-rotated frame (rad) that the element takes.
inline constexpr double kLocalRotationGuard = 0.7;

/// Deformational stiffness: rows and columns ux2, rx1, ry1, rz1, rx2, ry2, rz2 of the local
/// bar stiffness.
using Mat7 = SquareMatrix<7>;

/// @brief A 12x3 matrix stored by rows: entry (r, c) at index 3 r + c. Column k is the
/// gradient of component k of a 3-vector with respect to the 12 element variations.
struct Mat12x3 {
  std::array<double, 36> data{};

  double& operator()(std::size_t r, std::size_t c) { return data[3 * r + c]; }
  const double& operator()(std::size_t r, std::size_t c) const { return data[3 * r + c]; }

  friend bool operator==(const Mat12x3&, const Mat12x3&) = default;
};

/// @brief Rigid end offsets of a bar, global components, each from the node to the element
/// end; a missing end is the zero vector.
struct CorotOffsets {
  model::Vec3 ecc_or{};
  model::Vec3 ecc_ex{};

  bool operator==(const CorotOffsets&) const = default;
};

/// @brief Reference data of one co-rotational bar.
///
/// Invariants: `l0` = |x2 - x1|; `axes` orthonormal and right-handed, axes[0] along x2 - x1;
/// `k_def` = `deformational_stiffness(k_local)`.
struct CorotElement {
  /// Rigid end offsets; absent for a bar on its nodes.
  std::optional<CorotOffsets> offsets{};
  /// Winkler foundation stiffness in global axes on the nodal DOFs; absent when every entry
  /// is exactly zero.
  std::optional<Mat12> k_soil{};
  /// Positions of the two nodes in the model's node list.
  std::size_t n1 = 0;
  std::size_t n2 = 0;
  /// The bar's id, carried into failures by the caller.
  model::Id bar = 0;
  /// Reference positions of the element ends (node position plus offset), m.
  model::Vec3 x1{};
  model::Vec3 x2{};
  /// Reference length, m.
  double l0 = 0.0;
  /// Initial local axes ex0, ey0, ez0 in global components.
  std::array<model::Vec3, 3> axes{};
  /// Local linear stiffness (released DOFs already condensed out).
  Mat12 k_local{};
  /// Deformational stiffness, the restriction of `k_local`.
  Mat7 k_def{};
  /// Axial force (tension-positive) the element already carries at its reference state, as
  /// a bar of a staged structure carries what earlier stages left in it: it adds to the
  /// stiffness's axial force, turns with the chord and enters the tangent's geometric terms.
  double n0 = 0.0;

  bool operator==(const CorotElement&) const = default;
};

/// @brief The element's state at one displacement.
struct CorotElementResponse {
  /// Consistent tangent in global axes, d force_i / d dof_j.
  Mat12 tangent{};
  /// Internal force in global axes, conjugate to the 12 DOFs (moments conjugate to the
  /// additive rotation-vector variations).
  Vec12 force{};
  /// End forces in the co-rotated frame, in the linear bar's order and signs: the forces and
  /// moments the element's `force` puts on its ends, which balance the nodes (at the
  /// reference state k_local d; under pure bending each end moment is EI angle / L).
  Vec12 local_force{};
  /// ubar, s1 (3), s2 (3): axial extension and the rotation vectors (axis times angle) of the
  /// local end rotations.
  std::array<double, 7> deformation{};

  bool operator==(const CorotElementResponse&) const = default;
};

/// The per-bar state that the nonlinear drivers store and hand back.
using CorotElementState = CorotElementResponse;

/// @brief The rotation-vector functions of an angle t: c0 = sin t / t,
/// c1 = (1 - cos t) / t^2, c2 = (t - sin t) / t^3, c3 = c1' / t, c4 = c2' / t.
struct RotationSeries {
  double c0 = 0.0;
  double c1 = 0.0;
  double c2 = 0.0;
  double c3 = 0.0;
  double c4 = 0.0;

  bool operator==(const RotationSeries&) const = default;
};

/// Local DOFs of `k_local` that make up `k_def`, in its row order.
inline constexpr std::array<std::size_t, 7> kDeformationalDofs{6, 3, 4, 5, 9, 10, 11};

/// @brief `k_local` restricted to `kDeformationalDofs` (rows and columns in that order).
Mat7 deformational_stiffness(const Mat12& k_local);

/// @brief c0..c4 of an angle t >= 0: Taylor series in t^2 below 0.25, closed forms otherwise
/// (a NaN takes the closed forms).
RotationSeries rotation_series_coefficients(double t);

/// @brief Response of an element at its nodal DOFs, with its offsets and soil.
/// @param[in] element reference data
/// @param[in] d u1, theta1, u2, theta2 of the element's nodes
/// @return the response, or the first refusal in the order: rotation chart of node 1,
/// node 2, collapsed chord, auxiliary vector along the chord, local-rotation guard
std::expected<CorotElementResponse, CorotElementError> corot_element_response(
    const CorotElement& element, const Vec12& d);

/// @brief The co-rotational core: the response at the DOFs of the element ends, ignoring
/// offsets and soil.
std::expected<CorotElementResponse, CorotElementError> eicr_response(const CorotElement& element,
                                                                     const Vec12& d_end);

/// @brief T(theta)^T v: a moment v fixed in global axes as the generalised force conjugate to
/// additive rotation-vector variations (its virtual work is v . (T dtheta)).
model::Vec3 rotation_tangent_transpose_apply(const model::Vec3& theta, const model::Vec3& v);

/// @brief Z(theta, v) = d (T(theta)^T v) / d theta with v fixed, T the tangent operator of
/// the rotation vector (variation of R: skew(T dtheta) R).
Mat3 rotation_tangent_transpose_derivative(const model::Vec3& theta, const model::Vec3& v);

/// @brief d (T^T ((R e) x F)) / d theta with F fixed: the geometric block of a rigid end
/// offset.
/// @param[in] theta nodal rotation vector
/// @param[in] t T(theta)
/// @param[in] r_e the rotated offset R(theta) e
/// @param[in] f the end force F (global)
Mat3 offset_link_geometric_block(const model::Vec3& theta, const Mat3& t, const model::Vec3& r_e,
                                 const model::Vec3& f);

/// @brief Gradient of H^T m with respect to the 12 spin variations when both the local
/// rotation and m vary: P D^T + A H, with D = -H^T Z(s, H^T m) H.
/// @param[in] m_bar local end moment m
/// @param[in] s rotation vector of the local rotation
/// @param[in] h H = T(s)^-1, which maps the local spin onto the variation of s
/// @param[in] p gradient of the local spin (column k for component k)
/// @param[in] a gradient of m
Mat12x3 moment_map_derivative_block(const model::Vec3& m_bar, const model::Vec3& s, const Mat3& h,
                                    const Mat12x3& p, const Mat12x3& a);

/// @brief a b^T (e.g. P H^T, the gradient of the local rotation vector s).
Mat12x3 mat12x3_mul_mat3(const Mat12x3& a, const Mat3& b);

}  // namespace ksn::elements
