// Voronoi fibre meshes of a cross-section polygon: one cell per germ, with the facets shared
// by cells and the facets lying on polygon edges; germ grids and the piecewise meshing of
// non-convex polygons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ksn::fiber {

/// A point (y, z) of the bar's local section frame (m).
struct MeshPoint {
  double y = 0.0;
  double z = 0.0;
  bool operator==(const MeshPoint&) const = default;
};

/// A Voronoi edge shared by cells `i` < `j`: its length and the distance between the two germs.
struct InternalFacet {
  std::size_t i = 0;
  std::size_t j = 0;
  double length = 0.0;
  double distance = 0.0;
  bool operator==(const InternalFacet&) const = default;
};

/// The part of polygon edge `edge` bounding cell `cell`: its length and the signed distance
/// from the cell's germ to the edge's line (positive on the inner side).
struct BoundaryFacet {
  std::size_t cell = 0;
  std::size_t edge = 0;
  double length = 0.0;
  double distance = 0.0;
  bool operator==(const BoundaryFacet&) const = default;
};

/// One neighbour of a cell and the total length of the cell's edges on their bisector.
using CellFacet = std::pair<std::size_t, double>;

/// A section cut into one cell per germ. Cells are fibres: `germs`, `areas`, `on_boundary` and
/// `cell_facets` hold one entry per cell, in cell order.
struct FiberMesh {
  /// The section polygon as given (counter-clockwise); edge k runs from vertex k to vertex k + 1.
  std::vector<MeshPoint> polygon;
  std::vector<MeshPoint> germs;
  /// Cell areas (m^2); a cell clipped away has area 0.
  std::vector<double> areas;
  /// Ascending by (i, j).
  std::vector<InternalFacet> facets;
  /// Grouped by cell in ascending cell order.
  std::vector<BoundaryFacet> boundary_facets;
  /// 1 where the cell owns at least one boundary facet.
  std::vector<std::uint8_t> on_boundary;
  /// Per cell, its neighbours in ascending index order with the lengths seen from this cell
  /// (not culled).
  std::vector<std::vector<CellFacet>> cell_facets;
  /// The length below which facets were dropped: max(min_facet, 1e-12·L).
  double facet_cutoff = 0.0;

  bool operator==(const FiberMesh&) const = default;
};

/// Why a mesh could not be built (variants in this order).
struct MeshError {
  struct NoGerm {
    bool operator==(const NoGerm&) const = default;
  };
  struct NonFinite {
    bool operator==(const NonFinite&) const = default;
  };
  struct DegeneratePolygon {
    bool operator==(const DegeneratePolygon&) const = default;
  };
  struct ClockwisePolygon {
    bool operator==(const ClockwisePolygon&) const = default;
  };
  struct NonConvexPolygon {
    bool operator==(const NonConvexPolygon&) const = default;
  };
  struct GermOutside {
    std::size_t germ = 0;
    bool operator==(const GermOutside&) const = default;
  };
  struct CoincidentGerms {
    std::size_t lower = 0;
    std::size_t higher = 0;
    bool operator==(const CoincidentGerms&) const = default;
  };
  struct TilingInvariant {
    bool operator==(const TilingInvariant&) const = default;
  };
  /// A germ grid of more candidate points than a mesh can sensibly hold (columns, rows as the
  /// rounded-up box sides over the spacing, which may exceed any integer).
  struct GridTooLarge {
    double columns = 0.0;
    double rows = 0.0;
    double spacing = 0.0;
    bool operator==(const GridTooLarge&) const = default;
  };

  using Variant = std::variant<NoGerm, NonFinite, DegeneratePolygon, ClockwisePolygon, NonConvexPolygon, GermOutside,
                               CoincidentGerms, TilingInvariant, GridTooLarge>;
  Variant value;

  /// The text the user sees.
  std::string message() const;

  bool operator==(const MeshError&) const = default;
};

/// The most candidate points a germ grid may have.
inline constexpr double kMaxGridCandidates = 1e7;

/// Cuts a convex counter-clockwise polygon into the Voronoi cells of `germs` (kept in the
/// caller's order). Facets shorter than max(min_facet, 1e-12·L) are dropped, L the diagonal of
/// the polygon's bounding box.
std::expected<FiberMesh, MeshError> voronoi_fiber_mesh(std::span<const MeshPoint> polygon,
                                                       std::span<const MeshPoint> germs, double min_facet);

/// Cell-centred grid points at about `spacing` over the polygon's bounding box that lie strictly
/// inside every edge, by rows of increasing z, each row by increasing y. An unusable box gives
/// no point; more than `kMaxGridCandidates` candidates give `GridTooLarge`.
/// @param spacing finite and > 0 (a broken precondition otherwise: std::logic_error)
std::expected<std::vector<MeshPoint>, MeshError> germ_grid(std::span<const MeshPoint> polygon, double spacing);

/// Meshes a simple counter-clockwise polygon, convex or not, at germ spacing `spacing`: a convex
/// polygon in one piece, any other cut into triangles by ear clipping, each meshed alone; seams
/// between pieces carry no facet.
std::expected<FiberMesh, MeshError> mesh_simple_polygon(std::span<const MeshPoint> polygon, double spacing,
                                                        double min_facet);

}  // namespace ksn::fiber
