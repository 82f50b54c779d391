// The scattered influence surface: its build from one unit sweep, barycentric lookups through
// the grid index, the within-deck and inverse-distance readings, the median mesh spacing and
// the raster of wheel-pattern positions, scanned on the calling thread.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ksn/analysis/scattered_influence_surface.hpp"
#include "barycentric.hpp"
#include "total_order.hpp"

namespace ksn::analysis {
namespace {

/// The first triangle of the point's cell list that holds it, with its ordinate.
struct Holder {
  std::size_t triangle = 0;
  double ordinate = 0.0;
};

std::optional<Holder> holder_at(const ScatteredInfluenceSurface& s, double x, double y) {
  for (const std::uint32_t t : grid_index_cell(s.grid, x, y)) {
    if (const auto v = triangle_ordinate_at(s, t, x, y)) return Holder{t, *v};
  }
  return std::nullopt;
}

}  // namespace

std::expected<ScatteredInfluenceSurface, AnalysisError> scattered_influence_surface_build(
    const model::Model& model, const InfluenceEffect& effect, std::span<const std::int64_t> node_ids,
    std::uint64_t load_comp) {
  auto values = unit_sweep_ordinates(model, effect, node_ids, load_comp);
  if (!values) return std::unexpected(std::move(values.error()));
  std::unordered_map<std::int64_t, PlanePoint> position;
  for (const model::Node& n : model.nodes) position.emplace(n.id, PlanePoint{n.pos.x, n.pos.y});
  std::vector<PlanePoint> points;
  points.reserve(node_ids.size());
  for (const std::int64_t id : node_ids) points.push_back(position.at(id));
  return scatter_grid_index_build(std::move(points), std::move(*values));
}

namespace scatter {

std::optional<std::array<double, 3>> barycentric_in(const ScatteredInfluenceSurface& surface, std::size_t t,
                                                    double x, double y) {
  const auto [i0, i1, i2] = surface.triangles[t];
  const PlanePoint p0 = surface.points[i0];
  const PlanePoint p1 = surface.points[i1];
  const PlanePoint p2 = surface.points[i2];
  const double ax = p1.x - p0.x;
  const double ay = p1.y - p0.y;
  const double cx = p2.x - p0.x;
  const double cy = p2.y - p0.y;
  const double det = ax * cy - cx * ay;
  if (std::abs(det) < 1e-300) return std::nullopt;
  const double px = x - p0.x;
  const double py = y - p0.y;
  const double l1 = (cy * px - cx * py) / det;
  const double l2 = (ax * py - ay * px) / det;
  const double l0 = 1.0 - l1 - l2;
  // A NaN weight fails its test, so a NaN query is held by no triangle.
  if (!(l2 >= kHeldWeight) || !(l1 >= kHeldWeight) || !(l0 >= kHeldWeight)) return std::nullopt;
  return std::array<double, 3>{l0, l1, l2};
}

double triangle_value(const ScatteredInfluenceSurface& surface, std::size_t t, const std::array<double, 3>& l) {
  const auto [i0, i1, i2] = surface.triangles[t];
  const std::vector<double>& v = surface.values;
  return (l[0] * v[i0] + l[1] * v[i1]) + l[2] * v[i2];
}

}  // namespace scatter

std::optional<double> triangle_ordinate_at(const ScatteredInfluenceSurface& surface, std::size_t t, double x,
                                           double y) {
  const auto l = scatter::barycentric_in(surface, t, x, y);
  if (!l) return std::nullopt;
  return scatter::triangle_value(surface, t, *l);
}

double triangle_longest_edge(std::span<const PlanePoint> points, const DelaunayTriangle& triangle) {
  double longest = 0.0;
  for (std::size_t k = 0; k < 3; ++k) {
    const PlanePoint a = points[triangle[k]];
    const PlanePoint b = points[triangle[(k + 1) % 3]];
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::sqrt(dy * dy + dx * dx);
    if (length > longest) longest = length;
  }
  return longest;
}

double scatter_ordinate_at(const ScatteredInfluenceSurface& surface, double x, double y) {
  const auto h = holder_at(surface, x, y);
  return h ? h->ordinate : 0.0;
}

std::optional<double> scatter_ordinate_within(const ScatteredInfluenceSurface& surface, double x, double y,
                                              double max_edge) {
  const auto h = holder_at(surface, x, y);
  if (!h) return std::nullopt;
  if (max_edge >= triangle_longest_edge(surface.points, surface.triangles[h->triangle])) return h->ordinate;
  return std::nullopt;
}

double scatter_idw(const ScatteredInfluenceSurface& surface, double x, double y, double power) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const std::size_t n = surface.points.size();
  if (n == 0) return 0.0;
  if (std::isnan(x) || std::isnan(y)) return nan;
  // From a point at infinity every node is as far: each weight tends to that of the others, and
  // the reading to their plain mean, for every finite power.
  if (std::isinf(x) || std::isinf(y)) {
    if (!std::isfinite(power)) return nan;
    double sum = 0.0;
    for (double v : surface.values) sum += v;
    return sum / static_cast<double>(n);
  }
  // Distances at a quarter of their size (exact: a power of two), so that none overflows
  // whatever the coordinates; the weights take only their ratios.
  std::vector<double> d(n);
  for (std::size_t k = 0; k < n; ++k) {
    d[k] = std::hypot(surface.points[k].x * 0.25 - x * 0.25, surface.points[k].y * 0.25 - y * 0.25);
    if (d[k] < 0.25e-12) return surface.values[k];
  }
  if (std::isnan(power)) return nan;
  // Each weight is (d_ref / d)^power with d_ref the nearest distance for a positive power and
  // the farthest for a negative one: every weight lies in [0, 1] and the reference's is 1, so
  // neither the weights nor their sum under- or overflow however far the point or high the
  // power, and an infinite power reads the nearest (farthest) ordinate, its limit.
  double ref = d[0];
  for (double dk : d) ref = power > 0.0 ? std::min(ref, dk) : std::max(ref, dk);
  double sum = 0.0;
  double weights = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double w = std::pow(ref / d[k], power);
    sum += w * surface.values[k];
    weights += w;
  }
  return sum / weights;
}

double scatter_median_edge(const ScatteredInfluenceSurface& surface) {
  if (surface.triangles.empty()) return 0.0;
  std::vector<double> edges;
  edges.reserve(surface.triangles.size());
  for (const DelaunayTriangle& t : surface.triangles) edges.push_back(triangle_longest_edge(surface.points, t));
  return scatter::upper_median(std::move(edges));
}

PlanBox scatter_bbox(const ScatteredInfluenceSurface& surface) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  PlanBox b{inf, -inf, inf, -inf};
  for (const PlanePoint& p : surface.points) {
    if (p.x < b.x_lo) b.x_lo = p.x;
    if (p.x > b.x_hi) b.x_hi = p.x;
    if (p.y < b.y_lo) b.y_lo = p.y;
    if (p.y > b.y_hi) b.y_hi = p.y;
  }
  return b;
}

Extreme scatter_raster_extreme(const ScatteredInfluenceSurface& surface, std::span<const WheelLoad> wheels,
                               const ScanRaster& steps) {
  if (wheels.empty() || surface.points.empty()) return {0.0, 0.0};
  const PatternRaster raster = pattern_raster(scatter_bbox(surface), wheels, steps);
  const auto ordinate = [&](double x, double y) { return scatter_ordinate_at(surface, x, y); };
  RunningExtremes e;
  for (std::size_t i = 0; i <= raster.ix; ++i) {
    const double rx = raster.ref_x(i);
    for (std::size_t j = 0; j <= raster.iy; ++j) e.add(wheels_effect(wheels, rx, raster.ref_y(j), ordinate));
  }
  return e.pair();
}

Extreme scatter_pattern_extreme(const ScatteredInfluenceSurface& surface, std::span<const WheelLoad> wheels,
                                const ScanRaster& steps) {
  return wider_extreme(scatter_breakpoint_extreme(surface, wheels), scatter_raster_extreme(surface, wheels, steps));
}

Extreme scatter_convoy_extreme(const ScatteredInfluenceSurface& surface, std::span<const WheelLoad> wheels,
                               const ScanRaster& steps, bool both_sens) {
  return convoy_extreme(wheels, both_sens, [&](std::span<const WheelLoad> w) {
    return scatter_pattern_extreme(surface, w, steps);
  });
}

}  // namespace ksn::analysis
