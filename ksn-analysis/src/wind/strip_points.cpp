// The aerodynamic strips' positions along a bar and the bar's motion there.
#include "strip_points.hpp"

#include <cmath>

namespace ksn::analysis::detail {

namespace {

double dot(const model::Vec3& p, const model::Vec3& q) { return p.x * q.x + p.y * q.y + p.z * q.z; }

}  // namespace

std::array<double, 2> strip_positions() {
  const double c = 1.0 / std::sqrt(6.0);
  return {0.5 - c, 0.5 + c};
}

StripMotion strip_motion(const std::array<double, 6>& a, const std::array<double, 6>& b, const model::Vec3& x,
                         const model::Vec3& t, double length, double xi) {
  // A small rotation r turns the axis x into x + r x x, so the slope of the translation along t
  // is t . (r x x) = r . (x x t).
  const model::Vec3 s{x.y * t.z - x.z * t.y, x.z * t.x - x.x * t.z, x.x * t.y - x.y * t.x};
  const double xi2 = xi * xi;
  const double xi3 = xi2 * xi;
  const double n1 = 1.0 - 3.0 * xi2 + 2.0 * xi3;
  const double n2 = (xi - 2.0 * xi2 + xi3) * length;
  const double n3 = 3.0 * xi2 - 2.0 * xi3;
  const double n4 = (xi3 - xi2) * length;
  const model::Vec3 ua{a[0], a[1], a[2]};
  const model::Vec3 ra{a[3], a[4], a[5]};
  const model::Vec3 ub{b[0], b[1], b[2]};
  const model::Vec3 rb{b[3], b[4], b[5]};
  return {n1 * dot(t, ua) + n2 * dot(s, ra) + n3 * dot(t, ub) + n4 * dot(s, rb),
          (1.0 - xi) * dot(x, ra) + xi * dot(x, rb)};
}

}  // namespace ksn::analysis::detail
