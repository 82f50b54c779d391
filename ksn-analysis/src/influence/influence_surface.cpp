// The rectangular influence surface: the grid flattened row by row into one unit sweep and read
// back in ascending X and Y, bilinear lookups, and the raster of wheel-pattern positions folded
// per chunk in position order.
#include "ksn/analysis/influence_surface.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "surface_reading.hpp"

namespace ksn::analysis {
namespace {

AnalysisError unsupported(const char* text) {
  return AnalysisError(assembly::AssemblyError{assembly::AssemblyError::Unsupported{text}});
}

/// The positions of `keys` in ascending order of their values, equal values in listing order.
std::vector<std::size_t> ascending_order(const std::vector<double>& keys) {
  std::vector<std::size_t> order(keys.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return order;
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
  auto values = unit_sweep_ordinates(model, effect, flat, load_comp);
  if (!values) return std::unexpected(std::move(values.error()));

  // One ordinate per node id: a repeated id reads the same value at every occurrence.
  std::unordered_map<std::int64_t, double> ordinate;
  for (std::size_t k = 0; k < flat.size(); ++k) ordinate[flat[k]] = (*values)[k];
  std::unordered_map<std::int64_t, const model::Vec3*> position;
  for (const model::Node& n : model.nodes) position.emplace(n.id, &n.pos);

  // Columns and rows are read in ascending X and Y, whatever order the grid lists them in.
  std::vector<double> column_x;
  column_x.reserve(nx);
  for (const std::int64_t id : node_grid.front()) column_x.push_back(position.at(id)->x);
  std::vector<double> row_y;
  row_y.reserve(node_grid.size());
  for (const auto& row : node_grid) row_y.push_back(position.at(row.front())->y);
  const std::vector<std::size_t> columns = ascending_order(column_x);
  const std::vector<std::size_t> rows = ascending_order(row_y);

  InfluenceSurface s;
  s.x.reserve(nx);
  for (const std::size_t c : columns) s.x.push_back(column_x[c]);
  s.y.reserve(rows.size());
  for (const std::size_t r : rows) s.y.push_back(row_y[r]);
  s.values.reserve(flat.size());
  for (const std::size_t r : rows) {
    for (const std::size_t c : columns) s.values.push_back(ordinate.at(node_grid[r][c]));
  }
  return s;
}

double surface_ordinate_at(const InfluenceSurface& surface, double x, double y) {
  if (surface.x.empty() || surface.y.empty()) return 0.0;
  using surface_detail::Side;
  return surface_detail::blend(surface, surface_detail::axis_read(surface.x, x, Side::At),
                               surface_detail::axis_read(surface.y, y, Side::At));
}

Extreme surface_raster_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels,
                               const ScanRaster& steps) {
  if (wheels.empty() || surface.x.empty() || surface.y.empty()) return {0.0, 0.0};
  const PlanBox box{surface.x.front(), surface.x.back(), surface.y.front(), surface.y.back()};
  const PatternRaster raster = pattern_raster(box, wheels, steps);
  const auto ordinate = [&](double x, double y) { return surface_ordinate_at(surface, x, y); };
  const std::size_t per_row = raster.iy + 1;
  return fold_positions(raster.positions(), [&](std::size_t p, RunningExtremes& e) {
    e.add(wheels_effect(wheels, raster.ref_x(p / per_row), raster.ref_y(p % per_row), ordinate));
  });
}

Extreme surface_pattern_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels,
                                const ScanRaster& steps) {
  return wider_extreme(surface_breakpoint_extreme(surface, wheels), surface_raster_extreme(surface, wheels, steps));
}

Extreme surface_convoy_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels,
                               const ScanRaster& steps, bool both_sens) {
  return convoy_extreme(wheels, both_sens, [&](std::span<const WheelLoad> w) {
    return surface_pattern_extreme(surface, w, steps);
  });
}

}  // namespace ksn::analysis
