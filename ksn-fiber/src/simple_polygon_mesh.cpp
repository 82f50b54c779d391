// Fibre meshes of simple polygons at a germ spacing: convex polygons in one piece, others cut
// into triangles by ear clipping and meshed triangle by triangle.
#include <array>
#include <cmath>

#include "ksn/fiber/mesh.hpp"
#include "mesh_geometry.hpp"

namespace ksn::fiber {

namespace {

using detail::turn;
using Triangle = std::array<std::size_t, 3>;

// Needs a, b, c counter-clockwise. Points on an edge or equal to a corner count as inside, so an
// outline that touches a candidate ear blocks it.
bool in_closed_triangle(MeshPoint a, MeshPoint b, MeshPoint c, MeshPoint w) {
  return turn(a, b, w) >= 0.0 && turn(b, c, w) >= 0.0 && turn(c, a, w) >= 0.0;
}

// Returns index triples into a counter-clockwise polygon of at least 3 vertices. Each cut removes
// one vertex and the fan also gives two triangles fewer than its vertices, so n vertices yield n -
// 2 triangles: 6 yield 4.
std::vector<Triangle> ear_clip(std::span<const MeshPoint> polygon) {
  std::vector<Triangle> triangles;
  std::vector<std::size_t> rest(polygon.size());
  for (std::size_t i = 0; i < rest.size(); ++i) rest[i] = i;
  while (rest.size() >= 4) {
    const std::size_t m = rest.size();
    bool cut = false;
    for (std::size_t j = 0; j < m && !cut; ++j) {
      // Adding m before subtracting 1 keeps the unsigned index from wrapping below zero at j = 0.
      const std::size_t prev = rest[(j + m - 1) % m];
      const std::size_t cur = rest[j];
      const std::size_t next = rest[(j + 1) % m];
      // Only a strictly left-turning corner can be an ear; this also gives in_closed_triangle the
      // orientation it needs.
      if (!(turn(polygon[prev], polygon[cur], polygon[next]) > 0.0)) continue;
      bool blocked = false;
      for (const std::size_t w : rest) {
        if (w == prev || w == cur || w == next) continue;
        if (in_closed_triangle(polygon[prev], polygon[cur], polygon[next], polygon[w])) {
          blocked = true;
          break;
        }
      }
      if (blocked) continue;
      triangles.push_back({prev, cur, next});
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(j));
      cut = true;
    }
    // Without this exit the loop would repeat for ever on an unchanged `rest`. Fan triangles may
    // come out clockwise, which the caller corrects.
    if (!cut) {
      // No ear left (a self-touching outline): fan what remains from its first vertex.
      for (std::size_t s = 1; s + 1 < rest.size(); ++s) triangles.push_back({rest[0], rest[s], rest[s + 1]});
      return triangles;
    }
  }
  triangles.push_back({rest[0], rest[1], rest[2]});
  return triangles;
}

// Appends one triangle's mesh to the gathered one, its boundary facets moved onto the polygon
// edges they lie on and those on seams dropped.
void append_piece(FiberMesh& out, const FiberMesh& piece, const Triangle& corners, std::size_t n) {
  // Taken before the germs are appended, since the piece numbers its own from 0: with 5 germs
  // gathered, its facet (0, 2) becomes (5, 7).
  const std::size_t offset = out.germs.size();
  out.germs.insert(out.germs.end(), piece.germs.begin(), piece.germs.end());
  out.areas.insert(out.areas.end(), piece.areas.begin(), piece.areas.end());
  for (const InternalFacet& f : piece.facets) out.facets.push_back({f.i + offset, f.j + offset, f.length, f.distance});
  for (const std::vector<CellFacet>& list : piece.cell_facets) {
    std::vector<CellFacet>& moved = out.cell_facets.emplace_back(list);
    for (CellFacet& f : moved) f.first += offset;
  }
  for (const BoundaryFacet& f : piece.boundary_facets) {
    // Triangle edge k runs from corner k to corner k + 1. With n = 6 and corners {5, 0, 1}, edge 0
    // is polygon edge 5, edge 1 is polygon edge 0, and edge 2 (1 to 5) joins no consecutive
    // vertices, so it is a seam.
    const std::size_t s = corners[f.edge];
    const std::size_t t = corners[(f.edge + 1) % 3];
    std::size_t edge = 0;
    if (t == (s + 1) % n) {
      edge = s;
    } else if (s == (t + 1) % n) {
      // The edge runs against the outline, as can happen once the caller has swapped two corners
      // of a clockwise triangle.
      edge = t;
    } else {
      continue;
    }
    out.boundary_facets.push_back({f.cell + offset, edge, f.length, f.distance});
  }
}

// The grid germs of a piece, or `fallback` when the grid misses it.
std::expected<std::vector<MeshPoint>, MeshError> piece_germs(std::span<const MeshPoint> piece, double spacing,
                                                             MeshPoint fallback) {
  auto germs = germ_grid(piece, spacing);
  if (germs && germs->empty()) germs->push_back(fallback);
  return germs;
}

}  // namespace

std::expected<FiberMesh, MeshError> mesh_simple_polygon(std::span<const MeshPoint> polygon, double spacing,
                                                        double min_facet) {
  if (!(std::isfinite(spacing) && spacing > 0.0) || !detail::all_finite(polygon)) {
    return std::unexpected(MeshError{MeshError::NonFinite{}});
  }
  const std::size_t n = polygon.size();
  if (n < 3) return std::unexpected(MeshError{MeshError::DegeneratePolygon{}});
  const double s = detail::twice_signed_area(polygon);
  // Written as a negated comparison so that a zero or NaN area is refused as well.
  if (!(s > 0.0)) return std::unexpected(MeshError{MeshError::ClockwisePolygon{}});
  const double l2 = detail::squared_box_diagonal(polygon);

  bool convex = true;
  for (std::size_t k = 0; k < n && convex; ++k) {
    // The turn is an area, so its tolerance scales with the squared diagonal. voronoi_fiber_mesh
    // applies the same bound, so a polygon taken as convex here is not refused there as
    // non-convex.
    convex = turn(polygon[k], polygon[(k + 1) % n], polygon[(k + 2) % n]) >= -1e-12 * l2;
  }
  if (convex) {
    MeshPoint centre{0.0, 0.0};
    for (const MeshPoint& p : polygon) centre = {centre.y + p.y, centre.z + p.z};
    const auto count = static_cast<double>(n);
    const auto germs = piece_germs(polygon, spacing, {centre.y / count, centre.z / count});
    if (!germs) return std::unexpected(germs.error());
    return voronoi_fiber_mesh(polygon, *germs, min_facet);
  }

  FiberMesh out;
  for (Triangle t : ear_clip(polygon)) {
    // voronoi_fiber_mesh refuses clockwise polygons. The swap is made in t itself so that
    // append_piece sees the corners in the order of the piece's edges.
    if (turn(polygon[t[0]], polygon[t[1]], polygon[t[2]]) < 0.0) std::swap(t[1], t[2]);
    const std::array<MeshPoint, 3> piece{polygon[t[0]], polygon[t[1]], polygon[t[2]]};
    const MeshPoint centroid{(piece[0].y + piece[1].y + piece[2].y) / 3.0, (piece[0].z + piece[1].z + piece[2].z) / 3.0};
    const auto germs = piece_germs(piece, spacing, centroid);
    if (!germs) return std::unexpected(germs.error());
    auto mesh = voronoi_fiber_mesh(piece, *germs, min_facet);
    if (!mesh) {
      // A sliver of the ear clipping may be too thin to mesh; it holds no area worth a fibre.
      if (std::abs(turn(piece[0], piece[1], piece[2])) / 2.0 <= 1e-9 * l2) continue;
      return std::unexpected(mesh.error());
    }
    append_piece(out, *mesh, t, n);
  }
  if (out.germs.empty()) return std::unexpected(MeshError{MeshError::NoGerm{}});
  double sum = 0.0;
  for (const double a : out.areas) sum += a;
  // Catches area lost with skipped slivers or counted twice by overlapping fan triangles. For an
  // area of 2 the sum may be off by 2e-4.
  if (!(std::abs(sum - s / 2.0) <= 1e-4 * (s / 2.0))) return std::unexpected(MeshError{MeshError::TilingInvariant{}});
  // Rebuilt from the facets that were kept: a piece's own flags would also mark cells that touch
  // only a seam.
  out.on_boundary.assign(out.germs.size(), 0);
  for (const BoundaryFacet& f : out.boundary_facets) out.on_boundary[f.cell] = 1;
  out.polygon.assign(polygon.begin(), polygon.end());
  out.facet_cutoff = std::max(min_facet, 1e-12 * std::sqrt(l2));
  return out;
}

}  // namespace ksn::fiber
