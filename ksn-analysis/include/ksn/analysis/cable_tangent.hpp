// Linearisation of a frame-and-cable structure about one displaced state: the cables solved at
// that geometry, the coupled tangent as triplets, the load of a change of one cable's unstrained
// length, and nodal forces in a node's support frame.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <unordered_map>
#include <vector>

#include "ksn/analysis/cable_static_error.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/elements/cable_element.hpp"
#include "ksn/elements/matrix.hpp"
#include "ksn/model/records.hpp"
#include "ksn/solver/csc_matrix.hpp"

namespace ksn::analysis {

/// One cable element solved at a state.
struct CableElementState {
  /// Positions of the anchor nodes (the cable's n1, n2) in the model's node list.
  std::size_t anchor1 = 0;
  std::size_t anchor2 = 0;
  elements::CableElementForces solution;
};

/// @brief The reference position of every node, in node order.
std::vector<model::Vec3> model_node_positions(std::span<const model::Node> nodes);

/// @brief The point of node `position` moved by the translations of a full-layout vector.
model::Vec3 displaced_node(std::span<const model::Vec3> positions, std::span<const double> u_full,
                           std::size_t position);

/// @brief Every cable solved between its displaced anchors, in model cable order.
/// @return `Cable` with the first failing cable's id (no partial list)
/// @throws std::logic_error on an anchor that does not resolve or lies outside the vectors
std::expected<std::vector<CableElementState>, CableStaticError> cable_states_at(
    std::span<const model::CableElement> cables,
    const std::unordered_map<model::Id, std::size_t>& node_index,
    std::span<const model::Vec3> node_positions, std::span<const double> u_full,
    const elements::CatenaryOptions& element_options);

/// @brief The 12 x 12 tangent of a solved cable, [K, −K; −K, K] on the translations of its two
/// anchors (rotations zero), in the support frames of its anchor nodes.
elements::Mat12 cable_tangent_matrix(const elements::CableElementForces& solution,
                                     const assembly::SupportFrames& frames, std::size_t anchor1,
                                     std::size_t anchor2);

/// The translational local DOFs of a cable's 12 x 12 matrix, in visiting order.
inline constexpr std::size_t kCableLocalDofs[6] = {0, 1, 2, 6, 7, 8};

/// @brief Calls fn(row equation, column equation, local row, local column) for every ordered
/// pair of a cable's six translations whose two DOFs are free, rows then columns in the order
/// of `kCableLocalDofs`.
template <class Fn>
void for_each_free_cable_pair(const assembly::DofMap& dofs, std::size_t anchor1, std::size_t anchor2,
                              Fn&& fn) {
  const auto eq = dofs.element_equations(anchor1, anchor2);
  for (std::size_t a : kCableLocalDofs) {
    if (!eq[a]) continue;
    for (std::size_t b : kCableLocalDofs) {
      if (eq[b]) fn(*eq[a], *eq[b], a, b);
    }
  }
}

/// @brief The frame's stored entries in column order, then every cable's entries (zeros kept,
/// blocked DOFs skipped); duplicates are left for the sparse build to sum.
std::vector<solver::Triplet> coupled_tangent_triplets(const solver::CscMatrix& k_frame,
                                                      std::span<const CableElementState> states,
                                                      const assembly::SupportFrames& frames,
                                                      const assembly::DofMap& dofs);

/// @brief v[6 n + k] += (Rᵀ f)_k for k = 0, 1, 2 (R the node's support frame; f itself when
/// the node has none).
void add_node_force_in_frame(std::span<double> v, const assembly::SupportFrames& frames,
                             std::size_t node, const model::Vec3& f);

/// @brief Clears v and fills it with the derivative, at fixed anchors, of the forces one cable
/// exerts on its anchors with respect to its unstrained length.
void cable_l0_load(std::span<double> v, double w, std::size_t anchor1, std::size_t anchor2,
                   const elements::CableElementForces& solution,
                   const assembly::SupportFrames& frames);

}  // namespace ksn::analysis
