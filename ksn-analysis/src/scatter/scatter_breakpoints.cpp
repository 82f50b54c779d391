// The exact wheel-pattern extremes on the scattered surface: the reference positions where the
// linear pieces of the pattern's effect meet (a wheel on a node, two wheels on triangle edges),
// with the limits along the directions that take wheels standing on the hull off it.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "barycentric.hpp"
#include "ksn/analysis/scattered_influence_surface.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

/// A side of the hull and its inward unit normal.
struct HullSide {
  double nx = 0.0;
  double ny = 0.0;
};

/// The triangulation's edges: each listed once (by the lowest-indexed triangle that has it),
/// and the hull's sides, by triangle side and by point.
struct MeshEdges {
  /// Per triangle, whether it lists side k (opposite vertex k).
  std::vector<std::array<bool, 3>> owned;
  /// Per triangle side, the hull side it is, or kNone.
  std::vector<std::array<std::size_t, 3>> hull_of_side;
  std::vector<HullSide> hull;
  /// Per point, the hull sides that end on it.
  std::vector<std::vector<std::size_t>> hull_at_point;
};

std::pair<std::size_t, std::size_t> side_points(const DelaunayTriangle& t, std::size_t k) {
  return {t[(k + 1) % 3], t[(k + 2) % 3]};
}

MeshEdges mesh_edges(const ScatteredInfluenceSurface& s) {
  const std::size_t nt = s.triangles.size();
  MeshEdges m;
  m.owned.assign(nt, {false, false, false});
  m.hull_of_side.assign(nt, {kNone, kNone, kNone});
  m.hull_at_point.resize(s.points.size());
  // (lower point, upper point, triangle, side), sorted: the triangles of one edge side by side.
  std::vector<std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>> sides;
  sides.reserve(3 * nt);
  for (std::size_t t = 0; t < nt; ++t) {
    for (std::size_t k = 0; k < 3; ++k) {
      const auto [a, b] = side_points(s.triangles[t], k);
      sides.emplace_back(std::min(a, b), std::max(a, b), t, k);
    }
  }
  std::sort(sides.begin(), sides.end());
  for (std::size_t i = 0; i < sides.size();) {
    std::size_t j = i + 1;
    while (j < sides.size() && std::get<0>(sides[j]) == std::get<0>(sides[i]) &&
           std::get<1>(sides[j]) == std::get<1>(sides[i])) {
      ++j;
    }
    const auto [a, b, t, k] = sides[i];
    m.owned[t][k] = true;
    if (j == i + 1) {
      // One triangle only: a side of the hull, its normal turned towards the opposite vertex.
      const PlanePoint pa = s.points[a];
      const PlanePoint pb = s.points[b];
      const PlanePoint pc = s.points[s.triangles[t][k]];
      double nx = -(pb.y - pa.y);
      double ny = pb.x - pa.x;
      if (nx * (pc.x - pa.x) + ny * (pc.y - pa.y) < 0.0) {
        nx = -nx;
        ny = -ny;
      }
      const double length = std::sqrt(nx * nx + ny * ny);
      m.hull_of_side[t][k] = m.hull.size();
      m.hull_at_point[a].push_back(m.hull.size());
      m.hull_at_point[b].push_back(m.hull.size());
      m.hull.push_back({nx / length, ny / length});
    }
    i = j;
  }
  return m;
}

/// The crossing of segments [a, b] and [c, d] inside both; nothing when they are parallel, miss
/// each other or meet at an end (a wheel on a node, a position found on its own).
std::optional<PlanePoint> crossing(PlanePoint a, PlanePoint b, PlanePoint c, PlanePoint d) {
  const double rx = b.x - a.x;
  const double ry = b.y - a.y;
  const double sx = d.x - c.x;
  const double sy = d.y - c.y;
  const double den = rx * sy - ry * sx;
  if (den == 0.0) return std::nullopt;
  const double qx = c.x - a.x;
  const double qy = c.y - a.y;
  const double u = (qx * sy - qy * sx) / den;
  const double v = (qx * ry - qy * rx) / den;
  if (!(u > 0.0 && u < 1.0 && v > 0.0 && v < 1.0)) return std::nullopt;
  return PlanePoint{a.x + u * rx, a.y + u * ry};
}

/// The distinct finite offsets of the wheels, and each wheel's entry among them (kNone for a
/// wheel whose offset is not finite).
struct Offsets {
  std::vector<PlanePoint> distinct;
  std::vector<std::size_t> of_wheel;
};

Offsets offsets_of(std::span<const WheelLoad> wheels) {
  Offsets o;
  for (const WheelLoad& w : wheels) {
    if (!std::isfinite(w.dx) || !std::isfinite(w.dy)) {
      o.of_wheel.push_back(kNone);
      continue;
    }
    const auto known = std::find_if(o.distinct.begin(), o.distinct.end(),
                                    [&](const PlanePoint& d) { return d.x == w.dx && d.y == w.dy; });
    o.of_wheel.push_back(static_cast<std::size_t>(known - o.distinct.begin()));
    if (known == o.distinct.end()) o.distinct.push_back({w.dx, w.dy});
  }
  return o;
}

/// Reference positions where the effect's linear pieces meet: the box's corners, a wheel on a
/// node, and two wheels of different offsets on triangle edges.
std::vector<PlanePoint> breakpoints(const ScatteredInfluenceSurface& s, const MeshEdges& m,
                                    const std::vector<PlanePoint>& offsets, const PlanBox& reach) {
  std::vector<PlanePoint> refs{
      {reach.x_lo, reach.y_lo}, {reach.x_hi, reach.y_lo}, {reach.x_lo, reach.y_hi}, {reach.x_hi, reach.y_hi}};
  for (const PlanePoint& p : s.points) {
    for (const PlanePoint& d : offsets) refs.push_back({p.x - d.x, p.y - d.y});
  }
  const auto point = [&](std::size_t t, std::size_t k, bool second) {
    const auto [a, b] = side_points(s.triangles[t], k);
    return s.points[second ? b : a];
  };
  std::vector<std::uint32_t> near;
  for (std::size_t w = 0; w < offsets.size(); ++w) {
    for (std::size_t v = w + 1; v < offsets.size(); ++v) {
      // Wheel w on edge e at q, wheel v on edge f: q lies on f shifted by d_w - d_v.
      const double sx = offsets[w].x - offsets[v].x;
      const double sy = offsets[w].y - offsets[v].y;
      for (std::size_t tf = 0; tf < s.triangles.size(); ++tf) {
        poll_interrupt();
        for (std::size_t kf = 0; kf < 3; ++kf) {
          if (!m.owned[tf][kf]) continue;
          const PlanePoint c0 = point(tf, kf, false);
          const PlanePoint c1 = point(tf, kf, true);
          const PlanePoint c{c0.x + sx, c0.y + sy};
          const PlanePoint d{c1.x + sx, c1.y + sy};
          const PlanBox box{std::min(c.x, d.x), std::max(c.x, d.x), std::min(c.y, d.y), std::max(c.y, d.y)};
          grid_index_triangles_in(s.grid, box, near);
          for (const std::uint32_t te : near) {
            for (std::size_t ke = 0; ke < 3; ++ke) {
              if (!m.owned[te][ke]) continue;
              const auto q = crossing(point(te, ke, false), point(te, ke, true), c, d);
              if (q) refs.push_back({q->x - offsets[w].x, q->y - offsets[w].y});
            }
          }
        }
      }
    }
  }
  std::erase_if(refs, [](const PlanePoint& r) { return !std::isfinite(r.x) || !std::isfinite(r.y); });
  // One evaluation per position: a node of a regular deck is met through many offsets.
  std::sort(refs.begin(), refs.end(), [](const PlanePoint& a, const PlanePoint& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  refs.erase(std::unique(refs.begin(), refs.end(),
                         [](const PlanePoint& a, const PlanePoint& b) { return a.x == b.x && a.y == b.y; }),
             refs.end());
  return refs;
}

/// One wheel's reading: its ordinate, and the hull sides it stands on (at most two).
struct WheelRead {
  double value = 0.0;
  bool held = false;
  std::array<std::size_t, 2> hull{kNone, kNone};
};

WheelRead read_wheel(const ScatteredInfluenceSurface& s, const MeshEdges& m, double x, double y) {
  WheelRead r;
  for (const std::uint32_t t : grid_index_cell(s.grid, x, y)) {
    const auto l = scatter::barycentric_in(s, t, x, y);
    if (!l) continue;
    r.value = scatter::triangle_value(s, t, *l);
    r.held = true;
    std::size_t n = 0;
    const auto add = [&](std::size_t side) {
      if (side != kNone && n < 2 && (n == 0 || r.hull[0] != side)) r.hull[n++] = side;
    };
    for (std::size_t k = 0; k < 3; ++k) {
      if ((*l)[k] >= 1.0 + scatter::kHeldWeight) {
        for (const std::size_t side : m.hull_at_point[s.triangles[t][k]]) add(side);
      } else if ((*l)[k] <= -scatter::kHeldWeight) {
        add(m.hull_of_side[t][k]);
      }
    }
    return r;
  }
  return r;
}

/// Whether a wheel standing on `read`'s hull sides stays on the deck when moved along (ux, uy).
bool stays_on(const WheelRead& read, const std::vector<HullSide>& hull, double ux, double uy) {
  for (const std::size_t side : read.hull) {
    if (side != kNone && ux * hull[side].nx + uy * hull[side].ny < -1e-12) return false;
  }
  return true;
}

/// The directions from a position at which the set of wheels leaving the hull changes: along
/// each hull side a wheel stands on, and between consecutive ones.
std::vector<double> direction_angles(const std::vector<WheelRead>& reads, const std::vector<HullSide>& hull) {
  std::vector<double> along;
  for (const WheelRead& r : reads) {
    for (const std::size_t side : r.hull) {
      if (side == kNone) continue;
      const double a = std::atan2(hull[side].ny, hull[side].nx);
      along.push_back(std::remainder(a + 0.5 * std::numbers::pi, 2.0 * std::numbers::pi));
      along.push_back(std::remainder(a - 0.5 * std::numbers::pi, 2.0 * std::numbers::pi));
    }
  }
  std::sort(along.begin(), along.end());
  along.erase(std::unique(along.begin(), along.end()), along.end());
  std::vector<double> out = along;
  for (std::size_t i = 0; i < along.size(); ++i) {
    const double next = i + 1 < along.size() ? along[i + 1] : along.front() + 2.0 * std::numbers::pi;
    out.push_back(0.5 * (along[i] + next));
  }
  return out;
}

}  // namespace

Extreme scatter_breakpoint_extreme(const ScatteredInfluenceSurface& surface, std::span<const WheelLoad> wheels) {
  if (wheels.empty() || surface.points.empty()) return {0.0, 0.0};
  const PlanBox reach = pattern_reach(scatter_bbox(surface), wheels);
  const Offsets offsets = offsets_of(wheels);
  const MeshEdges mesh = mesh_edges(surface);
  const std::vector<PlanePoint> refs = breakpoints(surface, mesh, offsets.distinct, reach);
  return fold_positions(refs.size(), [&](std::size_t p, RunningExtremes& e) {
    const PlanePoint r = refs[p];
    std::vector<WheelRead> reads(offsets.distinct.size());
    bool on_hull = false;
    for (std::size_t k = 0; k < offsets.distinct.size(); ++k) {
      reads[k] = read_wheel(surface, mesh, r.x + offsets.distinct[k].x, r.y + offsets.distinct[k].y);
      on_hull = on_hull || reads[k].hull[0] != kNone;
    }
    const auto effect = [&](auto&& counts) {
      double sum = -0.0;
      for (std::size_t w = 0; w < wheels.size(); ++w) {
        const std::size_t k = offsets.of_wheel[w];
        // A wheel whose offset is not finite is held by no triangle, as the point lookup finds.
        const double v = k != kNone && reads[k].held && counts(reads[k]) ? reads[k].value : 0.0;
        sum += wheels[w].load * v;
      }
      return sum;
    };
    e.add(effect([](const WheelRead&) { return true; }));
    if (!on_hull) return;
    for (const double angle : direction_angles(reads, mesh.hull)) {
      const double ux = std::cos(angle);
      const double uy = std::sin(angle);
      // Only directions that keep the reference point in the scanned box.
      if ((ux < -1e-12 && !(r.x > reach.x_lo)) || (ux > 1e-12 && !(r.x < reach.x_hi))) continue;
      if ((uy < -1e-12 && !(r.y > reach.y_lo)) || (uy > 1e-12 && !(r.y < reach.y_hi))) continue;
      e.add(effect([&](const WheelRead& read) { return stays_on(read, mesh.hull, ux, uy); }));
    }
  });
}

}  // namespace ksn::analysis
