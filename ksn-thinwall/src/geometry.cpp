// Exact integrals over the straight walls of a thin-walled section.
#include "ksn/thinwall/geometry.hpp"

#include <algorithm>
#include <cmath>

#include "local_frame.hpp"

namespace ksn::thinwall {

double branch_length(const ThinWallGraph& graph, const ThinWallBranch& branch) {
  const Point& a = graph.nodes[branch.a];
  const Point& b = graph.nodes[branch.b];
  const double dy = b.y - a.y;
  const double dz = b.z - a.z;
  return std::sqrt(dy * dy + dz * dz);
}

Principal principal_axes(double iyy, double izz, double iyz) {
  const double m = (iyy + izz) / 2.0;
  const double h = (iyy - izz) / 2.0;
  const double r = std::sqrt(h * h + iyz * iyz);
  return Principal{0.5 * std::atan2(2.0 * iyz, izz - iyy), m + r, m - r};
}

std::expected<double, ThinWallError> cell_loop_area(const ThinWallGraph& graph, std::size_t cell) {
  const std::vector<ThinWallEdge>& edges = graph.cells[cell].edges;
  if (edges.size() < 2) return std::unexpected(ThinWallError{ThinWallError::CellNotClosed{cell}});
  std::vector<std::size_t> loop;
  loop.reserve(edges.size() + 1);
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const ThinWallBranch& br = graph.branches[edges[k].branch];
    const std::size_t start = reversed(edges[k]) ? br.b : br.a;
    const std::size_t end = reversed(edges[k]) ? br.a : br.b;
    if (k == 0) {
      loop.push_back(start);
    } else if (start != loop.back()) {
      return std::unexpected(ThinWallError{ThinWallError::CellNotClosed{cell}});
    }
    loop.push_back(end);
  }
  if (loop.back() != loop.front()) return std::unexpected(ThinWallError{ThinWallError::CellNotClosed{cell}});
  // About the loop's first vertex, so that the cell's size, not its distance from the origin,
  // sets the rounding.
  const Point origin = graph.nodes[loop.front()];
  double twice = 0.0;
  for (std::size_t k = 0; k + 1 < loop.size(); ++k) {
    const Point p = from(origin, graph.nodes[loop[k]]);
    const Point q = from(origin, graph.nodes[loop[k + 1]]);
    twice += p.y * q.z - p.z * q.y;
  }
  const double area = 0.5 * twice;
  if (!std::isfinite(area) || !(area > 0.0)) {
    return std::unexpected(ThinWallError{ThinWallError::NonPositiveCellArea{cell, area}});
  }
  return area;
}

double cell_ds_over_t(const ThinWallGraph& graph, std::size_t cell) {
  double sum = 0.0;
  for (const ThinWallEdge& edge : graph.cells[cell].edges) {
    const ThinWallBranch& br = graph.branches[edge.branch];
    sum += branch_length(graph, br) / br.t;
  }
  return sum;
}

std::array<double, 4> extreme_fibres(const ThinWallGraph& graph, Point centroid) {
  std::array<double, 4> d{0.0, 0.0, 0.0, 0.0};
  for (const ThinWallBranch& br : graph.branches) {
    const Point& a = graph.nodes[br.a];
    const Point& b = graph.nodes[br.b];
    const double length = branch_length(graph, br);
    // Half the thickness along the unit normal of the wall.
    const double ny = -(b.z - a.z) / length * br.t / 2.0;
    const double nz = (b.y - a.y) / length * br.t / 2.0;
    for (const Point& end : {a, b}) {
      for (const double side : {1.0, -1.0}) {
        const double y = end.y + side * ny - centroid.y;
        const double z = end.z + side * nz - centroid.z;
        d[0] = std::max(d[0], y);
        d[1] = std::max(d[1], -y);
        d[2] = std::max(d[2], z);
        d[3] = std::max(d[3], -z);
      }
    }
  }
  return d;
}

std::expected<SectionMoments, ThinWallError> wall_moments(const ThinWallGraph& graph) {
  const Point origin = box_centre(graph.nodes);
  double area = 0.0;
  double sy = 0.0;
  double sz = 0.0;
  double yy = 0.0;
  double zz = 0.0;
  double yz = 0.0;
  for (const ThinWallBranch& br : graph.branches) {
    const Point a = from(origin, graph.nodes[br.a]);
    const Point b = from(origin, graph.nodes[br.b]);
    const double tl = br.t * branch_length(graph, br);
    area += tl;
    sy += tl * (a.y + b.y) / 2.0;
    sz += tl * (a.z + b.z) / 2.0;
    yy += tl * (a.y * a.y + a.y * b.y + b.y * b.y) / 3.0;
    zz += tl * (a.z * a.z + a.z * b.z + b.z * b.z) / 3.0;
    yz += tl * (2.0 * a.y * a.z + a.y * b.z + b.y * a.z + 2.0 * b.y * b.z) / 6.0;
  }
  if (!std::isfinite(area) || !(area > 0.0)) {
    return std::unexpected(ThinWallError{ThinWallError::NonFiniteInput{"area"}});
  }
  SectionMoments m;
  m.area = area;
  const Point c{sy / area, sz / area};
  m.centroid = Point{origin.y + c.y, origin.z + c.z};
  m.iz = yy - area * c.y * c.y;
  m.iy = zz - area * c.z * c.z;
  m.iyz = yz - area * c.y * c.z;
  return m;
}

}  // namespace ksn::thinwall
