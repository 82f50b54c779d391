// Sectorial coordinates, shear centre and warping constant.
#include "ksn/thinwall/sectorial.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

namespace ksn::thinwall {

namespace {

// Propagates ω from node 0; `branch_flow` (empty for the open section) is each
// branch's circulation in its a-to-b direction.
std::vector<double> propagate(const ThinWallGraph& graph, Point pole, std::span<const double> branch_flow) {
  std::vector<double> omega(graph.nodes.size(), std::numeric_limits<double>::quiet_NaN());
  if (omega.empty()) return omega;
  omega[0] = 0.0;
  for (std::size_t pass = 0; pass < graph.nodes.size(); ++pass) {
    bool changed = false;
    for (std::size_t k = 0; k < graph.branches.size(); ++k) {
      const ThinWallBranch& br = graph.branches[k];
      const Point& a = graph.nodes[br.a];
      const Point& b = graph.nodes[br.b];
      double f = (a.y - pole.y) * (b.z - a.z) - (a.z - pole.z) * (b.y - a.y);
      if (!branch_flow.empty()) f -= branch_flow[k] * branch_length(graph, br) / br.t;
      if (!std::isnan(omega[br.a]) && std::isnan(omega[br.b])) {
        omega[br.b] = omega[br.a] + f;
        changed = true;
      } else if (std::isnan(omega[br.a]) && !std::isnan(omega[br.b])) {
        omega[br.a] = omega[br.b] - f;
        changed = true;
      }
    }
    if (!changed) break;
  }
  return omega;
}

// Whether the propagation reached every node. A node that no branch touches is never reached,
// so a stray node is refused like a wall cut off from the rest: it would otherwise shift the
// extreme fibres a section's stresses are read at.
bool all_finite(const std::vector<double>& omega) {
  for (const double w : omega) {
    if (!std::isfinite(w)) return false;
  }
  return true;
}

std::vector<double> sectorial_about(const ThinWallGraph& graph, Point pole, std::span<const double> circulation) {
  return circulation.empty() ? sectorial_coordinates(graph, pole)
                             : closed_sectorial_coordinates(graph, pole, circulation);
}

ThinWallError not_finite(const char* what) { return ThinWallError{ThinWallError::NonFiniteInput{what}}; }

}  // namespace

std::vector<double> sectorial_coordinates(const ThinWallGraph& graph, Point pole) { return propagate(graph, pole, {}); }

std::vector<double> closed_sectorial_coordinates(const ThinWallGraph& graph, Point pole,
                                                 std::span<const double> circulation) {
  std::vector<double> flow(graph.branches.size(), 0.0);
  for (std::size_t i = 0; i < graph.cells.size(); ++i) {
    for (const ThinWallEdge& edge : graph.cells[i].edges) {
      flow[edge.branch] += reversed(edge) ? -circulation[i] : circulation[i];
    }
  }
  return propagate(graph, pole, flow);
}

std::expected<ShearCentre, ThinWallError> shear_centre_and_warping(const ThinWallGraph& graph,
                                                                   const SectionMoments& moments,
                                                                   std::span<const double> circulation) {
  const Point c = moments.centroid;
  const std::vector<double> omega = sectorial_about(graph, c, circulation);
  if (!all_finite(omega)) return std::unexpected(not_finite("sectorial omega (disconnected graph)"));

  double i_wy = 0.0;
  double i_wz = 0.0;
  for (const ThinWallBranch& br : graph.branches) {
    const double tl = br.t * branch_length(graph, br);
    const double wa = omega[br.a];
    const double wb = omega[br.b];
    const double ya = graph.nodes[br.a].y - c.y;
    const double yb = graph.nodes[br.b].y - c.y;
    const double za = graph.nodes[br.a].z - c.z;
    const double zb = graph.nodes[br.b].z - c.z;
    i_wy += tl * (2.0 * wa * ya + wa * yb + wb * ya + 2.0 * wb * yb) / 6.0;
    i_wz += tl * (2.0 * wa * za + wa * zb + wb * za + 2.0 * wb * zb) / 6.0;
  }

  const double iyy = moments.iy;
  const double izz = moments.iz;
  const double iyz = moments.iyz;
  const double d = iyy * izz - iyz * iyz;
  if (!std::isfinite(d)) return std::unexpected(not_finite("sectorial (degenerate inertia)"));
  ShearCentre out;
  // Walls on one line have no shear centre of their own: keep the centroid.
  if (d > 1e-18 * (iyy + izz) * (iyy + izz)) {
    out.offset.y = (i_wz * izz - iyz * i_wy) / d;
    out.offset.z = (i_wz * iyz - iyy * i_wy) / d;
  }

  const std::vector<double> w = sectorial_about(graph, Point{c.y + out.offset.y, c.z + out.offset.z}, circulation);
  if (!all_finite(w)) return std::unexpected(not_finite("sectorial omega (shear-centre pole)"));
  double first = 0.0;
  for (const ThinWallBranch& br : graph.branches) {
    first += br.t * branch_length(graph, br) * (w[br.a] + w[br.b]) / 2.0;
  }
  const double mean = first / moments.area;
  double iw = 0.0;
  for (const ThinWallBranch& br : graph.branches) {
    const double da = w[br.a] - mean;
    const double db = w[br.b] - mean;
    iw += br.t * branch_length(graph, br) * (da * da + da * db + db * db) / 3.0;
  }
  if (!std::isfinite(iw)) return std::unexpected(not_finite("warping I_w"));
  out.warping_constant = iw;
  return out;
}

}  // namespace ksn::thinwall
