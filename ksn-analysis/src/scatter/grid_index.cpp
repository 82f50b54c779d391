// The uniform grid index over the Delaunay triangles of a scattered surface: cells sized from
// the median triangle box within a cell budget, each triangle registered one cell beyond its
// box, and the clamped cell lookup.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "ksn/analysis/scattered_influence_surface.hpp"
#include "ksn/text/format.hpp"
#include "total_order.hpp"

namespace ksn::analysis {
namespace {

/// (xmin, xmax, ymin, ymax) over a triangle's vertices, NaN coordinates skipped.
struct Box {
  // The limits start inverted, so the first ordinary coordinate replaces both. An axis with
  // nothing but NaN keeps its infinities, which finite() then rejects.
  double xmin = std::numeric_limits<double>::infinity();
  double xmax = -std::numeric_limits<double>::infinity();
  double ymin = std::numeric_limits<double>::infinity();
  double ymax = -std::numeric_limits<double>::infinity();

  bool finite() const {
    return std::isfinite(xmin) && std::isfinite(xmax) && std::isfinite(ymin) && std::isfinite(ymax);
  }
  double width() const { return xmax - xmin; }
  double height() const { return ymax - ymin; }
};

Box box_of(std::span<const PlanePoint> points, const DelaunayTriangle& t) {
  Box b;
  for (const std::size_t i : t) {
    const PlanePoint& p = points[i];
    if (p.x < b.xmin) b.xmin = p.x;
    if (p.x > b.xmax) b.xmax = p.x;
    if (p.y < b.ymin) b.ymin = p.y;
    if (p.y > b.ymax) b.ymax = p.y;
  }
  return b;
}

/// A count to an unsigned integer, saturating (NaN and negatives give 0).
std::uint64_t saturate_u64(double v) {
  // The negated test is what catches NaN, since every ordered comparison with it is false.
  if (!(v > 0.0)) return 0;
  // The bound is 2^64, the first value that does not fit; casting it or anything larger would be
  // undefined behaviour.
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

/// A cell coordinate to a signed integer, saturating (NaN gives 0).
std::int64_t saturate_i64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // -2^63 itself fits the type, hence the strict comparison here against >= for the upper bound.
  if (v < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Rounds up so that the cells cover the extent: 10 over cells of 3 gives 4. A zero extent still
// gets one cell, which cell_of relies on when it takes n - 1.
std::uint64_t cells_along(double extent, double cell) {
  return std::min(std::max<std::uint64_t>(saturate_u64(std::ceil(extent / cell)), 1), kMaxGridCellsPerAxis);
}

/// The cell index of coordinate v on an axis from `origin` in cells of `size`, within 0 .. n-1.
std::int64_t cell_of(double v, double origin, double size, std::uint64_t n) {
  // The clamp brings the far edge into the last cell: with origin 0, size 2.5 and 4 cells, v = 10
  // gives 4 and becomes 3. Coordinates outside the grid land in the nearest border cell, and NaN
  // in cell 0.
  const std::int64_t k = saturate_i64(std::floor((v - origin) / size));
  return std::clamp<std::int64_t>(k, 0, static_cast<std::int64_t>(n - 1));
}

/// The cells a triangle is registered in: a block of rows and columns, or every cell.
struct Registration {
  bool everywhere = false;
  std::int64_t c_lo = 0, c_hi = 0, r_lo = 0, r_hi = 0;
};

// The fallback grid: one cell that lists triangles 0 to listed - 1, so a lookup tries them all.
// With listed = 0 the cell is empty.
ScatterGridIndex single_cell(std::size_t listed) {
  ScatterGridIndex g;
  g.ids.resize(listed);
  for (std::size_t t = 0; t < listed; ++t) g.ids[t] = static_cast<std::uint32_t>(t);
  g.cell_start = {0, listed};
  return g;
}

ScatterGridIndex index_triangles(std::span<const PlanePoint> points, std::span<const DelaunayTriangle> triangles) {
  const std::size_t n_tri = triangles.size();
  if (n_tri == 0) return single_cell(0);
  if (n_tri > std::numeric_limits<std::uint32_t>::max()) {
    throw std::logic_error(text::format("C10 grid index stores triangle ids as u32; got {} triangles", n_tri));
  }
  std::vector<Box> boxes;
  boxes.reserve(n_tri);
  Box all;
  bool any_finite = false;
  for (const DelaunayTriangle& t : triangles) {
    const Box b = box_of(points, t);
    boxes.push_back(b);
    // The box was already stored, keeping boxes aligned with triangle ids; it is only kept from
    // stretching the common extent.
    if (!b.finite()) continue;
    any_finite = true;
    all.xmin = std::min(all.xmin, b.xmin);
    all.xmax = std::max(all.xmax, b.xmax);
    all.ymin = std::min(all.ymin, b.ymin);
    all.ymax = std::max(all.ymax, b.ymax);
  }
  if (!any_finite) return single_cell(n_tri);

  const double w_all = all.width();
  const double h_all = all.height();
  std::vector<double> widths;
  std::vector<double> heights;
  widths.reserve(n_tri);
  heights.reserve(n_tri);
  for (const Box& b : boxes) {
    widths.push_back(b.width());
    heights.push_back(b.height());
  }
  const double t_count = static_cast<double>(n_tri);
  // The median can be zero or not finite, as boxes that are not finite also enter the widths and
  // heights. The size then comes from the extent: 100 over 25 triangles gives 20. The smallest
  // normal double keeps it above zero when the extent is zero, avoiding 0 / 0 in cells_along.
  const auto start_size = [&](double median, double extent) {
    if (std::isfinite(median) && median > 0.0) return median;
    return std::max(extent / std::sqrt(t_count), std::numeric_limits<double>::min());
  };

  ScatterGridIndex g;
  g.cell_w = start_size(scatter::upper_median(std::move(widths)), w_all);
  g.cell_h = start_size(scatter::upper_median(std::move(heights)), h_all);
  // Four cells per triangle, but at least 64: 100 triangles may use 400 cells, 10 triangles 64.
  const std::uint64_t budget = std::max<std::uint64_t>(64, 4 * static_cast<std::uint64_t>(n_tri));
  g.nx = cells_along(w_all, g.cell_w);
  g.ny = cells_along(h_all, g.cell_h);
  // Each pass grows the cells by at least 5 %, so the loop ends.
  while (g.nx * g.ny > budget) {
    // Scaling both sides by the root of the excess brings the count near the budget in one pass:
    // 1600 cells against 400 give s = 2, so about a quarter of the cells. Rounding up or the cap
    // per axis can leave it above, and then another pass follows.
    const double s = std::max(std::sqrt(static_cast<double>(g.nx * g.ny) / static_cast<double>(budget)), 1.05);
    g.cell_w *= s;
    g.cell_h *= s;
    g.nx = cells_along(w_all, g.cell_w);
    g.ny = cells_along(h_all, g.cell_h);
  }
  g.x0 = all.xmin;
  g.y0 = all.ymin;

  // Relative to the larger side of the whole extent: for 40 by 10, a triangle whose box is under
  // 4e-8 both ways is listed in every cell.
  const double tol = 1e-9 * std::max(w_all, h_all);
  std::vector<Registration> regs;
  regs.reserve(n_tri);
  for (const Box& b : boxes) {
    Registration r;
    if (!b.finite() || std::max(b.width(), b.height()) < tol) {
      r.everywhere = true;
    } else {
      // The extra cell on each side is needed because barycentric_in accepts weights slightly
      // below zero, so a point just outside the box may still be held and fall in the neighbouring
      // cell. A box over columns 3 to 4 is listed in 2 to 5, cut off at the grid's edges.
      r.c_lo = std::max<std::int64_t>(cell_of(b.xmin, g.x0, g.cell_w, g.nx) - 1, 0);
      r.c_hi = std::min<std::int64_t>(cell_of(b.xmax, g.x0, g.cell_w, g.nx) + 1, static_cast<std::int64_t>(g.nx) - 1);
      r.r_lo = std::max<std::int64_t>(cell_of(b.ymin, g.y0, g.cell_h, g.ny) - 1, 0);
      r.r_hi = std::min<std::int64_t>(cell_of(b.ymax, g.y0, g.cell_h, g.ny) + 1, static_cast<std::int64_t>(g.ny) - 1);
    }
    regs.push_back(r);
  }

  // Count, then fill in triangle order, so every cell lists its triangles ascending.
  const std::size_t n_cells = static_cast<std::size_t>(g.nx * g.ny);
  const auto nx = static_cast<std::size_t>(g.nx);
  // Counts go one slot late, so that the running sum leaves the start of cell k in fill[k]: counts
  // 2, 0, 3 become 0, 2, 2, 5, the last being the total.
  std::vector<std::size_t> fill(n_cells + 1, 0);
  // Both passes go through this one walk, so the number of ids written to a cell matches the
  // number counted for it.
  const auto visit = [&](const Registration& r, auto&& at_cell) {
    if (r.everywhere) {
      for (std::size_t k = 0; k < n_cells; ++k) at_cell(k);
      return;
    }
    for (std::int64_t row = r.r_lo; row <= r.r_hi; ++row) {
      for (std::int64_t col = r.c_lo; col <= r.c_hi; ++col) {
        at_cell(static_cast<std::size_t>(row) * nx + static_cast<std::size_t>(col));
      }
    }
  };
  for (const Registration& r : regs) visit(r, [&](std::size_t k) { ++fill[k + 1]; });
  for (std::size_t k = 0; k < n_cells; ++k) fill[k + 1] += fill[k];
  // The copy must be taken before the filling pass, which advances each fill[k] to the start of
  // the next cell.
  g.cell_start = fill;
  g.ids.resize(fill[n_cells]);
  for (std::size_t t = 0; t < n_tri; ++t) {
    visit(regs[t], [&](std::size_t k) { g.ids[fill[k]++] = static_cast<std::uint32_t>(t); });
  }
  return g;
}

}  // namespace

// The triangulation and the index both read the points, so these are moved into the surface last.
// Values are matched to points by position, and their count is not checked here.
ScatteredInfluenceSurface scatter_grid_index_build(std::vector<PlanePoint> points, std::vector<double> values) {
  ScatteredInfluenceSurface s;
  s.triangles = triangulate_point_set(points);
  s.grid = index_triangles(points, s.triangles);
  s.points = std::move(points);
  s.values = std::move(values);
  return s;
}

// Gives candidates, not hits: triangles listed in the cells the box touches, which the caller
// still has to test. The buffer is cleared first and can be reused between calls.
void grid_index_triangles_in(const ScatterGridIndex& grid, const PlanBox& box, std::vector<std::uint32_t>& out) {
  const std::int64_t c_lo = cell_of(box.x_lo, grid.x0, grid.cell_w, grid.nx);
  const std::int64_t c_hi = cell_of(box.x_hi, grid.x0, grid.cell_w, grid.nx);
  const std::int64_t r_lo = cell_of(box.y_lo, grid.y0, grid.cell_h, grid.ny);
  const std::int64_t r_hi = cell_of(box.y_hi, grid.y0, grid.cell_h, grid.ny);
  out.clear();
  for (std::int64_t r = r_lo; r <= r_hi; ++r) {
    for (std::int64_t c = c_lo; c <= c_hi; ++c) {
      const auto listed = grid.cell(static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.nx) +
                                    static_cast<std::size_t>(c));
      out.insert(out.end(), listed.begin(), listed.end());
    }
  }
  // A triangle listed in several cells was appended once for each; sorting brings the copies
  // together for unique and gives ascending ids.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// The row-by-row numbering must match the one used to fill the cells. Since ids ascend within a
// cell, a caller that stops at the first holding triangle gets the lowest-numbered one for a point
// on a shared edge.
std::span<const std::uint32_t> grid_index_cell(const ScatterGridIndex& grid, double x, double y) {
  const auto r = static_cast<std::size_t>(cell_of(y, grid.y0, grid.cell_h, grid.ny));
  const auto c = static_cast<std::size_t>(cell_of(x, grid.x0, grid.cell_w, grid.nx));
  return grid.cell(r * static_cast<std::size_t>(grid.nx) + c);
}

}  // namespace ksn::analysis
