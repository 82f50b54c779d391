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

/// Ordinates on a grid of nx columns (longitudinal positions) and ny rows (transverse lines),
/// the columns in ascending X and the rows in ascending Y.
struct InfluenceSurface {
  /// Global X of the row-0 node of each column (length nx).
  std::vector<double> x;
  /// Global Y of the column-0 node of each row (length ny).
  std::vector<double> y;
  /// Ordinate of the node in row r, column c at r * nx + c.
  std::vector<double> values;
};

/// @brief The surface of `effect` for a unit load in global direction `load_comp` on every
/// node of `node_grid` (rows of node ids, all of one length). The columns take the X of the
/// first row's nodes and the rows the Y of the first column's nodes, each sorted ascending
/// (equal coordinates keep their listing order), so the listing order does not change the surface.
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

/// @brief (max, min) of the pattern's effect over every reference position of the box that
/// carries it from the corner (x_0, y_0) to (x_{nx-1}, y_{ny-1}) (`pattern_reach`), exact for
/// the bilinear surface: between the positions that put some wheel on a grid line, in X and in
/// Y, the effect is bilinear, so its extremes lie on those positions. Where a wheel stands on
/// the surface's first or last line (or a line given twice) the effect jumps; there the limits
/// from each side inside the box count too, so a wheel just off the surface reads 0. (0, 0) for
/// no wheel or an empty surface. Positions run on the worker pool in chunks of
/// `kDeckPlacementChunk`; the result does not depend on the thread count.
Extreme surface_breakpoint_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels);

/// @brief (max, min) of the pattern's effect over the raster of `steps` alone, from the corner
/// (x_0, y_0) to (x_{nx-1}, y_{ny-1}). For tests and benchmarks: it can miss the extremes.
Extreme surface_raster_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels,
                               const ScanRaster& steps);

/// @brief The wider of `surface_breakpoint_extreme` and the raster positions of `steps`, which
/// add positions without changing the exact extremes (beyond rounding); (0, 0) for no wheel or
/// an empty surface.
Extreme surface_pattern_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels,
                                const ScanRaster& steps);

/// @brief `surface_pattern_extreme`, widened by the pattern with every dx negated when
/// `both_sens` is set.
Extreme surface_convoy_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels,
                               const ScanRaster& steps, bool both_sens);

}  // namespace ksn::analysis
