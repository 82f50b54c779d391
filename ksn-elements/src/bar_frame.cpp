// Local frame of a bar from its end positions and roll angle.
#include "ksn/elements/bar_frame.hpp"

#include <cmath>
#include <limits>

#include "ksn/model/bar_axis.hpp"

namespace ksn::elements {
namespace {

using model::Vec3;

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double norm(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

}  // namespace

std::expected<BarFrame, ElementError> BarFrame::make(const Vec3& p1, const Vec3& p2,
                                                     double beta) {
  return along({p2.x - p1.x, p2.y - p1.y, p2.z - p1.z}, beta);
}

std::expected<BarFrame, ElementError> BarFrame::of_bar(const Vec3& p1, const Vec3& p2,
                                                       const model::Bar& bar) {
  return along(model::bar_axis(p1, p2, bar), bar.beta);
}

std::expected<BarFrame, ElementError> BarFrame::along(const Vec3& d, double beta) {
  const double length = norm(d);
  if (length <= std::numeric_limits<double>::epsilon()) {
    return std::unexpected(ElementError{ElementError::Kind::ZeroLength});
  }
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
  BarFrame frame;
  frame.length = length;
  frame.x = x;
  frame.y = {c * y0.x + s * z0.x, c * y0.y + s * z0.y, c * y0.z + s * z0.z};
  frame.z = {c * z0.x - s * y0.x, c * z0.y - s * y0.y, c * z0.z - s * y0.z};
  return frame;
}

Mat3 BarFrame::rotation() const {
  Mat3 r;
  const Vec3* rows[3] = {&x, &y, &z};
  for (std::size_t i = 0; i < 3; ++i) {
    r(i, 0) = rows[i]->x;
    r(i, 1) = rows[i]->y;
    r(i, 2) = rows[i]->z;
  }
  return r;
}

}  // namespace ksn::elements
