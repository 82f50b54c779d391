// Rotation-vector functions c0..c4 and the derivatives of the transposed tangent operator.
#include <cmath>

#include "corot_math.hpp"

namespace ksn::elements {

namespace {

/// Below this angle the closed forms lose digits to cancellation; the series (to t^10)
/// are exact to rounding there.
constexpr double kSeriesThreshold = 0.25;

/// sum_k a_k x^k by Horner's rule, k = 0..4.
double horner(double x, double a0, double a1, double a2, double a3, double a4) {
  return a0 + x * (a1 + x * (a2 + x * (a3 + x * a4)));
}
// Peels off a0 and leaves the other five coefficients to the overload above, so six coefficients
// in x = t^2 reach the t^10 term.
double horner(double x, double a0, double a1, double a2, double a3, double a4, double a5) {
  return a0 + x * horner(x, a1, a2, a3, a4, a5);
}

}  // namespace

// Expects t as a norm, hence not negative: a negative t would take the series branch whatever its
// size. The closed forms divide by powers of t, so t = 0 relies on the series, which returns the
// leading coefficients 1, 1/2, 1/6, -1/12 and -1/60.
RotationSeries rotation_series_coefficients(double t) {
  if (t < kSeriesThreshold) {
    const double x = t * t;
    return {
        .c0 = horner(x, 1.0, -1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0,
                     -1.0 / 39916800.0),
        .c1 = horner(x, 1.0 / 2.0, -1.0 / 24.0, 1.0 / 720.0, -1.0 / 40320.0, 1.0 / 3628800.0,
                     -1.0 / 479001600.0),
        .c2 = horner(x, 1.0 / 6.0, -1.0 / 120.0, 1.0 / 5040.0, -1.0 / 362880.0,
                     1.0 / 39916800.0, -1.0 / 6227020800.0),
        .c3 = horner(x, -1.0 / 12.0, 1.0 / 180.0, -1.0 / 6720.0, 1.0 / 453600.0,
                     -1.0 / 47900160.0),
        .c4 = horner(x, -1.0 / 60.0, 1.0 / 1260.0, -1.0 / 60480.0, 1.0 / 4989600.0,
                     -1.0 / 622702080.0),
    };
  }
  const double s = std::sin(t);
  const double omc = 1.0 - std::cos(t);
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double t4 = t2 * t2;
  // c3 is (d c1 / dt) / t and c4 is (d c2 / dt) / t, which gives d c1 = c3 theta . dtheta without
  // dividing by the angle again. Cancellation is worst in these two: at t = 0.25, c3 is 15.834 -
  // 15.917 = -0.083, about two digits lost, and smaller angles lose more.
  return {
      .c0 = s / t,
      .c1 = omc / t2,
      .c2 = (t - s) / t3,
      .c3 = s / t3 - 2.0 * omc / t4,
      .c4 = omc / t4 - 3.0 * (t - s) / (t4 * t),
  };
}

namespace corot {

// Differentiates T^T v term by term with v held, where w and y are the vectors multiplied by -c1
// and c2. The c1 skew(v) term is positive because d(theta x v) = -skew(v) dtheta. At theta = 0 the
// result is skew(v) / 2. The coefficients must belong to the norm of this same theta.
M3 transpose_tangent_derivative(const V3& theta, const V3& v, const RotationSeries& c) {
  const double pv = theta.dot(v);
  const double t2 = theta.squaredNorm();
  const V3 w = theta.cross(v);
  const V3 y = pv * theta - t2 * v;
  return -c.c3 * w * theta.transpose() + c.c1 * skew(v) + c.c4 * y * theta.transpose() +
         c.c2 * (theta * v.transpose() + pv * M3::Identity() - 2.0 * v * theta.transpose());
}

// Product rule in two parts: the first varies T^T with the moment r_e x f held, the second varies
// r_e. A spin w = T dtheta moves r_e by w x r_e, and (w x r_e) x f = r_e (f . w) - (r_e . f) w,
// which is the bracketed matrix.
M3 offset_geometric_block(const V3& theta, const M3& t, const V3& r_e, const V3& f,
                          const RotationSeries& c) {
  return transpose_tangent_derivative(theta, r_e.cross(f), c) +
         t.transpose() * (r_e * f.transpose() - r_e.dot(f) * M3::Identity()) * t;
}

Jac moment_map_derivative(const V3& m, const V3& s, const M3& h, const RotationSeries& c,
                          const Jac& dwbar, const Jac& dm) {
  // T(s)^T (H^T m) = m: the variation of H^T m is -H^T Z(s, H^T m) ds, with ds = H dwbar.
  const M3 d = -h.transpose() * transpose_tangent_derivative(s, h.transpose() * m, c) * h;
  // The first term varies H with m held, the second varies m with H held. At s = 0, H is the
  // identity and d is -skew(m) / 2.
  return d * dwbar + h.transpose() * dm;
}

}  // namespace corot

model::Vec3 rotation_tangent_transpose_apply(const model::Vec3& theta, const model::Vec3& v) {
  const corot::V3 th = corot::to_v3(theta);
  const corot::M3 t = corot::tangent_operator(th, rotation_series_coefficients(th.norm()));
  return corot::to_vec3(t.transpose() * corot::to_v3(v));
}

Mat3 rotation_tangent_transpose_derivative(const model::Vec3& theta, const model::Vec3& v) {
  const corot::V3 th = corot::to_v3(theta);
  return corot::to_mat3(corot::transpose_tangent_derivative(
      th, corot::to_v3(v), rotation_series_coefficients(th.norm())));
}

// The caller supplies t and the already rotated offset r_e, while the coefficients are recomputed
// from theta. All three must therefore come from the same rotation vector, as nothing here
// compares them.
Mat3 offset_link_geometric_block(const model::Vec3& theta, const Mat3& t, const model::Vec3& r_e,
                                 const model::Vec3& f) {
  const corot::V3 th = corot::to_v3(theta);
  return corot::to_mat3(corot::offset_geometric_block(th, corot::to_m3(t), corot::to_v3(r_e),
                                                      corot::to_v3(f),
                                                      rotation_series_coefficients(th.norm())));
}

}  // namespace ksn::elements
