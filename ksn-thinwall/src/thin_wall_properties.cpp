// Validation of a wall graph and the assembly of its properties.
#include "ksn/thinwall/thin_wall_properties.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

#include "ksn/thinwall/sectorial.hpp"
#include "ksn/thinwall/shear.hpp"
#include "ksn/thinwall/torsion.hpp"
#include "local_frame.hpp"
#include "wall_loops.hpp"

namespace ksn::thinwall {

namespace {

// Checks the graph and returns the enclosed area of every cell.
std::expected<std::vector<double>, ThinWallError> validate(const ThinWallGraph& graph) {
  using E = ThinWallError;
  if (graph.branches.empty()) return std::unexpected(E{E::NoBranches{}});
  for (const Point& p : graph.nodes) {
    if (!std::isfinite(p.y)) return std::unexpected(E{E::NonFiniteInput{"node.y"}});
    if (!std::isfinite(p.z)) return std::unexpected(E{E::NonFiniteInput{"node.z"}});
  }
  for (std::size_t k = 0; k < graph.branches.size(); ++k) {
    const ThinWallBranch& br = graph.branches[k];
    if (br.a >= graph.nodes.size()) return std::unexpected(E{E::MissingNode{k, br.a}});
    if (br.b >= graph.nodes.size()) return std::unexpected(E{E::MissingNode{k, br.b}});
    if (!std::isfinite(br.t)) return std::unexpected(E{E::NonFiniteInput{"branch.thickness"}});
    if (!(br.t > 0.0)) return std::unexpected(E{E::NonPositiveThickness{k, br.t}});
    if (branch_length(graph, br) == 0.0) return std::unexpected(E{E::ZeroLength{k}});
  }
  if (auto distinct = check_walls_distinct(graph); !distinct) return std::unexpected(distinct.error());
  std::vector<double> areas;
  areas.reserve(graph.cells.size());
  for (std::size_t c = 0; c < graph.cells.size(); ++c) {
    std::vector<bool> used(graph.branches.size(), false);
    for (const ThinWallEdge& edge : graph.cells[c].edges) {
      if (edge.branch >= graph.branches.size()) return std::unexpected(E{E::MissingBranch{c, edge.branch}});
    }
    for (std::size_t k = 0; k < graph.cells[c].edges.size(); ++k) {
      const int sign = graph.cells[c].edges[k].sign;
      if (sign != 1 && sign != -1) return std::unexpected(E{E::EdgeSign{c, k, sign}});
    }
    // A wall run twice would count twice in the cell's Σ L/t while its flows cancel.
    for (const ThinWallEdge& edge : graph.cells[c].edges) {
      if (used[edge.branch]) return std::unexpected(E{E::CellRepeatsBranch{c, edge.branch}});
      used[edge.branch] = true;
    }
    auto area = cell_loop_area(graph, c);
    if (!area) return std::unexpected(area.error());
    areas.push_back(*area);
  }
  if (auto loops = check_cells_declare_loops(graph); !loops) return std::unexpected(loops.error());
  return areas;
}

// The graph seen from the centre of its nodes' box: every property but the centroid is the same
// in any frame, and there the sectorial coordinates and shear flows, which measure nodes from the
// centroid and the shear centre, round as finely as the section is small, wherever it is drawn.
ThinWallGraph local_graph(const ThinWallGraph& graph, Point origin) {
  ThinWallGraph local = graph;
  for (Point& p : local.nodes) p = from(origin, p);
  return local;
}

}  // namespace

std::expected<ThinWallProperties, ThinWallError> thin_wall_properties(const ThinWallGraph& user_graph) {
  auto cell_areas = validate(user_graph);
  if (!cell_areas) return std::unexpected(cell_areas.error());
  const Point origin = box_centre(user_graph.nodes);
  const ThinWallGraph graph = local_graph(user_graph, origin);
  auto moments = wall_moments(graph);
  if (!moments) return std::unexpected(moments.error());
  auto torsion = torsion_constant(graph, *cell_areas);
  if (!torsion) return std::unexpected(torsion.error());
  auto centre = shear_centre_and_warping(graph, *moments, torsion->circulation);
  if (!centre) return std::unexpected(centre.error());
  auto a_sz = reduced_shear_area(graph, *moments, ShearDirection::Z);
  if (!a_sz) return std::unexpected(a_sz.error());
  auto a_sy = reduced_shear_area(graph, *moments, ShearDirection::Y);
  if (!a_sy) return std::unexpected(a_sy.error());

  ThinWallProperties out;
  out.a_sy = *a_sy;
  out.a_sz = *a_sz;
  out.moments = *moments;
  out.moments.centroid = Point{origin.y + moments->centroid.y, origin.z + moments->centroid.z};
  out.principal = principal_axes(moments->iy, moments->iz, moments->iyz);
  out.j = torsion->j;
  out.shear_centre = centre->offset;
  out.warping_constant = centre->warping_constant;
  return out;
}

}  // namespace ksn::thinwall
