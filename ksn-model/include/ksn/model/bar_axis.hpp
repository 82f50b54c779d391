// The axis of a bar between its two ends: the node chord moved by the rigid end offsets.
#pragma once

#include "ksn/model/records.hpp"

namespace ksn::model {

/// @brief The vector from a bar's origin end to its extremity end: from node `p1` to node
/// `p2`, moved by the difference of the end offsets. The bar's frame and flexible length
/// follow it, so a rigid-body motion of the nodes strains nothing; a bar without offsets, or
/// with equal ones, gets the node chord bit for bit.
/// @param[in] p1, p2 positions of the origin and extremity nodes
Vec3 bar_axis(const Vec3& p1, const Vec3& p2, const Bar& bar);

/// Unit local axes of a bar: x along its axis, z the part of global +Z normal to it (y along
/// global +Y for a vertical bar), both rolled by beta about x.
struct LocalAxes {
  Vec3 x, y, z;
};

/// @brief The local axes of a bar along `axis` rolled by `beta` (radians); `axis` must not be
/// zero.
LocalAxes local_axes(const Vec3& axis, double beta);

}  // namespace ksn::model
