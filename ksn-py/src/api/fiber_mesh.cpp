// The fibre-mesh functions (`grid_germs`, `fiber_mesh`, `fire_section_mesh`) and the read-only
// `FiberMesh` class.
#include "api/fiber_mesh.hpp"

#include <cmath>
#include <cstddef>
#include <expected>
#include <string>

#include "core/body_domain.hpp"
#include "core/declare.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

using Points = std::vector<std::tuple<double, double>>;
// The mesher checks every coordinate and parameter with its own text ("non-finite coordinate or
// parameter"), so it takes them as given.
using PointArgs = std::vector<std::tuple<Unchecked, Unchecked>>;

// Keeps the order of the points, so for the germs of a mesh, tuple i belongs to fibre i and to
// entry i of `areas`.
Points to_tuples(const std::vector<fiber::MeshPoint>& points) {
  Points out;
  out.reserve(points.size());
  for (const fiber::MeshPoint& p : points) out.emplace_back(p.y, p.z);
  return out;
}

/// A refused spacing or grid, with its text.
struct GridGermsError {
  std::string text;
  // Gives this error the same `message()` reading as the engine's errors, such as the one copied
  // into it in `grid_germs`.
  std::string message() const { return text; }
};

// Refusals come in a fixed order: the spacing, then whatever `germ_grid` refuses, then the first
// vertex that is not finite. With several faults in the input, only the earliest of these is
// reported.
std::expected<Points, GridGermsError> grid_germs(Points polygon, Unchecked spacing) {
  // Both tests are needed: `spacing > 0.0` alone would let infinity through, and `isfinite` alone
  // would let 0 and negative values through. NaN fails either one.
  if (!(std::isfinite(spacing) && spacing > 0.0)) {
    return std::unexpected(
        GridGermsError{text::format("germ spacing must be finite and > 0, got {}", spacing.value())});
  }
  auto germs = fiber::germ_grid(mesh_points(polygon), spacing);
  if (!germs) return std::unexpected(GridGermsError{germs.error().message()});
  // No point lies strictly inside an edge through a non-finite vertex, so the grid would be empty
  // as for a clockwise polygon; `fiber_mesh` refuses such a vertex, and so does this.
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    // y is tested before z, and the suffix names the exact entry: a NaN in the z of the third
    // vertex is reported at polygon[2][1].
    const auto& [y, z] = polygon[i];
    require<domain::Finite>("grid_germs", "polygon", y, "[" + std::to_string(i) + "][0]");
    require<domain::Finite>("grid_germs", "polygon", z, "[" + std::to_string(i) + "][1]");
  }
  return to_tuples(*germs);
}

// Takes the germs from the caller, for instance those of `grid_germs`, whereas `fire_section_mesh`
// needs only a spacing. Leaving out `min_facet` means 0.0, and then the limit max(0.0, 1e-12·L) is
// just 1e-12·L.
std::expected<PyFiberMesh, fiber::MeshError> fiber_mesh(PointArgs polygon, PointArgs germs,
                                                        Omittable<Unchecked> min_facet) {
  auto mesh = fiber::voronoi_fiber_mesh(mesh_points(polygon), mesh_points(germs), min_facet.value_or(0.0));
  if (!mesh) return std::unexpected(mesh.error());
  // The mesh is moved into the payload, so its vectors are not copied.
  return PyFiberMesh{std::move(*mesh)};
}

// Germs are not an argument here because the mesher places them itself from `spacing`. Unlike
// `grid_germs`, this function does not test the spacing; it passes it on as given.
std::expected<PyFiberMesh, fiber::MeshError> fire_section_mesh(PointArgs polygon, Unchecked spacing,
                                                               Omittable<Unchecked> min_facet) {
  auto mesh = fiber::mesh_simple_polygon(mesh_points(polygon), spacing, min_facet.value_or(0.0));
  if (!mesh) return std::unexpected(mesh.error());
  return PyFiberMesh{std::move(*mesh)};
}

double area(const PyFiberMesh& self) {
  // Starting at -0.0 leaves each sum unchanged to the sign of zero: -0.0 + a is exactly a, even
  // for a = -0.0, where a start at 0.0 would give 0.0. With no cells the result is -0.0, which
  // compares equal to 0.0.
  double sum = -0.0;
  for (const double a : self.mesh.areas) sum += a;
  return sum;
}
// Returns a copy, so a caller changing its list does not touch the mesh.
std::vector<double> areas(const PyFiberMesh& self) { return self.mesh.areas; }
Points germs(const PyFiberMesh& self) { return to_tuples(self.mesh.germs); }
// The polygon is closed, so it has as many edges as vertices: a rectangle gives 4.
std::size_t num_edges(const PyFiberMesh& self) { return self.mesh.polygon.size(); }
std::size_t fibers(const PyFiberMesh& self) { return self.mesh.germs.size(); }

constexpr Member mesh_members[] = {
    method<"FiberMesh.area()", area>("Sum of the cell areas (m²)."),
    method<"FiberMesh.areas()", areas>("Cell areas (m²) in fibre order."),
    method<"FiberMesh.germs()", germs>("The germs as (y, z) tuples, in fibre order."),
    method<"FiberMesh.num_edges()", num_edges>(
        "Number of polygon edges (its vertex count): the edge conditions a thermal step takes."),
};

}  // namespace

}  // namespace ksn::py

// `fibers` is bound as the length slot and is not in the member table, so Python reads the fibre
// count through `len()` only.
KSN_PY_CLASS(FiberMesh) = ksn::py::class_def<ksn::py::PyFiberMesh>({
    .name = "FiberMesh",
    .doc = "Voronoi fibre mesh of a section polygon (read-only): one fibre per germ, with its cell area,\n"
           "the facets shared by cells and the facets on polygon edges. `len()` is the fibre count.",
    .members = ksn::py::mesh_members,
    .len = ksn::py::length_slot<ksn::py::fibers>(),
});

KSN_PY_FUNCTION(grid_germs) = ksn::py::function<"grid_germs(polygon, spacing)", ksn::py::grid_germs>(
    "Cell-centred germs at about `spacing` strictly inside a convex counter-clockwise polygon of (y, z)\n"
    "tuples, by rows of increasing z, each row by increasing y; none for a clockwise or degenerate polygon.\n"
    "After the spacing, a vertex that is not finite is refused, naming it.");

KSN_PY_FUNCTION(fiber_mesh) = ksn::py::function<"fiber_mesh(polygon, germs, min_facet=0.0)", ksn::py::fiber_mesh>(
    "Voronoi fibre mesh of a convex counter-clockwise polygon with the given germs (fibre i is the cell\n"
    "of germ i); facets shorter than max(min_facet, 1e-12·L) are dropped. The mesh keeps the polygon's\n"
    "coordinates: used as a bar's section (`fire_bar`), its origin lies on the bar axis, the line through\n"
    "the bar's nodes.");

// The default `min_facet=0.0` in this text is repeated as `value_or(0.0)` in the function, as it
// is for `fiber_mesh`; change both together.
KSN_PY_FUNCTION(fire_section_mesh) =
    ksn::py::function<"fire_section_mesh(polygon, spacing, min_facet=0.0)", ksn::py::fire_section_mesh>(
        "Fibre mesh of a simple counter-clockwise polygon, convex or not, at germ spacing `spacing`; a\n"
        "non-convex polygon is meshed triangle by triangle, with no facet on the seams. The mesh keeps the\n"
        "polygon's coordinates: used as a bar's section (`fire_bar`), its origin lies on the bar axis, the\n"
        "line through the bar's nodes.");
