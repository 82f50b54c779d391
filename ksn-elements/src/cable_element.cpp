// Cable element in space: the planar catenary placed in the vertical plane through the chord,
// with its global anchor forces and tangent stiffness.
#include "ksn/elements/cable_element.hpp"

#include <cmath>

namespace ksn::elements {

namespace {

std::unexpected<CableError> fail(CableError::Kind kind) {
  return std::unexpected(CableError{kind});
}

}  // namespace

std::expected<CableElementForces, CableError> solve_cable_element_3d(
    const model::Vec3& p1, const model::Vec3& p2, double l0, double ea, double w,
    const CatenaryOptions& options) {
  if (!std::isfinite(p1.x) || !std::isfinite(p2.x)) return fail(CableError::NonFinite{"p.x"});
  if (!std::isfinite(p1.y) || !std::isfinite(p2.y)) return fail(CableError::NonFinite{"p.y"});
  if (!std::isfinite(p1.z) || !std::isfinite(p2.z)) return fail(CableError::NonFinite{"p.z"});

  const double ex = p2.x - p1.x;
  const double ey = p2.y - p1.y;
  const double dz = p2.z - p1.z;
  const double span = std::sqrt(ex * ex + ey * ey);
  const double chord = std::sqrt(span * span + dz * dz);
  // Tested here, before l0, ea and w, so that a vertical hanger is named as such. An infinite l0
  // does not scale the test (it would call every chord vertical): the catenary names it, as a NaN.
  const double scale = std::isfinite(l0) && l0 > chord ? l0 : chord;
  if (span <= 1e-12 * scale) return fail(CableError::VerticalChord{span, scale});

  const auto planar = solve_catenary(span, dz, l0, ea, w, options);
  if (!planar) return std::unexpected(planar.error());

  const double ax = ex / span;
  const double ay = ey / span;
  const double h = planar->h;
  const double v2 = planar->v1 + planar->w * planar->l0;
  return CableElementForces{.f1 = {h * ax, h * ay, planar->v1},
                            .f2 = {-h * ax, -h * ay, -v2},
                            .axis_h = {ax, ay, 0.0},
                            .axis_n = {-ay, ax, 0.0},
                            .dxh = span,
                            .end_forces = *planar};
}

CableMatrix3 cable_node_stiffness(const CableElementForces& element) {
  const CableEndForces& s = element.end_forces;
  const CatenaryClosure c = catenary_closure(s.h, s.v1, s.l0, s.ea, s.w);
  const double d = c.f11 * c.f22 - c.f12 * c.f12;
  const double k_hh = c.f22 / d;
  const double k_hv = -c.f12 / d;
  const double k_vv = c.f11 / d;
  // Out-of-plane: the horizontal tension swings like a pendulum of length dxh.
  const double k_pend = s.h / element.dxh;
  const double ax = element.axis_h.x;
  const double ay = element.axis_h.y;
  const double kxx = k_hh * ax * ax + k_pend * ay * ay;
  const double kyy = k_hh * ay * ay + k_pend * ax * ax;
  const double kxy = (k_hh - k_pend) * ax * ay;
  const double kxz = k_hv * ax;
  const double kyz = k_hv * ay;
  return {kxx, kxy, kxz, kxy, kyy, kyz, kxz, kyz, k_vv};
}

CableMatrix6 cable_element_stiffness(const CableElementForces& element) {
  const CableMatrix3 k = cable_node_stiffness(element);
  CableMatrix6 out{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double v = k[3 * i + j];
      out[6 * i + j] = v;
      out[6 * i + j + 3] = -v;
      out[6 * (i + 3) + j] = -v;
      out[6 * (i + 3) + j + 3] = v;
    }
  }
  return out;
}

}  // namespace ksn::elements
