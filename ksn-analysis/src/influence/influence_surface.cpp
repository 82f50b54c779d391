// The influence surface of a node grid: the grid flattened row by row into one unit sweep and
// read back in ascending X and Y, bilinear lookups along its (possibly skewed) columns, and the
// raster of wheel-pattern positions folded per chunk in position order.
#include "ksn/analysis/influence_surface.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "surface_grid.hpp"
#include "surface_reading.hpp"

namespace ksn::analysis {
namespace {

AnalysisError unsupported(std::string text) {
  return AnalysisError(assembly::AssemblyError{assembly::AssemblyError::Unsupported{std::move(text)}});
}

/// The ordinate of the grid itself at (u, y), u measured along the first row: bilinear in the cell.
double grid_ordinate(const InfluenceSurface& surface, double u, double y) {
  using surface_detail::Side;
  return surface_detail::blend(surface, surface_detail::axis_read(surface.x, u, Side::At),
                               surface_detail::axis_read(surface.y, y, Side::At));
}

}  // namespace

namespace surface_detail {

std::vector<WheelLoad> along_columns(const InfluenceSurface& surface, std::span<const WheelLoad> wheels) {
  std::vector<WheelLoad> out(wheels.begin(), wheels.end());
  if (surface.skew == 0.0) return out;
  for (WheelLoad& w : out) w.dx = w.dx - surface.skew * w.dy;
  return out;
}

}  // namespace surface_detail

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
  auto plan = surface_detail::grid_plan(node_grid, position);
  if (!plan) return std::unexpected(unsupported(std::move(plan.error())));
  InfluenceSurface s;
  s.x = std::move(plan->x);
  s.y = std::move(plan->y);
  s.skew = plan->skew;
  s.values.reserve(flat.size());
  for (const std::size_t r : plan->rows) {
    for (const std::size_t c : plan->columns) s.values.push_back(ordinate.at(node_grid[r][c]));
  }
  return s;
}

double surface_ordinate_at(const InfluenceSurface& surface, double x, double y) {
  if (surface.x.empty() || surface.y.empty()) return 0.0;
  if (surface.skew == 0.0) return grid_ordinate(surface, x, y);
  return grid_ordinate(surface, x - surface.skew * (y - surface.y.front()), y);
}

Extreme surface_raster_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels,
                               const ScanRaster& steps) {
  if (wheels.empty() || surface.x.empty() || surface.y.empty()) return {0.0, 0.0};
  const std::vector<WheelLoad> along = surface_detail::along_columns(surface, wheels);
  const PlanBox box{surface.x.front(), surface.x.back(), surface.y.front(), surface.y.back()};
  const PatternRaster raster = pattern_raster(box, along, steps);
  const auto ordinate = [&](double u, double y) { return grid_ordinate(surface, u, y); };
  const std::size_t per_row = raster.iy + 1;
  return fold_positions(raster.positions(), [&](std::size_t p, RunningExtremes& e) {
    e.add(wheels_effect(along, raster.ref_x(p / per_row), raster.ref_y(p % per_row), ordinate));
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
