// The Python `ThinWallSection` builder (nodes, branches and cells of a wall mid-line) and
// its read-only `ThinWallProperties`, whose `to_props` splats into `Model.add_section`.
#include "api/thin_wall_section.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <tuple>
#include <vector>

#include "core/declare.hpp"
#include "ksn/thinwall/thin_wall_properties.hpp"

namespace ksn::py {

namespace {

using thinwall::ThinWallError;

PyThinWallSection new_thin_wall_section() { return PyThinWallSection{}; }

std::size_t add_node(PyThinWallSection& self, Unchecked y, Unchecked z) {
  self.graph.nodes.push_back(thinwall::Point{y, z});
  return self.graph.nodes.size() - 1;
}

std::size_t add_branch(PyThinWallSection& self, std::uint64_t a, std::uint64_t b, Unchecked t) {
  self.graph.branches.push_back(thinwall::ThinWallBranch{a, b, t});
  return self.graph.branches.size() - 1;
}

std::size_t add_cell(PyThinWallSection& self, std::vector<std::tuple<std::uint64_t, std::int8_t>> edges) {
  thinwall::ThinWallCell cell;
  cell.edges.reserve(edges.size());
  for (const auto& [branch, sign] : edges) cell.edges.push_back(thinwall::ThinWallEdge{branch, sign});
  self.graph.cells.push_back(std::move(cell));
  return self.graph.cells.size() - 1;
}

std::expected<PyThinWallProperties, ThinWallError> compute(const PyThinWallSection& self) {
  auto props = thinwall::thin_wall_properties(self.graph);
  if (!props) return std::unexpected(props.error());
  return PyThinWallProperties{*props, thinwall::extreme_fibres(self.graph, props->moments.centroid)};
}

using SectionTuple = std::tuple<double, std::optional<double>, std::optional<double>, double, double, double, double,
                                double, double, double, double>;

SectionTuple to_props(const PyThinWallProperties& self) {
  const thinwall::ThinWallProperties& p = self.props;
  const auto& [vy, wy, vz, wz] = self.extreme_fibres;
  return {p.moments.area, p.a_sy, p.a_sz, p.j, p.moments.iy, p.moments.iz, p.moments.iy + p.moments.iz,
          vy,             wy,     vz,     wz};
}

double area(const PyThinWallProperties& self) { return self.props.moments.area; }
std::tuple<double, double> centroid(const PyThinWallProperties& self) {
  return {self.props.moments.centroid.y, self.props.moments.centroid.z};
}
double iy(const PyThinWallProperties& self) { return self.props.moments.iy; }
double iz(const PyThinWallProperties& self) { return self.props.moments.iz; }
double iyz(const PyThinWallProperties& self) { return self.props.moments.iyz; }
double j(const PyThinWallProperties& self) { return self.props.j; }
std::tuple<double, double, double> principal(const PyThinWallProperties& self) {
  return {self.props.principal.angle, self.props.principal.i1, self.props.principal.i2};
}
std::tuple<double, double> shear_centre(const PyThinWallProperties& self) {
  return {self.props.shear_centre.y, self.props.shear_centre.z};
}
double warping_constant(const PyThinWallProperties& self) { return self.props.warping_constant; }
std::optional<double> a_sy(const PyThinWallProperties& self) { return self.props.a_sy; }
std::optional<double> a_sz(const PyThinWallProperties& self) { return self.props.a_sz; }
std::tuple<double, double, double, double> extreme(const PyThinWallProperties& self) {
  const auto& [vy, wy, vz, wz] = self.extreme_fibres;
  return {vy, wy, vz, wz};
}

constexpr Member section_members[] = {
    method<"ThinWallSection.add_node(y, z)", add_node>("Append a mid-line node (y, z) in m; returns its index."),
    method<"ThinWallSection.add_branch(a, b, t)", add_branch>(
        "Append a straight wall from node `a` to node `b` of thickness `t` (m); returns its index."),
    method<"ThinWallSection.add_cell(edges)", add_cell>(
        "Append a closed cell: a counter-clockwise list of (branch, sign) edges, sign +1 running a branch\n"
        "from `a` to `b` and -1 from `b` to `a`; returns its index. `compute` refuses any other sign, naming\n"
        "the cell, the edge and the sign. Every closed loop of walls must be declared as a cell (independent\n"
        "of the others, each wall run once): `compute` refuses a loop left undeclared, naming its branches."),
    method<"ThinWallSection.compute()", compute>(
        "Validate the wall graph and compute its properties (a new `ThinWallProperties`). Refused: walls\n"
        "that overlap (a wall given twice), an edge sign other than +1 or -1, a closed loop of walls not\n"
        "declared as a cell, a cell given twice. The section may be drawn anywhere: its properties are\n"
        "integrated about a point of its own, so site coordinates far from the origin give those it has\n"
        "drawn near it."),
};

constexpr Member properties_members[] = {
    method<"ThinWallProperties.to_props()", to_props>(
        "(area, a_sy, a_sz, j, iy, iz, iy + iz, vy, wy, vz, wz): the first eleven arguments of\n"
        "`Model.add_section`, a missing shear area as None; vy … wz are the extreme-fibre distances of\n"
        "`extreme_fibres`, to the outer faces of the walls."),
    property<"ThinWallProperties.area", area>("Cross-sectional area A (m²)."),
    property<"ThinWallProperties.centroid", centroid>("Centroid (y_c, z_c) in the input frame."),
    property<"ThinWallProperties.iy", iy>("I_yy = ∫ z² dA about the centroid."),
    property<"ThinWallProperties.iz", iz>("I_zz = ∫ y² dA about the centroid."),
    property<"ThinWallProperties.iyz", iyz>("Product of inertia I_yz about the centroid."),
    property<"ThinWallProperties.j", j>("St-Venant torsion constant J."),
    property<"ThinWallProperties.principal", principal>(
        "(angle in radians, I1, I2) with I1 >= I2. The angle, in (-π/2, π/2], turns from +y towards +z\n"
        "to the principal axis whose second moment is I2 (the direction the section spreads along); I1\n"
        "is about the axis at angle + π/2. `principal_axis_angle`, `PolygonProperties.principal` and\n"
        "`CompositeSection.beta` turn in the same sense."),
    property<"ThinWallProperties.shear_centre", shear_centre>("Shear-centre offset (y_sc, z_sc) from the centroid."),
    property<"ThinWallProperties.warping_constant", warping_constant>("Warping constant I_w."),
    property<"ThinWallProperties.a_sy", a_sy>("Reduced shear area for shear along y, or None."),
    property<"ThinWallProperties.a_sz", a_sz>("Reduced shear area for shear along z, or None."),
    property<"ThinWallProperties.extreme_fibres", extreme>(
        "(vy, wy, vz, wz): distances from the centroid to the farthest fibres towards +y, -y, +z, -z,\n"
        "on the outer faces of the walls (half the thickness beyond the mid-line along each wall's\n"
        "normal)."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(ThinWallSection) = ksn::py::class_def<ksn::py::PyThinWallSection>({
    .name = "ThinWallSection",
    .doc = "Builder of a thin-walled cross-section from its wall mid-line: nodes in the local (y, z) plane,\n"
           "straight branches of constant thickness and closed cells. Nothing is checked while adding;\n"
           "`compute` validates the whole graph.",
    .members = ksn::py::section_members,
    .constructor = ksn::py::constructor<"ThinWallSection()", ksn::py::new_thin_wall_section>(),
});

KSN_PY_CLASS(ThinWallProperties) = ksn::py::class_def<ksn::py::PyThinWallProperties>({
    .name = "ThinWallProperties",
    .doc = "Properties of a thin-walled section (read-only): area, centroid, inertias, principal axes,\n"
           "torsion constant, shear centre, warping constant, reduced shear areas and extreme fibres.",
    .members = ksn::py::properties_members,
});
