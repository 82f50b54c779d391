// The coupled frame-and-cable linearisation about a displaced state.
#include "ksn/analysis/cable_tangent.hpp"

#include <algorithm>
#include <stdexcept>

#include "ksn/analysis/csc_triplets.hpp"
#include "ksn/elements/catenary.hpp"

namespace ksn::analysis {

// Solves each cable between its displaced anchors and turns the solutions into what a linearised
// system needs: stiffness entries to add to the frame's, and the load that a change of unstressed
// length puts on the nodes. Displacements come in as six global values per node, while matrices
// and forces leave in the nodes' support frames. Cable states carry their anchors' positions in
// the node list, so the later steps need no id lookup.
std::vector<model::Vec3> model_node_positions(std::span<const model::Node> nodes) {
  std::vector<model::Vec3> out;
  out.reserve(nodes.size());
  for (const model::Node& n : nodes) out.push_back(n.pos);
  return out;
}

model::Vec3 displaced_node(std::span<const model::Vec3> positions, std::span<const double> u_full,
                           std::size_t position) {
  // Only the three translations are read, so the check asks for 6 * position + 3 values: node 2
  // uses entries 12 to 14 and needs at least 15.
  if (position >= positions.size() || 6 * position + 3 > u_full.size()) {
    throw std::logic_error("cable anchor outside the node layout");
  }
  const model::Vec3& x = positions[position];
  const double* u = &u_full[6 * position];
  return {x.x + u[0], x.y + u[1], x.z + u[2]};
}

// Stops at the first cable that cannot be solved and names it in the error, so a returned list is
// complete and in the order of `cables`. An anchor missing from the index is a caller's mistake
// and throws instead.
std::expected<std::vector<CableElementState>, CableStaticError> cable_states_at(
    std::span<const model::CableElement> cables,
    const std::unordered_map<model::Id, std::size_t>& node_index,
    std::span<const model::Vec3> node_positions, std::span<const double> u_full,
    const elements::CatenaryOptions& element_options) {
  std::vector<CableElementState> out;
  out.reserve(cables.size());
  for (const model::CableElement& c : cables) {
    const auto a = node_index.find(c.n1);
    const auto b = node_index.find(c.n2);
    if (a == node_index.end() || b == node_index.end()) {
      throw std::logic_error("cable anchor missing from the node index");
    }
    auto solved = elements::solve_cable_element_3d(displaced_node(node_positions, u_full, a->second),
                                                   displaced_node(node_positions, u_full, b->second),
                                                   c.l0, c.ea, c.w, element_options);
    if (!solved) {
      return std::unexpected(CableStaticError{CableStaticError::Cable{c.id, std::move(solved.error())}});
    }
    out.push_back({a->second, b->second, *solved});
  }
  return out;
}

elements::Mat12 cable_tangent_matrix(const elements::CableElementForces& solution,
                                     const assembly::SupportFrames& frames, std::size_t anchor1,
                                     std::size_t anchor2) {
  const elements::CableMatrix6 k6 = elements::cable_element_stiffness(solution);
  elements::Mat12 m;
  for (std::size_t r = 0; r < 6; ++r) {
    // The cable's stiffness covers only the three translations of each end; kCableLocalDofs places
    // its 6 rows and columns among the 12 of a two-node element.
    for (std::size_t c = 0; c < 6; ++c) m(kCableLocalDofs[r], kCableLocalDofs[c]) = k6[6 * r + c];
  }
  return assembly::rotate_to_support_frames(m, frames, anchor1, anchor2);
}

std::vector<solver::Triplet> coupled_tangent_triplets(const solver::CscMatrix& k_frame,
                                                      std::span<const CableElementState> states,
                                                      const assembly::SupportFrames& frames,
                                                      const assembly::DofMap& dofs) {
  // Cable entries are appended to the frame's rather than merged, so one matrix position can occur
  // several times and whoever builds the matrix must sum the duplicates.
  std::vector<solver::Triplet> out = csc_to_triplets(k_frame, 1.0);
  for (const CableElementState& s : states) {
    const elements::Mat12 m = cable_tangent_matrix(s.solution, frames, s.anchor1, s.anchor2);
    for_each_free_cable_pair(dofs, s.anchor1, s.anchor2,
                             [&](std::size_t ea, std::size_t eb, std::size_t a, std::size_t b) {
                               out.push_back({ea, eb, m(a, b)});
                             });
  }
  return out;
}

void add_node_force_in_frame(std::span<double> v, const assembly::SupportFrames& frames,
                             std::size_t node, const model::Vec3& f) {
  if (6 * node + 3 > v.size() || node >= frames.size()) {
    throw std::logic_error("node outside the full layout");
  }
  const double g[3] = {f.x, f.y, f.z};
  for (std::size_t k = 0; k < 3; ++k) {
    if (frames[node]) {
      const elements::Mat6& r = *frames[node];
      double sum = 0.0;
      // Summing over the row index applies the transpose of r, taking the global force into the
      // node's support frame. The result is added to v, so forces from several cables at one node
      // accumulate.
      for (std::size_t j = 0; j < 3; ++j) sum += r(j, k) * g[j];
      v[6 * node + k] += sum;
    } else {
      v[6 * node + k] += g[k];
    }
  }
}

// Derivative of the cable's end forces with respect to its unstressed length l0, with both anchors
// held still. `v` is cleared first, so it holds this one cable's load and nothing the caller had
// in it.
void cable_l0_load(std::span<double> v, double w, std::size_t anchor1, std::size_t anchor2,
                   const elements::CableElementForces& solution,
                   const assembly::SupportFrames& frames) {
  std::fill(v.begin(), v.end(), 0.0);
  const elements::CableEndForces& s = solution.end_forces;
  const elements::CatenaryClosure c = elements::catenary_closure(s.h, s.v1, s.l0, s.ea, s.w);
  // Holding the chord fixed: F (dH, dV) + g dl0 = 0.
  const double det = c.f11 * c.f22 - c.f12 * c.f12;
  // Cramer's rule for the symmetric 2 by 2 system. With f11 = 2, f12 = 1, f22 = 3, dx_dl0 = 1 and
  // dz_dl0 = 2, det is 5, dh = -0.2 and dv = -0.6, and the first row checks: 2 * -0.2 - 0.6 + 1 =
  // 0.
  const double dh = -(c.f22 * c.dx_dl0 - c.f12 * c.dz_dl0) / det;
  const double dv = -(c.f11 * c.dz_dl0 - c.f12 * c.dx_dl0) / det;
  const model::Vec3& d = solution.axis_h;
  add_node_force_in_frame(v, frames, anchor1, {dh * d.x, dh * d.y, dv});
  // The horizontal parts cancel between the ends, but a longer cable is also heavier: the vertical
  // parts sum to -w, the weight of one added unit of length.
  add_node_force_in_frame(v, frames, anchor2, {-dh * d.x, -dh * d.y, -(dv + w)});
}

}  // namespace ksn::analysis
