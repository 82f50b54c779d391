// The Voronoi fibre mesh of a convex section polygon: each germ's cell is the polygon clipped by
// the bisectors towards its Delaunay neighbours, then measured into areas and facets.
#include <algorithm>
#include <cmath>
#include <optional>

#include "ksn/analysis/delaunay.hpp"
#include "ksn/fiber/mesh.hpp"
#include "mesh_geometry.hpp"

namespace ksn::fiber {

namespace {

using detail::cross;
using detail::mean;
using detail::minus;
using detail::turn;

/// What the edge starting at a cell vertex lies on: a polygon edge or a neighbour's bisector.
struct EdgeLabel {
  // Tells how to read `index`: a polygon edge number when true, a germ number when false. measure
  // sorts lengths into its two lists by this flag.
  bool boundary = true;
  std::size_t index = 0;
};

// The label belongs to the edge from p to the next vertex of the cell, so clipping must carry it
// along with the start point.
struct CellVertex {
  MeshPoint p;
  EdgeLabel label;
};

struct Checked {
  double diagonal = 0.0;
  double twice_area = 0.0;
};

// The first pair of germs within t of each other met by a sweep over the germs sorted by
// (y, z): only germs less than t apart in y are compared.
std::optional<MeshError> coincident_germs(std::span<const MeshPoint> germs, double t) {
  // Indices are sorted rather than the germs, so an error can name the caller's numbering.
  std::vector<std::size_t> order(germs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return germs[a].y < germs[b].y || (germs[a].y == germs[b].y && germs[a].z < germs[b].z);
  });
  for (std::size_t a = 0; a < order.size(); ++a) {
    const MeshPoint pa = germs[order[a]];
    // In sorted order the y gap only grows with b, so the first gap above t ends the search for
    // this germ.
    for (std::size_t b = a + 1; b < order.size() && germs[order[b]].y - pa.y <= t; ++b) {
      const double dy = germs[order[b]].y - pa.y;
      const double dz = germs[order[b]].z - pa.z;
      if (dy * dy + dz * dz <= t * t) {
        return MeshError{MeshError::CoincidentGerms{std::min(order[a], order[b]), std::max(order[a], order[b])}};
      }
    }
  }
  return std::nullopt;
}

// The order matters: finite values come before any arithmetic, and a convex, counter-clockwise
// outline before the germ test that relies on it. Comparisons are negated so that a NaN from
// overflow fails them.
std::expected<Checked, MeshError> validate(std::span<const MeshPoint> polygon, std::span<const MeshPoint> germs,
                                           double min_facet) {
  if (!detail::all_finite(polygon) || !detail::all_finite(germs) || !std::isfinite(min_facet)) {
    return std::unexpected(MeshError{MeshError::NonFinite{}});
  }
  const std::size_t n = polygon.size();
  if (n < 3) return std::unexpected(MeshError{MeshError::DegeneratePolygon{}});
  const double l2 = detail::squared_box_diagonal(polygon);
  if (l2 == 0.0) return std::unexpected(MeshError{MeshError::DegeneratePolygon{}});
  const double l = std::sqrt(l2);
  const double s = detail::twice_signed_area(polygon);
  // Relative to the size of the section: with a box diagonal of 10, twice the area must exceed
  // 1e-10.
  if (!(std::abs(s) > 1e-12 * l2)) return std::unexpected(MeshError{MeshError::DegeneratePolygon{}});
  if (s < 0.0) return std::unexpected(MeshError{MeshError::ClockwisePolygon{}});
  for (std::size_t k = 0; k < n; ++k) {
    const MeshPoint a = polygon[k];
    const MeshPoint b = polygon[(k + 1) % n];
    const MeshPoint e = minus(b, a);
    if (!(std::sqrt(e.y * e.y + e.z * e.z) > 1e-12 * l)) {
      return std::unexpected(MeshError{MeshError::DegeneratePolygon{}});
    }
    // Slightly negative turns pass, so collinear vertices and rounding do not make a polygon
    // non-convex.
    if (!(turn(a, b, polygon[(k + 2) % n]) >= -1e-12 * l2)) {
      return std::unexpected(MeshError{MeshError::NonConvexPolygon{}});
    }
  }
  if (germs.empty()) return std::unexpected(MeshError{MeshError::NoGerm{}});
  for (std::size_t m = 0; m < germs.size(); ++m) {
    for (std::size_t k = 0; k < n; ++k) {
      // Being strictly left of each edge means being inside only because the polygon is convex. A
      // germ on an edge gives 0 and is refused.
      if (!(turn(polygon[k], polygon[(k + 1) % n], germs[m]) > 0.0)) {
        return std::unexpected(MeshError{MeshError::GermOutside{m}});
      }
    }
  }
  // For two equal germs the bisector has no direction: clip would find `side` zero everywhere,
  // both cells would keep the same region, and its area would count twice.
  if (auto e = coincident_germs(germs, 1e-9 * l)) return std::unexpected(*e);
  return Checked{l, s};
}

// Each germ's neighbours in ascending order: the Delaunay edges, or every other germ when the
// germs form no triangle.
std::vector<std::vector<std::size_t>> neighbours(std::span<const MeshPoint> germs) {
  std::vector<PlanePoint> points(germs.size());
  for (std::size_t i = 0; i < germs.size(); ++i) points[i] = PlanePoint{germs[i].y, germs[i].z};
  const std::vector<DelaunayTriangle> triangles = delaunay_triangulate_sorted(points);
  std::vector<std::vector<std::size_t>> out(germs.size());
  // Happens for fewer than three germs or for germs on one line. Listing germs that are not true
  // neighbours does no harm, because their bisectors cut nothing off the finished cell.
  if (triangles.empty()) {
    for (std::size_t h = 0; h < germs.size(); ++h) {
      for (std::size_t q = 0; q < germs.size(); ++q) {
        if (q != h) out[h].push_back(q);
      }
    }
    return out;
  }
  // Each edge is entered in both directions, so the graph is symmetric. An edge shared by two
  // triangles is entered twice, which the unique below removes.
  for (const DelaunayTriangle& t : triangles) {
    for (std::size_t c = 0; c < 3; ++c) {
      out[t[c]].push_back(t[(c + 1) % 3]);
      out[t[(c + 1) % 3]].push_back(t[c]);
    }
  }
  for (std::vector<std::size_t>& list : out) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return out;
}

// Keeps the part of `cell` at least as close to germ h as to germ q (Sutherland-Hodgman on
// one half-plane); the new edge along the bisector is labelled with q.
void clip(std::vector<CellVertex>& cell, std::vector<CellVertex>& out, MeshPoint h, MeshPoint q,
          std::size_t q_index) {
  // `side` is negative nearer h, zero on the bisector and positive nearer q. For h = (0, 0) and q
  // = (2, 0) it is 2(y - 1): the point (0, 0) gives -2 and stays, (3, 0) gives 4 and goes, and the
  // crossing lies -2 / -6 = 1/3 of the way along, at y = 1.
  const MeshPoint mid{mean(h.y, q.y), mean(h.z, q.z)};
  const MeshPoint d = minus(q, h);
  const auto side = [&](MeshPoint p) { return (p.y - mid.y) * d.y + (p.z - mid.z) * d.z; };
  const auto crossing = [](MeshPoint p, MeshPoint p1, double sp, double sp1) {
    // Never zero: crossing is called only when one value is above 0 and the other is not.
    const double den = sp - sp1;
    return MeshPoint{p.y + (p1.y - p.y) * sp / den, p.z + (p1.z - p.z) * sp / den};
  };
  out.clear();
  const std::size_t m = cell.size();
  for (std::size_t t = 0; t < m; ++t) {
    const CellVertex& v = cell[t];
    const CellVertex& w = cell[(t + 1) % m];
    const double sv = side(v.p);
    const double sw = side(w.p);
    if (sv <= 0.0) {
      out.push_back(v);
      // The outline leaves the kept half here, and the next edge follows the bisector up to the
      // point of re-entry, hence q's label. If v lies exactly on the bisector the crossing repeats
      // v, and measure skips that zero-length edge.
      if (sw > 0.0) out.push_back({crossing(v.p, w.p, sv, sw), EdgeLabel{false, q_index}});
    } else if (sw <= 0.0) {
      // On re-entry the rest of the edge still lies on its old line, so it keeps v's label.
      out.push_back({crossing(v.p, w.p, sv, sw), v.label});
    }
  }
  // Swapping lets the two buffers trade places, so their storage is reused from clip to clip.
  cell.swap(out);
}

// Adds `length` to the total of `index` in a short list of totals.
void add_total(std::vector<CellFacet>& totals, std::size_t index, double length) {
  for (CellFacet& t : totals) {
    if (t.first == index) {
      t.second += length;
      return;
    }
  }
  totals.emplace_back(index, length);
}

struct MeasuredCell {
  double area = 0.0;
  std::vector<CellFacet> neighbour_totals;
  std::vector<CellFacet> edge_totals;
};

MeasuredCell measure(const std::vector<CellVertex>& cell) {
  MeasuredCell out;
  if (cell.empty()) return out;
  // About the cell's first vertex, as `twice_signed_area` sums a polygon.
  const MeshPoint origin = cell.front().p;
  double shoelace = 0.0;
  for (std::size_t t = 0; t < cell.size(); ++t) {
    const CellVertex& v = cell[t];
    const MeshPoint next = cell[(t + 1) % cell.size()].p;
    shoelace += cross(minus(v.p, origin), minus(next, origin));
    const MeshPoint e = minus(next, v.p);
    const double l2 = e.y * e.y + e.z * e.z;
    // Skipping zero lengths keeps each stored length above 0, so that seen_from can use 0 to mean
    // "not reported".
    if (l2 > 0.0) add_total(v.label.boundary ? out.edge_totals : out.neighbour_totals, v.label.index, std::sqrt(l2));
  }
  out.area = shoelace / 2.0;
  // The ascending order is what the binary search in seen_from depends on; add_total has left one
  // entry per index.
  std::sort(out.neighbour_totals.begin(), out.neighbour_totals.end());
  std::sort(out.edge_totals.begin(), out.edge_totals.end());
  return out;
}

double seen_from(const std::vector<CellFacet>& list, std::size_t neighbour) {
  const auto it = std::lower_bound(list.begin(), list.end(), neighbour,
                                   [](const CellFacet& f, std::size_t q) { return f.first < q; });
  return it != list.end() && it->first == neighbour ? it->second : 0.0;
}

// One facet per neighbouring pair, its length the mean of the lengths seen from both sides
// (0 for a side that did not report it).
std::vector<InternalFacet> internal_facets(const std::vector<std::vector<CellFacet>>& cell_facets,
                                           std::span<const MeshPoint> germs, double cutoff) {
  std::vector<InternalFacet> pairs;
  for (std::size_t h = 0; h < cell_facets.size(); ++h) {
    for (const auto& [q, length] : cell_facets[h]) {
      const double other = seen_from(cell_facets[q], h);
      // If cell 2 sees cell 5 over 0.4 and cell 5 sees cell 2 over 0.2, the visit to cell 2 adds
      // facet (2, 5) with length 0.3 and the visit to cell 5 adds nothing. If only cell 5 reports
      // the pair, the branch below adds it with length 0.1.
      if (h < q) {
        pairs.push_back({h, q, mean(length, other), 0.0});
      } else if (other == 0.0) {
        // Reported lengths are > 0, so the lower cell never saw this pair.
        pairs.push_back({q, h, mean(0.0, length), 0.0});
      }
    }
  }
  // Pairs reported only by the higher cell were added out of order.
  std::sort(pairs.begin(), pairs.end(),
            [](const InternalFacet& a, const InternalFacet& b) { return a.i < b.i || (a.i == b.i && a.j < b.j); });
  std::vector<InternalFacet> kept;
  for (InternalFacet& f : pairs) {
    // The cutoff acts on the averaged length and only on this list; the per-cell totals keep their
    // short entries.
    if (!(f.length >= cutoff)) continue;
    f.distance = std::hypot(germs[f.j].y - germs[f.i].y, germs[f.j].z - germs[f.i].z);
    kept.push_back(f);
  }
  return kept;
}

}  // namespace

// Validates first, then clips a copy of the polygon once per germ, checks that the cells tile the
// section, and only then derives the facets from the measured totals.
std::expected<FiberMesh, MeshError> voronoi_fiber_mesh(std::span<const MeshPoint> polygon,
                                                       std::span<const MeshPoint> germs, double min_facet) {
  const auto checked = validate(polygon, germs, min_facet);
  if (!checked) return std::unexpected(checked.error());
  const std::size_t n = polygon.size();
  const std::size_t cells = germs.size();
  const std::vector<std::vector<std::size_t>> graph = neighbours(germs);

  FiberMesh mesh;
  mesh.polygon.assign(polygon.begin(), polygon.end());
  mesh.germs.assign(germs.begin(), germs.end());
  mesh.areas.resize(cells);
  mesh.on_boundary.assign(cells, 0);
  mesh.cell_facets.resize(cells);
  // The floor relative to the diagonal holds even when min_facet is zero or negative.
  mesh.facet_cutoff = std::max(min_facet, 1e-12 * checked->diagonal);

  std::vector<std::vector<CellFacet>> edge_totals(cells);
  std::vector<CellVertex> cell, scratch;
  for (std::size_t h = 0; h < cells; ++h) {
    cell.clear();
    for (std::size_t k = 0; k < n; ++k) cell.push_back({polygon[k], EdgeLabel{true, k}});
    for (const std::size_t q : graph[h]) {
      clip(cell, scratch, germs[h], germs[q], q);
      // Fewer than three vertices enclose no area, so the cell is emptied and measure reports zero
      // area and no facets for it.
      if (cell.size() < 3) {
        cell.clear();
        break;
      }
    }
    MeasuredCell measured = measure(cell);
    mesh.areas[h] = measured.area;
    mesh.cell_facets[h] = std::move(measured.neighbour_totals);
    edge_totals[h] = std::move(measured.edge_totals);
  }

  const double area = checked->twice_area / 2.0;
  double sum = 0.0;
  for (const double a : mesh.areas) sum += a;
  // Gaps or overlaps between cells show up here as a sum that differs from the section's area by
  // more than one part in ten thousand.
  if (!(std::abs(sum - area) <= 1e-4 * area)) return std::unexpected(MeshError{MeshError::TilingInvariant{}});

  mesh.facets = internal_facets(mesh.cell_facets, germs, mesh.facet_cutoff);
  for (std::size_t h = 0; h < cells; ++h) {
    for (const auto& [k, length] : edge_totals[h]) {
      if (!(length >= mesh.facet_cutoff)) continue;
      const MeshPoint a = polygon[k];
      const MeshPoint b = polygon[(k + 1) % n];
      const MeshPoint e = minus(b, a);
      // The turn is edge length times height, so dividing by the whole edge's length gives the
      // germ's perpendicular distance: a = (0, 0), b = (4, 0) and germ (1, 2) give 8 / 4 = 2. It
      // is positive because validate placed each germ strictly inside.
      mesh.boundary_facets.push_back({h, k, length, turn(a, b, germs[h]) / std::sqrt(e.y * e.y + e.z * e.z)});
      mesh.on_boundary[h] = 1;
    }
  }
  return mesh;
}

}  // namespace ksn::fiber
