// The rectangular influence surface: the grid flattened row by row into one unit sweep,
// bilinear lookups, and wheel-pattern scans folded per chunk of positions in position order.
#include "ksn/analysis/influence_surface.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {
namespace {

AnalysisError unsupported(const char* text) {
  return AnalysisError(assembly::AssemblyError{assembly::AssemblyError::Unsupported{text}});
}

/// Interval index i and fraction t of `v` on the ascending `lines` (at least two): i is one
/// less than the count of lines strictly below v (at least 0), so an inner line is read at
/// t = 1 of the interval to its left. A zero-length interval gives t = 0.
std::pair<std::size_t, double> interval_of(const std::vector<double>& lines, double v) {
  // Binary search written out: on lines that are not ascending it still ends inside the list.
  std::size_t lo = 0;
  std::size_t hi = lines.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (lines[mid] < v) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const std::size_t i = std::max<std::size_t>(lo, 1) - 1;
  const double width = lines[i + 1] - lines[i];
  if (std::abs(width) < 2.220446049250313e-16) return {i, 0.0};
  return {i, (v - lines[i]) / width};
}

}  // namespace

std::expected<InfluenceSurface, AnalysisError> influence_surface(const model::Model& model,
                                                                 const InfluenceEffect& effect,
                                                                 std::span<const std::vector<std::int64_t>> node_grid,
                                                                 std::uint64_t load_comp) {
  if (node_grid.empty() || node_grid.front().empty()) return std::unexpected(unsupported("influence_surface: empty node grid"));
  const std::size_t nx = node_grid.front().size();
  for (const auto& row : node_grid) {
    if (row.size() != nx) return std::unexpected(unsupported("influence_surface: node grid must be rectangular"));
  }
  std::vector<std::int64_t> flat;
  flat.reserve(nx * node_grid.size());
  for (const auto& row : node_grid) flat.insert(flat.end(), row.begin(), row.end());
  auto line = influence_line(model, effect, flat, load_comp);
  if (!line) return std::unexpected(std::move(line.error()));

  // One ordinate per node id: a repeated id reads the same value at every occurrence.
  std::unordered_map<std::int64_t, double> ordinate;
  for (std::size_t k = 0; k < line->load_nodes.size(); ++k) ordinate[line->load_nodes[k]] = line->values[k];
  std::unordered_map<std::int64_t, const model::Vec3*> position;
  for (const model::Node& n : model.nodes) position.emplace(n.id, &n.pos);

  InfluenceSurface s;
  s.x.reserve(nx);
  for (const std::int64_t id : node_grid.front()) s.x.push_back(position.at(id)->x);
  s.y.reserve(node_grid.size());
  for (const auto& row : node_grid) s.y.push_back(position.at(row.front())->y);
  s.values.reserve(flat.size());
  for (const std::int64_t id : flat) s.values.push_back(ordinate.at(id));
  return s;
}

double surface_ordinate_at(const InfluenceSurface& surface, double x, double y) {
  const std::vector<double>& xs = surface.x;
  const std::vector<double>& ys = surface.y;
  if (xs.empty() || ys.empty()) return 0.0;
  if (x < xs.front() || x > xs.back() || y < ys.front() || y > ys.back()) return 0.0;
  const std::size_t nx = xs.size();
  const std::size_t ny = ys.size();
  const auto [i, tx] = nx == 1 ? std::pair<std::size_t, double>{0, 0.0} : interval_of(xs, x);
  const auto [j, ty] = ny == 1 ? std::pair<std::size_t, double>{0, 0.0} : interval_of(ys, y);
  const std::size_t i1 = std::min(i + 1, nx - 1);
  const std::size_t j1 = std::min(j + 1, ny - 1);
  const auto v = [&](std::size_t c, std::size_t r) { return surface.values[r * nx + c]; };
  return ty * ((1.0 - tx) * v(i, j1) + tx * v(i1, j1)) + (1.0 - ty) * ((1.0 - tx) * v(i, j) + tx * v(i1, j));
}

Extreme surface_pattern_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels,
                                const ScanRaster& steps) {
  if (wheels.empty() || surface.x.empty() || surface.y.empty()) return {0.0, 0.0};
  const PlanBox box{surface.x.front(), surface.x.back(), surface.y.front(), surface.y.back()};
  const PatternRaster raster = pattern_raster(box, wheels, steps);
  const auto ordinate = [&](double x, double y) { return surface_ordinate_at(surface, x, y); };
  const std::size_t n = raster.positions();
  const std::size_t per_row = raster.iy + 1;
  const std::size_t chunks = (n + kDeckPlacementChunk - 1) / kDeckPlacementChunk;
  const auto partial = pool::par_map(chunks, 1, [&](std::size_t c) {
    RunningExtremes e;
    const std::size_t end = std::min(n, (c + 1) * kDeckPlacementChunk);
    for (std::size_t p = c * kDeckPlacementChunk; p < end; ++p) {
      e.add(wheels_effect(wheels, raster.ref_x(p / per_row), raster.ref_y(p % per_row), ordinate));
    }
    return e;
  });
  RunningExtremes total;
  for (const RunningExtremes& e : partial) total.merge(e);
  return total.pair();
}

Extreme surface_convoy_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels,
                               const ScanRaster& steps, bool both_sens) {
  return convoy_extreme(wheels, both_sens, [&](std::span<const WheelLoad> w) {
    return surface_pattern_extreme(surface, w, steps);
  });
}

}  // namespace ksn::analysis
