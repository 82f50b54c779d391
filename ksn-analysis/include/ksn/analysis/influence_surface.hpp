// The influence surface of one effect over a rectangular grid of deck nodes: one unit-load
// sweep over every grid node, bilinear reading between the grid lines, and the worst
// position of a wheel pattern scanned over the deck.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/influence_line.hpp"
#include "ksn/analysis/moving_load.hpp"
#include "ksn/analysis/wheel_pattern.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// Ordinates on a grid of nx columns (longitudinal positions) and ny rows (transverse lines).
/// `x` and `y` are stored as read from the first row and the first column, neither sorted
/// nor tested; the lookup reads them as ascending lists.
struct InfluenceSurface {
  /// Global X of the row-0 node of each column (length nx).
  std::vector<double> x;
  /// Global Y of the column-0 node of each row (length ny).
  std::vector<double> y;
  /// Ordinate of the node in row r, column c at r * nx + c.
  std::vector<double> values;
};

/// Positions per task of a parallel surface scan.
inline constexpr std::size_t kDeckPlacementChunk = 256;

/// @brief The surface of `effect` for a unit load in global direction `load_comp` on every
/// node of `node_grid` (rows of node ids, all of one length).
///
/// Refuses, as an unsupported assembly feature, a grid without rows or with an empty first
/// row ("influence_surface: empty node grid") and rows of different lengths
/// ("influence_surface: node grid must be rectangular"); then every refusal of the sweep,
/// unchanged (a node id the model does not hold among them).
std::expected<InfluenceSurface, AnalysisError> influence_surface(const model::Model& model,
                                                                 const InfluenceEffect& effect,
                                                                 std::span<const std::vector<std::int64_t>> node_grid,
                                                                 std::uint64_t load_comp);

/// @brief Bilinear ordinate at (x, y); 0 outside [x_0, x_{nx-1}] x [y_0, y_{ny-1}] (the end
/// lines are inside). A query on an inner grid line reads the interval to its left at t = 1.
double surface_ordinate_at(const InfluenceSurface& surface, double x, double y);

/// @brief (max, min) of the pattern's effect over the raster from the corner (x_0, y_0) to
/// (x_{nx-1}, y_{ny-1}); (0, 0) for no wheel or an empty surface. Positions run on the worker
/// pool in chunks of `kDeckPlacementChunk`; the result does not depend on the thread count.
Extreme surface_pattern_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels,
                                const ScanRaster& steps);

/// @brief `surface_pattern_extreme`, widened by the pattern with every dx negated when
/// `both_sens` is set.
Extreme surface_convoy_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels,
                               const ScanRaster& steps, bool both_sens);

}  // namespace ksn::analysis
