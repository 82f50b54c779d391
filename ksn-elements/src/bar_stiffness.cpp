// Local stiffness of the bar element, rotation to global axes and eccentric end links.
#include "ksn/elements/bar_stiffness.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <variant>

#include "ksn/elements/gauss_legendre.hpp"
#include "ksn/model/section_props.hpp"

namespace ksn::elements {
namespace {

/// Places an axial-type stiffness a between DOFs i (origin) and j (extremity).
void add_two_node_spring(Mat12& k, std::size_t i, std::size_t j, double a) {
  k(i, i) += a;
  k(j, j) += a;
  k(i, j) -= a;
  k(j, i) -= a;
}

/// End-rotation flexibilities of one bending plane of the simply supported span.
struct PlaneFlexibility {
  double f11 = 0.0;
  double f12 = 0.0;
  double f22 = 0.0;
};

/// Inverts the 2x2 flexibility into end-rotation stiffness and adds the plane's block.
void add_plane_from_flexibility(Mat12& k, PlaneDofs plane, const PlaneFlexibility& f,
                                double e) {
  // A zero inertia (legal in a plane or grill model for the inactive plane) makes the
  // flexibility infinite: the plane then carries no bending stiffness. Inverting would
  // give inf/inf = NaN, which the rotation to global axes (0 * NaN) would spread into
  // the active DOFs.
  if (std::isinf(f.f11) || std::isinf(f.f22)) return;
  const double det = f.f11 * f.f22 - f.f12 * f.f12;
  add_plane_end_rotation_stiffness(k, plane, f.f22 / det, -f.f12 / det, f.f11 / det, e);
}

}  // namespace

void add_plane_end_rotation_stiffness(Mat12& m, PlaneDofs plane, double k11, double k12,
                                      double k22, double e) {
  const auto [u1, t1, u2, t2] = plane;
  const double kuu = (k11 + 2.0 * k12 + k22) * e * e;
  m(u1, u1) += kuu;
  m(u2, u2) += kuu;
  m(u1, u2) -= kuu;
  m(u2, u1) -= kuu;

  const double kut1 = (k11 + k12) * e;
  m(u1, t1) += kut1;
  m(t1, u1) += kut1;
  m(u2, t1) -= kut1;
  m(t1, u2) -= kut1;

  const double kut2 = (k12 + k22) * e;
  m(u1, t2) += kut2;
  m(t2, u1) += kut2;
  m(u2, t2) -= kut2;
  m(t2, u2) -= kut2;

  m(t1, t1) += k11;
  m(t2, t2) += k22;
  m(t1, t2) += k12;
  m(t2, t1) += k12;
}

Mat12 timoshenko_local_stiffness(const model::Props& props, double e, double g,
                                 double length) {
  Mat12 k;
  add_two_node_spring(k, 0, 6, e * props.sx / length);
  add_two_node_spring(k, 3, 9, g * props.ix / length);

  const auto plane_flexibility = [&](double inertia, const std::optional<double>& shear_area) {
    const double fb = length / (3.0 * e * inertia);
    const double fs = shear_area ? 1.0 / (*shear_area * g * length) : 0.0;
    return PlaneFlexibility{fb + fs, fs - fb / 2.0, fb + fs};
  };
  add_plane_from_flexibility(k, kPlaneY, plane_flexibility(props.iz, props.sy), 1.0 / length);
  add_plane_from_flexibility(k, kPlaneZ, plane_flexibility(props.iy, props.sz),
                             -1.0 / length);
  return k;
}

Mat12 variable_section_local_stiffness(const model::SectionKind& kind, double e, double g,
                                       double length) {
  double fa = 0.0;
  double ft = 0.0;
  PlaneFlexibility fy;
  PlaneFlexibility fz;
  // Unit-load method: end rotation i under end moment j is the integral of
  // m_i m_j / EI (+ shear term) with m_1 = 1 - xi and m_2 = -xi on the simple span.
  const auto add_plane_point = [&](PlaneFlexibility& f, double xi, double dl, double inertia,
                                   const std::optional<double>& shear_area) {
    const double c = dl / (e * inertia);
    f.f11 += (1.0 - xi) * (1.0 - xi) * c;
    f.f22 += xi * xi * c;
    f.f12 += -xi * (1.0 - xi) * c;
    if (shear_area) {
      const double s = dl / (*shear_area * g) / (length * length);
      f.f11 += s;
      f.f22 += s;
      f.f12 += s;
    }
  };
  for (std::size_t i = 0; i < kGauss8Points.size(); ++i) {
    const double xi = kGauss8Points[i];
    const model::Props p = model::props_at(kind, xi);
    const double dl = kGauss8Weights[i] * length;
    fa += dl / (e * p.sx);
    ft += dl / (g * p.ix);
    add_plane_point(fy, xi, dl, p.iz, p.sy);
    add_plane_point(fz, xi, dl, p.iy, p.sz);
  }

  Mat12 k;
  add_two_node_spring(k, 0, 6, 1.0 / fa);
  add_two_node_spring(k, 3, 9, 1.0 / ft);
  add_plane_from_flexibility(k, kPlaneY, fy, 1.0 / length);
  add_plane_from_flexibility(k, kPlaneZ, fz, -1.0 / length);
  return k;
}

Mat12 section_local_stiffness(const model::SectionKind& kind, double e, double g, double length) {
  if (const auto* c = std::get_if<model::Constant>(&kind)) {
    return timoshenko_local_stiffness(c->props, e, g, length);
  }
  return variable_section_local_stiffness(kind, e, g, length);
}

namespace {

/// Below this in magnitude every entry of k and of K_ab R is finite, so a product with an exact
/// zero of R is itself an exact zero.
constexpr double kTameEntry = 1e300;

bool tame(std::span<const double> values, double bound) {
  bool ok = true;
  for (const double v : values) ok &= std::abs(v) < bound;
  return ok;
}

/// The row of the one entry of each column of r that is not exactly zero, or nothing when a
/// column has several.
std::optional<std::array<std::size_t, 3>> lone_entries(const Mat3& r) {
  std::array<std::size_t, 3> at{};
  for (std::size_t j = 0; j < 3; ++j) {
    std::size_t count = 0;
    for (std::size_t q = 0; q < 3; ++q) {
      if (r(q, j) != 0.0) {
        at[j] = q;
        ++count;
      }
    }
    if (count != 1) return std::nullopt;
  }
  return at;
}

}  // namespace

Mat12 local_to_global(const Mat12& k, const Mat3& r) {
  // T = diag(R, R, R, R), so each 3x3 block transforms on its own: R^T K_ab R, each entry a
  // sum from +0 in ascending index order.
  Mat12 out;
  const auto lone = lone_entries(r);
  if (lone && tame(r.data, 2.0)) {
    // A bar along a global axis: each column of R holds one entry, and with every factor
    // finite the other terms of each sum are exact zeros, which leave a sum from +0 as it is.
    // One term each keeps the bits of the full sums: entry (m, c) is
    // 0 + R(p_m, m) (0 + K(src_m, src_c) R(p_c, c)), with m, c and p taken within their block.
    std::array<std::size_t, 12> src{};
    std::array<double, 12> scale{};
    for (std::size_t c = 0; c < 12; ++c) {
      src[c] = c - c % 3 + (*lone)[c % 3];
      scale[c] = r((*lone)[c % 3], c % 3);
    }
    bool ok = true;
    for (std::size_t m = 0; m < 12; ++m) {
      for (std::size_t c = 0; c < 12; ++c) {
        const double v = k(src[m], src[c]);
        ok &= std::abs(v) < kTameEntry;
        out(m, c) = 0.0 + scale[m] * (0.0 + v * scale[c]);
      }
    }
    if (ok) return out;
  }
  for (std::size_t a = 0; a < 4; ++a) {
    for (std::size_t b = 0; b < 4; ++b) {
      double kr[3][3];
      for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
          double sum = 0.0;
          for (std::size_t q = 0; q < 3; ++q) sum += k(3 * a + i, 3 * b + q) * r(q, j);
          kr[i][j] = sum;
        }
      }
      for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
          double sum = 0.0;
          for (std::size_t p = 0; p < 3; ++p) sum += r(p, i) * kr[p][j];
          out(3 * a + i, 3 * b + j) = sum;
        }
      }
    }
  }
  return out;
}

Mat12 eccentric_link_matrix(const std::optional<model::Vec3>& ecc_or,
                            const std::optional<model::Vec3>& ecc_ex) {
  Mat12 t = Mat12::identity();
  // Translation of the bar end from the node's rotation: theta x e.
  const auto add_offset = [&t](std::size_t base, const model::Vec3& o) {
    t(base + 0, base + 4) = o.z;
    t(base + 0, base + 5) = -o.y;
    t(base + 1, base + 3) = -o.z;
    t(base + 1, base + 5) = o.x;
    t(base + 2, base + 3) = o.y;
    t(base + 2, base + 4) = -o.x;
  };
  if (ecc_or) add_offset(0, *ecc_or);
  if (ecc_ex) add_offset(6, *ecc_ex);
  return t;
}

Vec12 mat12_mul_vec(const Mat12& k, const Vec12& u) {
  Vec12 out{};
  for (std::size_t i = 0; i < 12; ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < 12; ++j) sum += k(i, j) * u[j];
    out[i] = sum;
  }
  return out;
}

}  // namespace ksn::elements
