// The co-rotational core: frame, deformations, internal force and consistent tangent of a
// bar from the displacements and total rotation vectors of its ends, in one pass.
//
// The co-rotated frame follows the deformed chord e1 and the mean p of the rotated reference
// y axes (e3 along e1 x p). The local end rotations are L_i = Rr^T R_i R0 and their rotation
// vectors s_i (axis times angle) are the deformational rotations, so that a bar bent into a
// circular arc, whose ends turn by equal and opposite angles about its chord, carries the
// moment EI angle / L of the arc whatever its turn. The force is the gradient of
// 1/2 dn^T k_def dn; the tangent is its exact derivative, formed first for spatial spins
// (every first variation as a 3x12 gradient, shared by the 12 directions) and then changed
// to the additive rotation-vector variations. The end forces reported in the co-rotated frame
// are the force's own, so that they balance the nodes.
#include <cmath>

#include "corot_math.hpp"

namespace ksn::elements {

namespace {

using namespace corot;

constexpr double kChordCollapseRatio = 1e-6;
constexpr double kAuxiliaryParallel = 1e-6;

/// Columns of the 12 variations: du1, dw1, du2, dw2.
constexpr int kU1 = 0;
constexpr int kW1 = 3;
constexpr int kU2 = 6;
constexpr int kW2 = 9;

/// The angle of a rotation from its axial vector (sine times axis) and its trace.
double rotation_angle(const M3& l, const V3& sine) { return std::atan2(sine.norm(), 0.5 * (l.trace() - 1.0)); }

/// The rotation vector of a rotation of `angle` below pi from its axial vector.
V3 rotation_vector(const V3& sine, double angle) {
  const double sine_norm = sine.norm();
  return sine_norm > 0.0 ? V3(angle / sine_norm * sine) : sine;
}

/// The larger of two norms, a NaN operand ignored.
double larger_ignoring_nan(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

/// The matrix E with E v = the variation block starting at `col`.
Jac selector(int col) {
  Jac e = Jac::Zero();
  e.block<3, 3>(0, col) = M3::Identity();
  return e;
}

}  // namespace

std::expected<CorotElementResponse, CorotElementError> eicr_response(const CorotElement& el,
                                                                     const Vec12& d) {
  using Error = CorotElementError;
  const V3 th1 = segment(d, 3);
  const V3 th2 = segment(d, 9);

  // 1. Coefficients and rotations of both nodes.
  const double t1 = th1.norm();
  if (t1 >= kRotationChartLimit) return std::unexpected(Error{Error::Kind::RotationChartLimit, t1});
  const double t2 = th2.norm();
  if (t2 >= kRotationChartLimit) return std::unexpected(Error{Error::Kind::RotationChartLimit, t2});
  const RotationSeries c1 = rotation_series_coefficients(t1);
  const RotationSeries c2 = rotation_series_coefficients(t2);
  const M3 r1 = rotation_matrix(th1, c1);
  const M3 r2 = rotation_matrix(th2, c2);

  // 2. Chord and co-rotated frame.
  const V3 u1 = segment(d, 0);
  const V3 u2 = segment(d, 6);
  const V3 big_x21 = to_v3(el.x2) - to_v3(el.x1);
  const V3 x21 = big_x21 + u2 - u1;
  const double ln = x21.norm();
  if (kChordCollapseRatio * el.l0 > ln) {
    return std::unexpected(Error{Error::Kind::ChordCollapsed, ln / el.l0});
  }
  const V3 ex0 = to_v3(el.axes[0]);
  const V3 ey0 = to_v3(el.axes[1]);
  const V3 ez0 = to_v3(el.axes[2]);
  const V3 q1 = r1 * ey0;
  const V3 q2 = r2 * ey0;
  const V3 p = 0.5 * (q1 + q2);
  const V3 e1 = x21 / ln;
  const V3 ax = e1.cross(p);
  const double ax_norm = ax.norm();
  if (kAuxiliaryParallel > ax_norm) {
    return std::unexpected(Error{Error::Kind::AuxiliaryParallel, ax_norm});
  }
  const V3 e3 = ax / ax_norm;
  const V3 e2 = e3.cross(e1);
  M3 rr;
  rr << e1, e2, e3;
  M3 r0;
  r0 << ex0, ey0, ez0;

  // 3. Local rotations, their angles and the guard.
  const M3 l1 = rr.transpose() * r1 * r0;
  const M3 l2 = rr.transpose() * r2 * r0;
  const V3 a1 = axial(l1);
  const V3 a2 = axial(l2);
  const double phi1 = rotation_angle(l1, a1);
  const double phi2 = rotation_angle(l2, a2);
  const double sigma = larger_ignoring_nan(phi1, phi2);
  if (sigma > kLocalRotationGuard) {
    return std::unexpected(Error{Error::Kind::LocalRotationGuard, sigma});
  }
  const V3 s1 = rotation_vector(a1, phi1);
  const V3 s2 = rotation_vector(a2, phi2);
  const RotationSeries cs1 = rotation_series_coefficients(phi1);
  const RotationSeries cs2 = rotation_series_coefficients(phi2);

  // 4. Deformations and local forces; ubar = ln - l0 without cancellation.
  const double ubar = (u2 - u1).dot(big_x21 + x21) / (el.l0 + ln);
  Eigen::Matrix<double, 7, 1> dn;
  dn << ubar, s1, s2;
  const auto k_def = Eigen::Map<const M7>(el.k_def.data.data());
  const Eigen::Matrix<double, 7, 1> fn = k_def * dn;
  const double n = fn(0) + el.n0;
  const V3 mb1 = fn.segment<3>(1);
  const V3 mb2 = fn.segment<3>(4);

  CorotElementResponse out;
  Eigen::Map<Eigen::Matrix<double, 7, 1>>(out.deformation.data()) = dn;

  // 5. Spin-form force; ds_i = H_i dwbar_i with H_i = T(s_i)^-1.
  const M3 h1 = tangent_operator(s1, cs1).inverse();
  const M3 h2 = tangent_operator(s2, cs2).inverse();
  const V3 g1 = rr * (h1.transpose() * mb1);
  const V3 g2 = rr * (h2.transpose() * mb2);
  const V3 g = g1 + g2;
  const double gc1 = e1.dot(g);
  const double gc2 = e2.dot(g);
  const double gc3 = e3.dot(g);
  const double pe1 = p.dot(e1);
  const double pe2 = p.dot(e2);
  const double a = pe1 / pe2;
  const double b = 1.0 / pe2;
  const V3 hu = (a * gc1 + gc2) * e3 - gc3 * e2;
  const V3 fu2 = n * e1 + hu / ln;
  const V3 qe1 = q1.cross(e3);
  const V3 qe2 = q2.cross(e3);
  const V3 m1 = g1 - 0.5 * b * gc1 * qe1;
  const V3 m2 = g2 - 0.5 * b * gc1 * qe2;
  Eigen::Matrix<double, 12, 1> local;
  local << -rr.transpose() * fu2, rr.transpose() * m1, rr.transpose() * fu2, rr.transpose() * m2;
  Eigen::Map<Eigen::Matrix<double, 12, 1>>(out.local_force.data()) = local;

  // 6. First variations as gradients over (du1, dw1, du2, dw2).
  const Jac jx = selector(kU2) - selector(kU1);
  const Row12 jln = e1.transpose() * jx;
  const Row12 jw2 = -e3.transpose() * jx / ln;
  const Row12 jw3 = e2.transpose() * jx / ln;
  const Row12 jw1 = 0.5 * b * (qe1.transpose() * selector(kW1) + qe2.transpose() * selector(kW2)) +
                    a * jw2;
  const Jac jwr = e1 * jw1 + e2 * jw2 + e3 * jw3;
  const Jac jwbar1 = rr.transpose() * (selector(kW1) - jwr);
  const Jac jwbar2 = rr.transpose() * (selector(kW2) - jwr);
  Eigen::Matrix<double, 7, 12> jdn;
  jdn << jln, h1 * jwbar1, h2 * jwbar2;
  const Eigen::Matrix<double, 7, 12> jfn = k_def * jdn;
  const Row12 jn = jfn.row(0);

  const Jac jh1 = moment_map_derivative(mb1, s1, h1, cs1, jwbar1, jfn.middleRows<3>(1));
  const Jac jh2 = moment_map_derivative(mb2, s2, h2, cs2, jwbar2, jfn.middleRows<3>(4));
  const Jac jg1 = -skew(g1) * jwr + rr * jh1;
  const Jac jg2 = -skew(g2) * jwr + rr * jh2;
  const Jac jg = jg1 + jg2;
  const Jac je1 = -skew(e1) * jwr;
  const Jac je2 = -skew(e2) * jwr;
  const Jac je3 = -skew(e3) * jwr;
  const Row12 jgc1 = e1.cross(g).transpose() * jwr + e1.transpose() * jg;
  const Row12 jgc2 = e2.cross(g).transpose() * jwr + e2.transpose() * jg;
  const Row12 jgc3 = e3.cross(g).transpose() * jwr + e3.transpose() * jg;
  const Jac jq1 = -skew(q1) * selector(kW1);
  const Jac jq2 = -skew(q2) * selector(kW2);
  const Jac jp = 0.5 * (jq1 + jq2);
  const Row12 jpe1 = e1.transpose() * jp + p.transpose() * je1;
  const Row12 jpe2 = e2.transpose() * jp + p.transpose() * je2;
  const Row12 ja = (jpe1 - a * jpe2) / pe2;
  const Row12 jb = -b * b * jpe2;

  const Jac jfu2 = e1 * jn + n * je1 +
                   (e3 * (gc1 * ja + a * jgc1 + jgc2) + (a * gc1 + gc2) * je3 - e2 * jgc3 -
                    gc3 * je2) / ln -
                   hu * jln / (ln * ln);
  const Row12 jbg1 = gc1 * jb + b * jgc1;
  const Jac jm1 = jg1 - 0.5 * qe1 * jbg1 - 0.5 * b * gc1 * (-skew(e3) * jq1 + skew(q1) * je3);
  const Jac jm2 = jg2 - 0.5 * qe2 * jbg1 - 0.5 * b * gc1 * (-skew(e3) * jq2 + skew(q2) * je3);

  // 7. Change to rotation vectors: dw_i = T_i dtheta_i, f_theta_i = T_i^T m_i.
  const M3 tt1 = tangent_operator(th1, c1);
  const M3 tt2 = tangent_operator(th2, c2);
  Eigen::Matrix<double, 12, 12> ks;
  ks << -jfu2, jm1, jfu2, jm2;
  ks.middleCols<3>(kW1) = ks.middleCols<3>(kW1) * tt1;
  ks.middleCols<3>(kW2) = ks.middleCols<3>(kW2) * tt2;
  ks.middleRows<3>(kW1) = tt1.transpose() * ks.middleRows<3>(kW1);
  ks.middleRows<3>(kW2) = tt2.transpose() * ks.middleRows<3>(kW2);
  ks.block<3, 3>(kW1, kW1) += transpose_tangent_derivative(th1, m1, c1);
  ks.block<3, 3>(kW2, kW2) += transpose_tangent_derivative(th2, m2, c2);
  Eigen::Map<M12>(out.tangent.data.data()) = ks;

  Eigen::Matrix<double, 12, 1> force;
  force << -fu2, tt1.transpose() * m1, fu2, tt2.transpose() * m2;
  Eigen::Map<Eigen::Matrix<double, 12, 1>>(out.force.data()) = force;
  return out;
}

}  // namespace ksn::elements
