// A mode's motion at one node in global axes, for the wind forces that act on it: a mode shape
// keeps each node's DOF axes, which a support frame turns about Z.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "ksn/assembly/support_frames.hpp"

namespace ksn::analysis::detail {

/// @brief (ux, uy, uz, rx, ry, rz) in global axes of the full-layout `shape` at the node at
/// `position`: S u where the node has a support frame S, else its own six values.
std::array<double, 6> global_node_motion(std::span<const double> shape, const assembly::SupportFrames& frames,
                                         std::size_t position);

}  // namespace ksn::analysis::detail
