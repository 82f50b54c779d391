// The influence surface of one effect over a grid of deck nodes, orthogonal or skewed: one
// unit-load sweep over every grid node, bilinear reading inside the grid's cells, and the worst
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

/// Ordinates on a grid of nx columns (positions along X) and ny rows (lines along X at their
/// own Y), the columns in ascending X and the rows in ascending Y. The columns are parallel
/// straight lines: column c runs through (x[c] + skew (Y - y[0]), Y), upright on an orthogonal
/// grid and leaning on a skewed one, so each cell is a parallelogram, read bilinearly along its
/// sides. Every coordinate below that reads "along the rows" is u = X - skew (Y - y[0]).
struct InfluenceSurface {
  /// Global X where each column crosses the first row (length nx).
  std::vector<double> x;
  /// Global Y of each row (length ny).
  std::vector<double> y;
  /// Ordinate of the node in row r, column c at r * nx + c.
  std::vector<double> values;
  /// dX/dY along every column: tan of the skew angle, 0 on an orthogonal grid.
  double skew = 0.0;
};

/// @brief The surface of `effect` for a unit load in global direction `load_comp` on every
/// node of `node_grid` (rows of node ids, all of one length). The columns are sorted by the X
/// of the first listed row's nodes and the rows by the Y of the first listed column's nodes,
/// ascending (equal coordinates keep their listing order), so the listing order does not change
/// the surface. The skew is read along the first column, from the first row to the last.
///
/// Refuses, as an unsupported assembly feature, a grid without rows or with an empty first
/// row ("influence_surface: empty node grid") and rows of different lengths
/// ("influence_surface: node grid must be rectangular"); then every refusal of the sweep,
/// unchanged (a node id the model does not hold among them); then a grid whose several columns
/// all lie at one X or rows at one Y (a deck drawn along Y with its rows along Y), naming the
/// coordinate, and a node off the grid that its rows and its skew set out (farther than 1e-6 of
/// the grid's plan extent: a row whose nodes do not share one Y, a column that bends or leans
/// unlike the first), naming the first in listing order; the text points to the scattered
/// surface, which reads any layout.
std::expected<InfluenceSurface, AnalysisError> influence_surface(const model::Model& model,
                                                                 const InfluenceEffect& effect,
                                                                 std::span<const std::vector<std::int64_t>> node_grid,
                                                                 std::uint64_t load_comp);

/// @brief Bilinear ordinate at the plan point (x, y); 0 outside the grid, whose end lines are
/// inside (u in [x_0, x_{nx-1}], y in [y_0, y_{ny-1}]). A query on an inner grid line reads the
/// cell on its lower side at its far edge.
double surface_ordinate_at(const InfluenceSurface& surface, double x, double y);

/// @brief (max, min) of the pattern's effect over every reference position that carries it
/// across the grid (`pattern_reach` of the box from (x_0, y_0) to (x_{nx-1}, y_{ny-1}), along
/// the rows), exact for the bilinear surface: between the positions that put some wheel on a
/// grid line, a column or a row, the effect is bilinear, so its extremes lie on those positions.
/// Where a wheel stands on the surface's first or last line (or a line given twice) the effect
/// jumps; there the limits from each side inside the box count too, so a wheel just off the
/// surface reads 0. (0, 0) for no wheel or an empty surface. Positions run on the worker pool in chunks of
/// `kDeckPlacementChunk`; the result does not depend on the thread count.
Extreme surface_breakpoint_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels);

/// @brief (max, min) of the pattern's effect over the raster of `steps` alone, from the corner
/// (x_0, y_0) to (x_{nx-1}, y_{ny-1}), along the rows. For tests and benchmarks: it can miss the
/// extremes.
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
