// The influence surface of one effect over deck nodes in any layout: one unit-load sweep for
// the ordinates, the Delaunay triangles of the nodes' plan positions for linear reading, and a
// uniform grid index that limits a point lookup to the triangles listed in one cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/delaunay.hpp"
#include "ksn/analysis/influence_line.hpp"
#include "ksn/analysis/moving_load.hpp"
#include "ksn/analysis/wheel_pattern.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// Most cells along one axis of a grid index: 2^20.
inline constexpr std::uint64_t kMaxGridCellsPerAxis = std::uint64_t{1} << 20;

/// A uniform grid of nx x ny cells over the triangles' boxes; the cell in row r (along Y) and
/// column c (along X) is k = r * nx + c and lists, ascending, every triangle registered in it.
/// Lookups outside the grid read the nearest edge or corner cell.
struct ScatterGridIndex {
  /// Cell k lists ids[cell_start[k] .. cell_start[k + 1]); nx * ny + 1 offsets.
  std::vector<std::size_t> cell_start;
  /// Triangle indices, cell after cell.
  std::vector<std::uint32_t> ids;
  /// Lower-left corner of the grid.
  double x0 = 0.0;
  double y0 = 0.0;
  /// Cell width (along X) and height (along Y), > 0.
  double cell_w = 1.0;
  double cell_h = 1.0;
  /// Cell columns and rows, each 1 .. kMaxGridCellsPerAxis.
  std::uint64_t nx = 1;
  std::uint64_t ny = 1;

  /// The triangle list of cell k (below nx * ny).
  std::span<const std::uint32_t> cell(std::size_t k) const {
    return std::span<const std::uint32_t>(ids).subspan(cell_start[k], cell_start[k + 1] - cell_start[k]);
  }
};

/// Ordinates at plan points, read linearly inside their Delaunay triangles. Immutable once built.
struct ScatteredInfluenceSurface {
  /// Plan positions in the order the nodes were given (repeats kept).
  std::vector<PlanePoint> points;
  /// Ordinate at each point.
  std::vector<double> values;
  /// Delaunay triangles of all points inserted in their order, counter-clockwise.
  std::vector<DelaunayTriangle> triangles;
  ScatterGridIndex grid;
};

/// @brief The surface of `effect` for a unit load in global direction `load_comp` at each of
/// `node_ids` (any order and layout). Every refusal of the sweep comes back unchanged.
std::expected<ScatteredInfluenceSurface, AnalysisError> scattered_influence_surface_build(
    const model::Model& model, const InfluenceEffect& effect, std::span<const std::int64_t> node_ids,
    std::uint64_t load_comp);

/// @brief Triangulates the points in their order and indexes the triangles. The cells start at
/// the median triangle box; their count is held to max(64, 4 T) and each axis to 2^20 cells.
/// More than 2^32 - 1 triangles is a broken invariant (std::logic_error).
ScatteredInfluenceSurface scatter_grid_index_build(std::vector<PlanePoint> points, std::vector<double> values);

/// The triangle list of the cell that holds (x, y), clamped into the grid (NaN reads row or
/// column 0).
std::span<const std::uint32_t> grid_index_cell(const ScatterGridIndex& grid, double x, double y);

/// @brief Every triangle listed in the cells that cover `box` (clamped into the grid), each
/// once, ascending, into `out` (cleared first): every triangle whose box meets `box` is among
/// them.
void grid_index_triangles_in(const ScatterGridIndex& grid, const PlanBox& box, std::vector<std::uint32_t>& out);

/// @brief The linear ordinate of triangle `t` at (x, y) when the point lies in it (barycentric
/// weights above -1e-9); nothing for a point outside or a degenerate triangle.
std::optional<double> triangle_ordinate_at(const ScatteredInfluenceSurface& surface, std::size_t t, double x,
                                           double y);

/// The longest of the triangle's three edges (NaN lengths skipped).
double triangle_longest_edge(std::span<const PlanePoint> points, const DelaunayTriangle& triangle);

/// The ordinate of the lowest-indexed triangle of the point's cell that holds it; 0 elsewhere.
double scatter_ordinate_at(const ScatteredInfluenceSurface& surface, double x, double y);

/// @brief The ordinate of the first triangle of the point's cell that holds it when its longest
/// edge is at most `max_edge`; nothing when that edge is longer (a gap bridged by the hull) or
/// no triangle holds the point.
std::optional<double> scatter_ordinate_within(const ScatteredInfluenceSurface& surface, double x, double y,
                                              double max_edge);

/// @brief Inverse-distance-weighted ordinate over all points, weights 1 / d^power taken as
/// ratios to the nearest distance (the farthest for a negative power), so that no far point or
/// high power underflows them: a point within 1e-12 m gives its own ordinate; an infinite power
/// the mean of the nearest (farthest) ordinates; a point at infinity the plain mean of all
/// ordinates for a finite power, and NaN for an infinite one (no limit); NaN for a NaN point or
/// power; 0 without points.
double scatter_idw(const ScatteredInfluenceSurface& surface, double x, double y, double power);

/// Upper median of the triangles' longest edges (IEEE total order); 0 without triangles.
double scatter_median_edge(const ScatteredInfluenceSurface& surface);

/// (smallest X, largest X, smallest Y, largest Y) of the points, NaN skipped; (inf, -inf, inf,
/// -inf) without points.
PlanBox scatter_bbox(const ScatteredInfluenceSurface& surface);

/// @brief (max, min) of the pattern's effect over every reference position of the box that
/// carries it across the points' box (`pattern_reach`), exact for the surface, which is linear
/// in each triangle: the effect is linear between the positions that put a wheel on a node or
/// two wheels on triangle edges, so its extremes lie on those positions (and the box's corners).
/// Where a wheel stands on the hull the effect jumps (0 outside); there the limits along every
/// direction that changes which wheels leave, and that keeps the reference in the box, count
/// too. (0, 0) for no wheel or no point. Positions run on the worker pool in chunks of
/// `kDeckPlacementChunk`; the result does not depend on the thread count.
Extreme scatter_breakpoint_extreme(const ScatteredInfluenceSurface& surface, std::span<const WheelLoad> wheels);

/// @brief (max, min) of the pattern's effect over the raster across the points' box alone, run
/// on the calling thread; (0, 0) for no wheel or no point. For tests and benchmarks: it can miss
/// the extremes.
Extreme scatter_raster_extreme(const ScatteredInfluenceSurface& surface, std::span<const WheelLoad> wheels,
                               const ScanRaster& steps);

/// @brief The wider of `scatter_breakpoint_extreme` and the raster positions of `steps`, which
/// add positions without changing the exact extremes (beyond rounding); (0, 0) for no wheel or
/// no point.
Extreme scatter_pattern_extreme(const ScatteredInfluenceSurface& surface, std::span<const WheelLoad> wheels,
                                const ScanRaster& steps);

/// @brief `scatter_pattern_extreme`, widened by the pattern with every dx negated when
/// `both_sens` is set.
Extreme scatter_convoy_extreme(const ScatteredInfluenceSurface& surface, std::span<const WheelLoad> wheels,
                               const ScanRaster& steps, bool both_sens);

}  // namespace ksn::analysis
