// The axis of a bar from its node positions and end offsets.
#include "ksn/model/bar_axis.hpp"

#include <cmath>

namespace ksn::model {
namespace {

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double norm(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

}  // namespace

Vec3 bar_axis(const Vec3& p1, const Vec3& p2, const Bar& bar) {
  const Vec3 chord{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
  const Vec3 e1 = bar.ecc_or.value_or(Vec3{});
  const Vec3 e2 = bar.ecc_ex.value_or(Vec3{});
  if (e1 == e2) return chord;
  return {chord.x + (e2.x - e1.x), chord.y + (e2.y - e1.y), chord.z + (e2.z - e1.z)};
}

LocalAxes local_axes(const Vec3& d, double beta) {
  const double length = norm(d);
  const Vec3 x{d.x / length, d.y / length, d.z / length};

  // Reference z: the part of global +Z normal to the bar axis.
  const double f = x.z;
  const Vec3 zp{-f * x.x, -f * x.y, 1.0 - f * x.z};
  const double zp_norm = norm(zp);
  Vec3 y0;
  Vec3 z0;
  if (zp_norm < 1e-9) {
    // Vertical bar: global +Z gives no direction, take y along global +Y.
    y0 = {0.0, 1.0, 0.0};
    z0 = cross(x, y0);
  } else {
    z0 = {zp.x / zp_norm, zp.y / zp_norm, zp.z / zp_norm};
    y0 = cross(z0, x);
  }

  const double c = std::cos(beta);
  const double s = std::sin(beta);
  return {x,
          {c * y0.x + s * z0.x, c * y0.y + s * z0.y, c * y0.z + s * z0.z},
          {c * z0.x - s * y0.x, c * z0.y - s * y0.y, c * z0.z - s * y0.z}};
}

}  // namespace ksn::model
