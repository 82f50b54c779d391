// Support frames: the axes, rotated about global Z, in which a supported node carries
// its six DOFs; and the congruence transforms that carry element matrices into them.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ksn/elements/matrix.hpp"
#include "ksn/model/model.hpp"

namespace ksn::assembly {

/// @brief Per node (model node order) its frame S, or absent for the global axes.
///
/// S = blockdiag(R, R), R the rotation by the support angle about global Z, whose columns
/// are the support axes in global components; u_global = S u_frame and
/// F_frame = S^T F_global.
using SupportFrames = std::vector<std::optional<elements::Mat6>>;

/// @brief blockdiag(R, R) with R = [[c, -s, 0], [s, c, 0], [0, 0, 1]], c = cos(alpha),
/// s = sin(alpha).
/// @param[in] alpha rotation about global Z, radians
elements::Mat6 support_frame_matrix(double alpha);

/// @brief Frames of the nodes whose support gives a non-zero `rot_alpha` (NaN counts as
/// non-zero; a later support of the same node replaces the frame of an earlier one).
/// A support on an unknown node is ignored.
/// @return one entry per node of the model
SupportFrames support_frames(const model::Model& model, const model::ModelIndex& index);

/// @brief t^T k t, e.g. for support frames or eccentric links.
elements::Mat12 mat12_congruence(const elements::Mat12& k, const elements::Mat12& t);

/// @brief blockdiag(Sa, Sb), identity blocks for unframed nodes.
/// @throws std::logic_error when a or b is not a position of `frames`
elements::Mat12 support_frame_transform(const SupportFrames& frames, std::size_t a, std::size_t b);

/// @brief An element matrix in global node DOFs turned into the support frames of its
/// nodes: T^T k T with T = blockdiag(Sa, Sb), identity blocks for unframed nodes.
/// @param[in] k 12x12 in global DOFs, node at position a first, node at position b second
/// @param[in] frames support frames of the model
/// @param[in] a, b node positions (model node order)
/// @return k itself when neither node has a frame
/// @throws std::logic_error when a or b is not a position of `frames`
elements::Mat12 rotate_to_support_frames(const elements::Mat12& k, const SupportFrames& frames,
                                         std::size_t a, std::size_t b);

}  // namespace ksn::assembly
