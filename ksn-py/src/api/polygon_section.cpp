// The Python `PolygonSection` builder (a solid exterior with voids) and its read-only
// `PolygonProperties`.
#include "api/polygon_section.hpp"

#include <expected>
#include <tuple>
#include <vector>

#include "core/declare.hpp"

namespace ksn::py {

namespace {

PyPolygonSection new_polygon_section() { return PyPolygonSection{}; }

std::size_t add_vertex(PyPolygonSection& self, Unchecked y, Unchecked z) {
  self.section.exterior.push_back(thinwall::Point{y, z});
  return self.section.exterior.size() - 1;
}

std::size_t add_void(PyPolygonSection& self, std::vector<std::tuple<Unchecked, Unchecked>> vertices) {
  std::vector<thinwall::Point> loop;
  loop.reserve(vertices.size());
  for (const auto& [y, z] : vertices) loop.push_back(thinwall::Point{y, z});
  self.section.voids.push_back(std::move(loop));
  return self.section.voids.size() - 1;
}

std::expected<PyPolygonProperties, thinwall::ThinWallError> compute(const PyPolygonSection& self) {
  auto props = thinwall::polygon_section_properties(self.section);
  if (!props) return std::unexpected(props.error());
  return PyPolygonProperties{*props};
}

double area(const PyPolygonProperties& self) { return self.props.moments.area; }
std::tuple<double, double> centroid(const PyPolygonProperties& self) {
  return {self.props.moments.centroid.y, self.props.moments.centroid.z};
}
double iy(const PyPolygonProperties& self) { return self.props.moments.iy; }
double iz(const PyPolygonProperties& self) { return self.props.moments.iz; }
double iyz(const PyPolygonProperties& self) { return self.props.moments.iyz; }
std::tuple<double, double, double> principal(const PyPolygonProperties& self) {
  return {self.props.principal.angle, self.props.principal.i1, self.props.principal.i2};
}

constexpr Member section_members[] = {
    method<"PolygonSection.add_vertex(y, z)", add_vertex>(
        "Append an exterior vertex (y, z) in m; returns its index (0, 1, 2 …)."),
    method<"PolygonSection.add_void(vertices)", add_void>(
        "Append a void boundary given as a list of (y, z) tuples; returns the void's index."),
    method<"PolygonSection.compute()", compute>(
        "Area, centroid and centroidal second moments of the exterior minus the voids (a new\n"
        "`PolygonProperties`). The moments are summed about the centre of the exterior's box, so a section\n"
        "drawn in site coordinates far from the origin gives those it has drawn near it."),
};

constexpr Member properties_members[] = {
    property<"PolygonProperties.area", area>("Net area A (m²)."),
    property<"PolygonProperties.centroid", centroid>("Centroid (y_c, z_c) in the input frame."),
    property<"PolygonProperties.iy", iy>("I_yy = ∫ z² dA about the centroid."),
    property<"PolygonProperties.iz", iz>("I_zz = ∫ y² dA about the centroid."),
    property<"PolygonProperties.iyz", iyz>("Product of inertia I_yz about the centroid."),
    property<"PolygonProperties.principal", principal>(
        "(angle in radians, I1, I2) with I1 >= I2. The angle, in (-π/2, π/2], turns from +y towards +z\n"
        "to the principal axis whose second moment is I2; I1 is about the axis at angle + π/2, in the\n"
        "sense of `ThinWallProperties.principal` and `principal_axis_angle`."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(PolygonSection) = ksn::py::class_def<ksn::py::PyPolygonSection>({
    .name = "PolygonSection",
    .doc = "Builder of a solid polygonal cross-section with voids, each boundary in either winding and\n"
           "closed implicitly. Every boundary must be a simple loop, and the voids must lie strictly inside\n"
           "the exterior and apart from each other: `compute` refuses the rest, naming the polygon.\n"
           "Torsion and shear areas of a solid section are not computed here.",
    .members = ksn::py::section_members,
    .constructor = ksn::py::constructor<"PolygonSection()", ksn::py::new_polygon_section>(),
});

KSN_PY_CLASS(PolygonProperties) = ksn::py::class_def<ksn::py::PyPolygonProperties>({
    .name = "PolygonProperties",
    .doc = "Properties of a polygon section (read-only): area, centroid, centroidal second moments and\n"
           "principal axes.",
    .members = ksn::py::properties_members,
});
