// Local equivalent nodal loads of the bar load kinds. Line and concentrated loads use the
// deflection shapes of the element (linear axial and torsion; in bending cubic Hermite, or
// the exact shear-flexible beam where a plane has a shear area); imposed strains use the
// work-equivalent strain kernel with the section rigidities, or on a shear-flexible bar the
// internal forces of its own stiffness.
#include "bar_load_kernels.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include "ksn/assembly/loads.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/gauss_legendre.hpp"
#include "ksn/model/section_props.hpp"

namespace ksn::assembly::detail {
namespace {

/// A quadrature rule on [0, 1].
template <std::size_t N>
struct Rule {
  std::array<double, N> points;
  std::array<double, N> weights;
};

constexpr Rule<2> kGauss2{{0.21132486540518708, 0.7886751345948129}, {0.5, 0.5}};
constexpr Rule<3> kGauss3{{0.1127016653792583, 0.5, 0.8872983346207417},
                          {5.0 / 18.0, 8.0 / 18.0, 5.0 / 18.0}};
constexpr Rule<8> kGauss8{elements::kGauss8Points, elements::kGauss8Weights};

/// Below x1 and above x2 a linear load is taken as spanning the whole bar.
constexpr double kSpanStart = 1e-12;
constexpr double kSpanEnd = 0.999999999999;

/// Axial, torsional and bending rigidities EA, GJ, EIy, EIz of a section.
struct Rigidities {
  double ea = 0.0;
  double gj = 0.0;
  double eiy = 0.0;
  double eiz = 0.0;
};

Rigidities mid_span_rigidities(const BarElement& el) {
  return {el.e * el.sx, el.g * el.ix, el.e * el.iy, el.e * el.iz};
}

Rigidities rigidities_at(const BarElement& el, double xi) {
  const model::Props p = model::props_at(el.section_kind, xi);
  return {el.e * p.sx, el.g * p.ix, el.e * p.iy, el.e * p.iz};
}

bool is_constant(const BarElement& el) {
  return std::holds_alternative<model::Constant>(el.section_kind);
}

Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(double s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }

Strain4 strain_lerp(const Strain4& a, const Strain4& b, double t) {
  Strain4 out;
  for (std::size_t k = 0; k < 4; ++k) out[k] = a[k] + (b[k] - a[k]) * t;
  return out;
}

void accumulate(Vec12& sum, double w, const Vec12& v) {
  for (std::size_t i = 0; i < 12; ++i) sum[i] += w * v[i];
}

Vec12 scaled(double s, Vec12 v) {
  for (double& x : v) x *= s;
  return v;
}

/// Deflection of one bending plane at xi under a unit displacement (n1, n3) or rotation
/// (n2, n4) of one end DOF with the other three held.
struct BendingShapes {
  double n1, n2, n3, n4;
};

/// Cubic Hermite for a slender plane (phi = 0); for a shear-flexible one the exact beam
/// with phi = 12 EI / (G As L²), whose end slopes take the shear strain as well.
BendingShapes bending_shapes(double xi, double l, double phi) {
  const double xi2 = xi * xi;
  const double xi3 = xi2 * xi;
  const double h1 = 1.0 - 3.0 * xi2 + 2.0 * xi3;
  const double h2 = l * (xi - 2.0 * xi2 + xi3);
  const double h3 = 3.0 * xi2 - 2.0 * xi3;
  const double h4 = l * (xi3 - xi2);
  if (phi == 0.0) return {h1, h2, h3, h4};
  const double c = 1.0 / (1.0 + phi);
  const double s = phi * l * (xi - xi2) / 2.0;
  return {c * (h1 + phi * (1.0 - xi)), c * (h2 + s), c * (h3 + phi * xi), c * (h4 - s)};
}

/// Deflection shapes times a local force q acting at xi: by reciprocity, the end forces of
/// the clamped bar under q.
Vec12 load_kernel(double xi, const Vec3& q, double l, ShearRatios phi) {
  const BendingShapes y = bending_shapes(xi, l, phi.y);
  const BendingShapes z = bending_shapes(xi, l, phi.z);
  return {(1.0 - xi) * q.x, y.n1 * q.y, z.n1 * q.z, 0.0, -z.n2 * q.z, y.n2 * q.y,
          xi * q.x,         y.n3 * q.y, z.n3 * q.z, 0.0, -z.n4 * q.z, y.n4 * q.y};
}

/// Section rotation at xi of one bending plane under the unit end DOF of each deflection
/// shape: the slope of the shape, less on a shear-flexible plane the shear strain
/// (EI/GAs)·v‴ that its constant shear force takes (the exact beam's rotation).
BendingShapes rotation_shapes(double xi, double l, double phi) {
  const double xi2 = xi * xi;
  const double d1 = 6.0 * xi2 - 6.0 * xi;
  const double d2 = l * (1.0 - 4.0 * xi + 3.0 * xi2);
  const double d3 = -d1;
  const double d4 = l * (3.0 * xi2 - 2.0 * xi);
  if (phi == 0.0) return {d1 / l, d2 / l, d3 / l, d4 / l};
  const double c = 1.0 / (1.0 + phi);
  const double s = phi * l * (1.0 - 2.0 * xi) / 2.0;
  const double g = phi * c / (12.0 * l);
  return {c * (d1 - phi) / l + 12.0 * g, c * (d2 + s) / l + 6.0 * l * g, c * (d3 + phi) / l - 12.0 * g,
          c * (d4 - s) / l + 6.0 * l * g};
}

/// Section rotations times a local moment m acting at xi: by reciprocity, the end forces of
/// the clamped bar under m. θz is v′, θy is −w′, the twist runs linearly.
Vec12 moment_kernel(double xi, const Vec3& m, double l, ShearRatios phi) {
  const BendingShapes y = rotation_shapes(xi, l, phi.y);
  const BendingShapes z = rotation_shapes(xi, l, phi.z);
  return {0.0, y.n1 * m.z, -z.n1 * m.y, (1.0 - xi) * m.x, z.n2 * m.y,  y.n2 * m.z,
          0.0, y.n3 * m.z, -z.n3 * m.y, xi * m.x,         z.n4 * m.y,  y.n4 * m.z};
}

bool slender(ShearRatios phi) { return phi.y == 0.0 && phi.z == 0.0; }

/// End forces that a generalised strain s at xi does work against, per unit length.
Vec12 strain_kernel(double xi, const Rigidities& d, const Strain4& s, double l) {
  const double l2 = l * l;
  const double ex = s[0], kx = s[1], ky = s[2], kz = s[3];
  return {-d.ea * ex / l, (12.0 * xi - 6.0) * d.eiz * kz / l2, (12.0 * xi - 6.0) * d.eiy * ky / l2,
          -d.gj * kx / l, -(6.0 * xi - 4.0) * d.eiy * ky / l,  (6.0 * xi - 4.0) * d.eiz * kz / l,
          d.ea * ex / l,  (6.0 - 12.0 * xi) * d.eiz * kz / l2, (6.0 - 12.0 * xi) * d.eiy * ky / l2,
          d.gj * kx / l,  -(6.0 * xi - 2.0) * d.eiy * ky / l,  (6.0 * xi - 2.0) * d.eiz * kz / l};
}

/// End forces that a generalised strain s and a shear strain (gy, gz) at xi do work against,
/// per unit length, from the bar's own local stiffness k: column i of k holds the end forces
/// of a unit end displacement i, between which the bar carries constant N, Mx, Ty, Tz and
/// linear My, Mz. Exact for any section variation and shear flexibility, since the
/// reciprocal work of a strain is taken against the bar's true internal forces.
Vec12 stiffness_strain_kernel(const elements::Mat12& k, double xi, const Strain4& s, double gy,
                              double gz) {
  Vec12 out;
  for (std::size_t i = 0; i < 12; ++i) {
    const double n = -k(0, i);
    const double mx = -k(3, i);
    const double ty = -k(1, i);
    const double tz = -k(2, i);
    const double my = xi * k(10, i) - (1.0 - xi) * k(4, i);
    const double mz = xi * k(11, i) - (1.0 - xi) * k(5, i);
    // ky is w'' while My = -EI w'': the curvature pairs with -My.
    out[i] = n * s[0] + mx * s[1] - my * s[2] + mz * s[3] + ty * gy + tz * gz;
  }
  return out;
}

/// A shear-flexible bar takes its kinematic loads from its own stiffness: the slender-beam
/// strain kernel would miss the shear flexibility of its deflection shapes.
bool shear_flexible(const BarElement& el) { return model::has_shear_area(el.section_kind); }

elements::Mat12 unreleased_stiffness(const BarElement& el) {
  return elements::section_local_stiffness(el.section_kind, el.e, el.g, el.frame.length);
}

/// L times the rule on [a, b] of the stiffness strain kernel with `strain` at each point.
template <std::size_t N, class StrainAt>
Vec12 integrate_stiffness_strain(const Rule<N>& rule, double a, double b, const BarElement& el,
                                 StrainAt strain) {
  const elements::Mat12 k = unreleased_stiffness(el);
  Vec12 sum{};
  for (std::size_t i = 0; i < N; ++i) {
    const double xi = a + (b - a) * rule.points[i];
    accumulate(sum, rule.weights[i] * (b - a), stiffness_strain_kernel(k, xi, strain(xi), 0.0, 0.0));
  }
  return scaled(el.frame.length, sum);
}

/// Exact integral of the strain kernel of a uniform strain with constant rigidities.
Vec12 uniform_strain_closed_form(const Rigidities& d, const Strain4& s) {
  const double n = d.ea * s[0], t = d.gj * s[1], my = d.eiy * s[2], mz = d.eiz * s[3];
  return {-n, 0.0, 0.0, -t, my, -mz, n, 0.0, 0.0, t, -my, mz};
}

/// L times the rule on [a, b] of the strain kernel, with `strain` and `rig` at each point.
template <std::size_t N, class StrainAt, class RigAt>
Vec12 integrate_strain(const Rule<N>& rule, double a, double b, double l, StrainAt strain,
                       RigAt rig) {
  Vec12 sum{};
  for (std::size_t i = 0; i < N; ++i) {
    const double xi = a + (b - a) * rule.points[i];
    accumulate(sum, rule.weights[i] * (b - a), strain_kernel(xi, rig(xi), strain(xi), l));
  }
  return scaled(l, sum);
}

/// The loaded segment [a, b] of two relative abscissae, each clamped to the bar.
std::pair<double, double> clamped_segment(double x1, double x2) {
  const double a = std::clamp(std::min(x1, x2), 0.0, 1.0);
  const double b = std::clamp(std::max(x1, x2), 0.0, 1.0);
  return {a, b};
}

/// Position of xi between x1 and x2 (0 when they coincide).
double ratio(double xi, double x1, double x2) { return x2 == x1 ? 0.0 : (xi - x1) / (x2 - x1); }

/// Full-span linear density from w1 at the origin to w2 at the extremity.
Vec12 full_span_linear(const Vec3& w1, const Vec3& w2, double l, ShearRatios phi) {
  if (!slender(phi)) {
    // The 3-point rule is exact for the quartic integrand.
    Vec12 sum{};
    for (std::size_t i = 0; i < 3; ++i) {
      const double xi = kGauss3.points[i];
      accumulate(sum, kGauss3.weights[i], load_kernel(xi, add(w1, scale(xi, sub(w2, w1))), l, phi));
    }
    return scaled(l, sum);
  }
  const double l2 = l * l;
  Vec12 f{};
  f[0] = (2.0 * w1.x + w2.x) * l / 6.0;
  f[6] = (w1.x + 2.0 * w2.x) * l / 6.0;
  f[1] = (7.0 * w1.y + 3.0 * w2.y) * l / 20.0;
  f[7] = (3.0 * w1.y + 7.0 * w2.y) * l / 20.0;
  f[5] = (3.0 * w1.y + 2.0 * w2.y) * l2 / 60.0;
  f[11] = -(2.0 * w1.y + 3.0 * w2.y) * l2 / 60.0;
  f[2] = (7.0 * w1.z + 3.0 * w2.z) * l / 20.0;
  f[8] = (3.0 * w1.z + 7.0 * w2.z) * l / 20.0;
  f[4] = -(3.0 * w1.z + 2.0 * w2.z) * l2 / 60.0;
  f[10] = (2.0 * w1.z + 3.0 * w2.z) * l2 / 60.0;
  return f;
}

Vec3 to_local(const BarElement& el, const Vec3& q) {
  return load_to_bar_frame(q, model::LoadFrame::Global, el.frame);
}

}  // namespace

Vec12 uniform_load(const Vec3& q, double l) {
  const double h = l / 2.0;
  const double m = l * l / 12.0;
  return {q.x * h, q.y * h, q.z * h, 0.0, -q.z * m, q.y * m,
          q.x * h, q.y * h, q.z * h, 0.0, q.z * m,  -q.y * m};
}

Vec12 linear_load(const Vec3& w1, const Vec3& w2, double x1, double x2, double l, ShearRatios phi) {
  if (x1 <= kSpanStart && x2 >= kSpanEnd) return full_span_linear(w1, w2, l, phi);
  const auto [a, b] = clamped_segment(x1, x2);
  if (l * (b - a) <= 0.0) return Vec12{};
  Vec12 sum{};
  for (std::size_t i = 0; i < 3; ++i) {
    const double xi = a + (b - a) * kGauss3.points[i];
    const Vec3 q = add(w1, scale(ratio(xi, x1, x2), sub(w2, w1)));
    accumulate(sum, kGauss3.weights[i] * (b - a), load_kernel(xi, q, l, phi));
  }
  return scaled(l, sum);
}

Vec12 concentrated_load(const Vec3& p, double at, double l, ShearRatios phi) {
  return load_kernel(at, p, l, phi);
}

Vec12 concentrated_moment(const Vec3& m, double at, double l, ShearRatios phi) {
  // At an end the clamp takes the whole moment, whatever the shear flexibility.
  if (at <= 0.0) return {0.0, 0.0, 0.0, m.x, m.y, m.z, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  if (at >= 1.0) return {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, m.x, m.y, m.z};
  return moment_kernel(at, m, l, phi);
}

Vec12 linear_moment(const Vec3& m1, const Vec3& m2, double x1, double x2, double l, ShearRatios phi) {
  const auto [a, b] = clamped_segment(x1, x2);
  if (l * (b - a) <= 0.0) return Vec12{};
  // The rotations are quadratic in ξ and the density linear: the 3-point rule is exact.
  Vec12 sum{};
  for (std::size_t i = 0; i < 3; ++i) {
    const double xi = a + (b - a) * kGauss3.points[i];
    const Vec3 m = add(m1, scale(ratio(xi, x1, x2), sub(m2, m1)));
    accumulate(sum, kGauss3.weights[i] * (b - a), moment_kernel(xi, m, l, phi));
  }
  return scaled(l, sum);
}

Vec12 imposed_strain(const BarElement& el, const Strain4& s) {
  if (shear_flexible(el)) {
    return integrate_stiffness_strain(kGauss2, 0.0, 1.0, el, [&](double) { return s; });
  }
  if (is_constant(el)) return uniform_strain_closed_form(mid_span_rigidities(el), s);
  return integrate_strain(
      kGauss8, 0.0, 1.0, el.frame.length, [&](double) { return s; },
      [&](double xi) { return rigidities_at(el, xi); });
}

Vec12 imposed_strain_linear(const BarElement& el, double x1, double x2, const Strain4& e1,
                            const Strain4& e2) {
  const double l = el.frame.length;
  const auto [a, b] = clamped_segment(x1, x2);
  if (l * (b - a) <= 0.0) return Vec12{};
  const auto strain = [&](double xi) { return strain_lerp(e1, e2, ratio(xi, x1, x2)); };
  if (shear_flexible(el)) return integrate_stiffness_strain(kGauss2, a, b, el, strain);
  if (is_constant(el)) {
    const Rigidities d = mid_span_rigidities(el);
    return integrate_strain(kGauss2, a, b, l, strain, [&](double) { return d; });
  }
  return integrate_strain(kGauss8, a, b, l, strain,
                          [&](double xi) { return rigidities_at(el, xi); });
}

Vec12 imposed_strain_parabolic(const BarElement& el, const Strain4& e0, const Strain4& emid,
                               const Strain4& e1) {
  const auto strain = [&](double xi) {
    const double c0 = 2.0 * xi * xi - 3.0 * xi + 1.0;
    const double cm = 4.0 * xi - 4.0 * xi * xi;
    const double c1 = 2.0 * xi * xi - xi;
    Strain4 s;
    for (std::size_t k = 0; k < 4; ++k) s[k] = c0 * e0[k] + cm * emid[k] + c1 * e1[k];
    return s;
  };
  const double l = el.frame.length;
  if (shear_flexible(el)) return integrate_stiffness_strain(kGauss3, 0.0, 1.0, el, strain);
  if (is_constant(el)) {
    const Rigidities d = mid_span_rigidities(el);
    return integrate_strain(kGauss3, 0.0, 1.0, l, strain, [&](double) { return d; });
  }
  return integrate_strain(kGauss8, 0.0, 1.0, l, strain,
                          [&](double xi) { return rigidities_at(el, xi); });
}

Vec12 dislocation(const BarElement& el, double at, const Strain4& jump) {
  const double xi = std::clamp(at, 0.0, 1.0);
  if (shear_flexible(el)) return stiffness_strain_kernel(unreleased_stiffness(el), xi, jump, 0.0, 0.0);
  const Rigidities d = is_constant(el) ? mid_span_rigidities(el) : rigidities_at(el, xi);
  return strain_kernel(xi, d, jump, el.frame.length);
}

Vec12 shear_dislocation(const BarElement& el, double at, double vy, double vz) {
  // A slip (vy, vz) moves the part beyond the point by −(vy, vz): the shear strain it imposes
  // integrates to that jump, whatever the point.
  if (shear_flexible(el)) {
    return stiffness_strain_kernel(unreleased_stiffness(el), std::clamp(at, 0.0, 1.0), Strain4{}, -vy, -vz);
  }
  const double l = el.frame.length;
  const Rigidities d =
      is_constant(el) ? mid_span_rigidities(el) : rigidities_at(el, std::clamp(at, 0.0, 1.0));
  const double l2 = l * l;
  const double l3 = l2 * l;
  Vec12 f{};
  f[1] = 12.0 * d.eiz * vy / l3;
  f[7] = -12.0 * d.eiz * vy / l3;
  f[5] = 6.0 * d.eiz * vy / l2;
  f[11] = f[5];
  f[2] = 12.0 * d.eiy * vz / l3;
  f[8] = -12.0 * d.eiy * vz / l3;
  f[4] = -6.0 * d.eiy * vz / l2;
  f[10] = f[4];
  return f;
}

Vec12 thermal(const BarElement& el, double dt, double gy, double gz) {
  const double a = el.alpha_temp_or_zero;
  // A warmer +z (+y) face lengthens those fibres, so the bar bows towards +z (+y); in the
  // imposed-strain convention that is a negative kappa_y (kappa_z).
  return imposed_strain(el, Strain4{a * dt, 0.0, -a * gz, -a * gy});
}

Vec12 self_weight(const BarElement& el, const Vec3& g) {
  const auto density = [&](double sx) { return to_local(el, scale(el.rho_or_zero * sx, g)); };
  const double l = el.frame.length;
  const ShearRatios phi = shear_ratios(el);
  return std::visit(
      [&](const auto& kind) -> Vec12 {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, model::Constant>) {
          return uniform_load(density(el.sx), l);
        } else if constexpr (std::is_same_v<K, model::VarLin>) {
          return full_span_linear(density(model::props_at(el.section_kind, 0.0).sx),
                                  density(model::props_at(el.section_kind, 1.0).sx), l, phi);
        } else {
          return parabolic_bar_load(density(model::props_at(el.section_kind, 0.0).sx),
                                    density(model::props_at(el.section_kind, 0.5).sx),
                                    density(model::props_at(el.section_kind, 1.0).sx), l, phi);
        }
      },
      el.section_kind);
}

}  // namespace ksn::assembly::detail

namespace ksn::assembly {

ShearRatios shear_ratios(const BarElement& el) {
  const double l2 = el.frame.length * el.frame.length;
  const auto ratio = [&](double inertia, const std::optional<double>& area) {
    return area ? 12.0 * el.e * inertia / (el.g * *area * l2) : 0.0;
  };
  return {ratio(el.iz, el.sy_mid), ratio(el.iy, el.sz_mid)};
}

elements::Vec12 parabolic_bar_load(const model::Vec3& q0, const model::Vec3& qm,
                                   const model::Vec3& q1, double length, ShearRatios phi) {
  using detail::accumulate;
  // The parabola through q0, qm, q1 at the three Gauss points.
  constexpr double kNear = 0.6872983346207417;
  constexpr double kMid = 0.4;
  constexpr double kFar = -0.08729833462074166;
  const auto lagrange = [](double c0, const model::Vec3& a, double cm, const model::Vec3& m,
                           double c1, const model::Vec3& b) {
    return model::Vec3{c0 * a.x + cm * m.x + c1 * b.x, c0 * a.y + cm * m.y + c1 * b.y,
                       c0 * a.z + cm * m.z + c1 * b.z};
  };
  const std::array<model::Vec3, 3> q = {lagrange(kNear, q0, kMid, qm, kFar, q1), qm,
                                        lagrange(kFar, q0, kMid, qm, kNear, q1)};
  elements::Vec12 sum{};
  for (std::size_t i = 0; i < 3; ++i) {
    accumulate(sum, detail::kGauss3.weights[i],
               detail::load_kernel(detail::kGauss3.points[i], q[i], length, phi));
  }
  return detail::scaled(length, sum);
}

}  // namespace ksn::assembly
