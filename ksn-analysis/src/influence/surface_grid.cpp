// The plan layout of an influence surface's node grid: columns and rows sorted in X and Y, the
// one skew of a grid whose columns lean, and the refusal of a grid that is not that layout, read
// here before any ordinate could be placed at another point's position.
#include "surface_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ksn/text/format.hpp"

namespace ksn::analysis::surface_detail {
namespace {

/// The positions of `keys` in ascending order of their values, equal values in listing order.
std::vector<std::size_t> ascending_order(const std::vector<double>& keys) {
  std::vector<std::size_t> order(keys.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return order;
}

constexpr const char* kLayout =
    "the nodes of a row share one Y and each column runs straight, parallel to the others (upright or at the "
    "grid's one skew); a deck drawn along Y lists its rows along X, and any other layout is read by "
    "scattered_influence_surface";

}  // namespace

std::expected<GridPlan, std::string> grid_plan(std::span<const std::vector<std::int64_t>> node_grid,
                                               const std::unordered_map<std::int64_t, const model::Vec3*>& position) {
  const std::size_t ny = node_grid.size();
  const std::size_t nx = node_grid.front().size();
  const auto at = [&](std::size_t r, std::size_t c) -> const model::Vec3& { return *position.at(node_grid[r][c]); };

  std::vector<double> column_x(nx);
  for (std::size_t c = 0; c < nx; ++c) column_x[c] = at(0, c).x;
  std::vector<double> row_y(ny);
  for (std::size_t r = 0; r < ny; ++r) row_y[r] = at(r, 0).y;
  GridPlan plan;
  plan.columns = ascending_order(column_x);
  plan.rows = ascending_order(row_y);

  // Rounding in the nodes' coordinates is far below this; a node a grid spacing off is far above.
  constexpr double inf = std::numeric_limits<double>::infinity();
  double x_lo = inf;
  double x_hi = -inf;
  double y_lo = inf;
  double y_hi = -inf;
  for (std::size_t r = 0; r < ny; ++r) {
    for (std::size_t c = 0; c < nx; ++c) {
      const model::Vec3& p = at(r, c);
      x_lo = std::min(x_lo, p.x);
      x_hi = std::max(x_hi, p.x);
      y_lo = std::min(y_lo, p.y);
      y_hi = std::max(y_hi, p.y);
    }
  }
  const double tolerance = 1e-6 * std::max(x_hi - x_lo, y_hi - y_lo);

  const std::size_t first = plan.rows.front();
  for (const std::size_t c : plan.columns) plan.x.push_back(at(first, c).x);
  for (const std::size_t r : plan.rows) plan.y.push_back(row_y[r]);
  if (nx > 1 && plan.x.back() - plan.x.front() <= tolerance) {
    return std::unexpected(text::format(
        "influence_surface: the {} columns of the node grid all lie at x = {}, so the surface has no length along "
        "X: its columns are positions along X, its rows lines along X; {}",
        nx, plan.x.front(), kLayout));
  }
  if (ny > 1 && plan.y.back() - plan.y.front() <= tolerance) {
    return std::unexpected(text::format(
        "influence_surface: the {} rows of the node grid all lie at y = {}, so the surface has no width along Y: "
        "its rows are lines along X at their own Y; {}",
        ny, plan.y.front(), kLayout));
  }

  // The skew is read along the first column from the first row to the last, the longest base.
  const std::size_t last = plan.rows.back();
  const std::size_t c0 = plan.columns.front();
  const double run = at(last, c0).x - at(first, c0).x;
  if (ny > 1 && std::abs(run) > tolerance) plan.skew = run / (row_y[last] - row_y[first]);

  for (std::size_t r = 0; r < ny; ++r) {
    for (std::size_t c = 0; c < nx; ++c) {
      const model::Vec3& p = at(r, c);
      const double ex = at(first, c).x + plan.skew * (row_y[r] - row_y[first]);
      const double ey = row_y[r];
      if (std::abs(p.x - ex) <= tolerance && std::abs(p.y - ey) <= tolerance) continue;
      return std::unexpected(text::format(
          "influence_surface: node {} (row {}, column {}) at ({}, {}) lies off the grid, which sets it at ({}, {}): "
          "{}",
          node_grid[r][c], r, c, p.x, p.y, ex, ey, kLayout));
    }
  }
  return plan;
}

}  // namespace ksn::analysis::surface_detail
