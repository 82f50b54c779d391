// The plan layout of the node grid of an influence surface: the order of its columns and rows,
// and the skew of its columns, with a refusal for a grid that is not such a layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ksn/model/records.hpp"

namespace ksn::analysis::surface_detail {

/// Where the grid's nodes lie: rows along X at their own Y, columns straight and parallel.
struct GridPlan {
  /// Listed column and row indices in ascending X and Y (equal ones in listing order).
  std::vector<std::size_t> columns;
  std::vector<std::size_t> rows;
  /// X where each sorted column crosses the first sorted row, and Y of each sorted row.
  std::vector<double> x;
  std::vector<double> y;
  /// dX/dY along every column (0 on an orthogonal grid).
  double skew = 0.0;
};

/// @brief The plan of `node_grid` (rectangular, not empty, every id in `position`). Refused,
/// with the user's text, when a node lies off the grid its first column and its rows set out
/// (farther than 1e-6 of the grid's plan extent), or when its several columns (rows) all lie
/// at one X (Y).
std::expected<GridPlan, std::string> grid_plan(std::span<const std::vector<std::int64_t>> node_grid,
                                               const std::unordered_map<std::int64_t, const model::Vec3*>& position);

}  // namespace ksn::analysis::surface_detail
