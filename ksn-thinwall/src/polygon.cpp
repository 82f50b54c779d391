// Shoelace moment integrals of polygon boundaries and the strict inside test of voids.
#include "ksn/thinwall/polygon.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "local_frame.hpp"
#include "polygon_boundaries.hpp"

namespace ksn::thinwall {

namespace {

// Twice the signed area, six times the first moments, twelve times ∫y² and ∫z², and 24
// times ∫yz of one boundary, about the section's reference point.
struct LoopSums {
  double s0 = 0.0;
  double sy = 0.0;
  double sz = 0.0;
  double syy = 0.0;
  double szz = 0.0;
  double syz = 0.0;
};

// The sums of a boundary about `origin`, taken with positive area whatever its winding; false
// for a vertex with a non-finite coordinate.
bool loop_sums(const std::vector<Point>& v, Point origin, LoopSums& out) {
  LoopSums s;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!std::isfinite(v[i].y) || !std::isfinite(v[i].z)) return false;
    const Point p = from(origin, v[i]);
    const Point q = from(origin, v[(i + 1) % v.size()]);
    const double c = p.y * q.z - q.y * p.z;
    s.s0 += c;
    s.sy += (p.y + q.y) * c;
    s.sz += (p.z + q.z) * c;
    s.syy += (p.y * p.y + p.y * q.y + q.y * q.y) * c;
    s.szz += (p.z * p.z + p.z * q.z + q.z * q.z) * c;
    s.syz += (2.0 * p.y * p.z + p.y * q.z + q.y * p.z + 2.0 * q.y * q.z) * c;
  }
  const double sign = s.s0 < 0.0 ? -1.0 : 1.0;
  out = LoopSums{sign * s.s0, sign * s.sy, sign * s.sz, sign * s.syy, sign * s.szz, sign * s.syz};
  return true;
}

bool on_edge(const Point& p, const Point& a, const Point& b) {
  const bool in_box = p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y) && p.z >= std::min(a.z, b.z) &&
                      p.z <= std::max(a.z, b.z);
  return in_box && (p.z - b.z) * (a.y - b.y) - (p.y - b.y) * (a.z - b.z) == 0.0;
}

// Strictly inside: on no exterior edge, and an odd number of exterior edges crossed by the
// ray towards +y.
bool strictly_inside(const Point& p, const std::vector<Point>& exterior) {
  const std::size_t n = exterior.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (on_edge(p, exterior[(i + n - 1) % n], exterior[i])) return false;
  }
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& prev = exterior[(i + n - 1) % n];
    const Point& cur = exterior[i];
    if ((cur.z > p.z) != (prev.z > p.z)) {
      const double y = cur.y + (p.z - cur.z) * (prev.y - cur.y) / (prev.z - cur.z);
      if (y > p.y) inside = !inside;
    }
  }
  return inside;
}

}  // namespace

std::expected<PolygonProperties, ThinWallError> polygon_section_properties(const PolygonSection& section) {
  using E = ThinWallError;
  if (section.exterior.size() < 3) return std::unexpected(E{E::PolygonTooFew{}});
  const Point origin = box_centre(section.exterior);
  LoopSums net;
  if (!loop_sums(section.exterior, origin, net)) return std::unexpected(E{E::NonFiniteInput{"polygon vertex"}});
  for (std::size_t k = 0; k < section.voids.size(); ++k) {
    const std::vector<Point>& hole = section.voids[k];
    if (hole.size() < 3) return std::unexpected(E{E::VoidOutside{k}});
    LoopSums s;
    if (!loop_sums(hole, origin, s)) return std::unexpected(E{E::NonFiniteInput{"polygon vertex"}});
    if (s.s0 <= 0.0) return std::unexpected(E{E::VoidOutside{k}});
    for (const Point& p : hole) {
      if (!strictly_inside(p, section.exterior)) return std::unexpected(E{E::VoidOutside{k}});
    }
    net.s0 -= s.s0;
    net.sy -= s.sy;
    net.sz -= s.sz;
    net.syy -= s.syy;
    net.szz -= s.szz;
    net.syz -= s.syz;
  }
  const double area = net.s0 / 2.0;
  if (!std::isfinite(area) || !(area > 0.0)) return std::unexpected(E{E::NonPositiveNetArea{area}});
  // The sums integrate the region only when the boundaries are simple and apart: an outline
  // given twice counts its area twice, overlapping voids take their overlap out twice.
  if (const std::optional<ThinWallError> fault = boundary_fault(section)) return std::unexpected(*fault);
  PolygonProperties out;
  SectionMoments& m = out.moments;
  m.area = area;
  const Point c{net.sy / (6.0 * area), net.sz / (6.0 * area)};
  m.centroid = Point{origin.y + c.y, origin.z + c.z};
  m.iz = net.syy / 12.0 - area * c.y * c.y;
  m.iy = net.szz / 12.0 - area * c.z * c.z;
  m.iyz = net.syz / 24.0 - area * c.y * c.z;
  out.principal = principal_axes(m.iy, m.iz, m.iyz);
  return out;
}

}  // namespace ksn::thinwall
