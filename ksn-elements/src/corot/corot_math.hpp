// Fixed-size Eigen views and the rotation algebra shared by the co-rotational kernels.
#pragma once

#include <Eigen/Dense>

#include "ksn/elements/corot_element.hpp"

namespace ksn::elements::corot {

using V3 = Eigen::Vector3d;
using M3 = Eigen::Matrix3d;
/// Gradient of a 3-vector with respect to the 12 element variations: d x = J v.
using Jac = Eigen::Matrix<double, 3, 12>;
using Row12 = Eigen::Matrix<double, 1, 12>;
using M12 = Eigen::Matrix<double, 12, 12, Eigen::RowMajor>;
using M7 = Eigen::Matrix<double, 7, 7, Eigen::RowMajor>;

inline V3 to_v3(const model::Vec3& v) { return {v.x, v.y, v.z}; }
inline model::Vec3 to_vec3(const V3& v) { return {v.x(), v.y(), v.z()}; }
inline V3 segment(const Vec12& d, int first) { return {d[first], d[first + 1], d[first + 2]}; }

inline M3 to_m3(const Mat3& m) { return Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(m.data.data()); }
inline Mat3 to_mat3(const M3& m) {
  Mat3 out;
  Eigen::Map<Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(out.data.data()) = m;
  return out;
}

inline M3 skew(const V3& v) {
  M3 s;
  s << 0.0, -v.z(), v.y(), v.z(), 0.0, -v.x(), -v.y(), v.x(), 0.0;
  return s;
}

/// axial(M) = 1/2 (M32 - M23, M13 - M31, M21 - M12).
inline V3 axial(const M3& m) {
  return 0.5 * V3(m(2, 1) - m(1, 2), m(0, 2) - m(2, 0), m(1, 0) - m(0, 1));
}

/// R(theta) = I + c0 S + c1 S^2.
inline M3 rotation_matrix(const V3& theta, const RotationSeries& c) {
  const M3 s = skew(theta);
  return M3::Identity() + c.c0 * s + c.c1 * (s * s);
}

/// T(theta) = I + c1 S + c2 S^2: the spatial spin of a variation is T dtheta.
inline M3 tangent_operator(const V3& theta, const RotationSeries& c) {
  const M3 s = skew(theta);
  return M3::Identity() + c.c1 * s + c.c2 * (s * s);
}

/// Z(theta, v) = d (T^T v) / d theta, from T^T v = v - c1 theta x v + c2 (pv theta - t^2 v)
/// and d c1 = c3 theta, d c2 = c4 theta.
M3 transpose_tangent_derivative(const V3& theta, const V3& v, const RotationSeries& c);

/// d (T^T ((R e) x F)) / d theta with F fixed.
M3 offset_geometric_block(const V3& theta, const M3& t, const V3& r_e, const V3& f,
                          const RotationSeries& c);

/// Gradient (3x12) of H^T m, H = T(s)^-1 the map from the local spin to the local rotation
/// vector s (c its coefficients): D dwbar + H^T dm, with D = -H^T Z(s, H^T m) H.
Jac moment_map_derivative(const V3& m, const V3& s, const M3& h, const RotationSeries& c,
                          const Jac& dwbar, const Jac& dm);

}  // namespace ksn::elements::corot
