// The public 12x3 block operations of the co-rotational tangent and the restriction of the
// local stiffness to the deformational DOFs.
#include "corot_math.hpp"

namespace ksn::elements {

namespace {

using corot::Jac;

/// A 12x3 gradient matrix as the 3x12 Jacobian it transposes.
Jac to_jac(const Mat12x3& m) {
  return Eigen::Map<const Eigen::Matrix<double, 12, 3, Eigen::RowMajor>>(m.data.data()).transpose();
}

Mat12x3 to_mat12x3(const Jac& j) {
  Mat12x3 out;
  Eigen::Map<Eigen::Matrix<double, 12, 3, Eigen::RowMajor>>(out.data.data()) = j.transpose();
  return out;
}

}  // namespace

Mat7 deformational_stiffness(const Mat12& k_local) {
  Mat7 k;
  for (std::size_t r = 0; r < 7; ++r) {
    for (std::size_t c = 0; c < 7; ++c) {
      k(r, c) = k_local(kDeformationalDofs[r], kDeformationalDofs[c]);
    }
  }
  return k;
}

Mat12x3 moment_map_derivative_block(const model::Vec3& m_bar, const model::Vec3& s, const Mat3& h,
                                    const Mat12x3& p, const Mat12x3& a) {
  const corot::V3 sv = corot::to_v3(s);
  return to_mat12x3(corot::moment_map_derivative(corot::to_v3(m_bar), sv, corot::to_m3(h),
                                                 rotation_series_coefficients(sv.norm()),
                                                 to_jac(p), to_jac(a)));
}

Mat12x3 mat12x3_mul_mat3(const Mat12x3& a, const Mat3& b) {
  return to_mat12x3(corot::to_m3(b) * to_jac(a));
}

}  // namespace ksn::elements
