// Section properties of a thin-walled section given by its wall mid-line graph.
#pragma once

#include <expected>

#include "ksn/thinwall/geometry.hpp"

namespace ksn::thinwall {

/// Validates `graph` (checks in a fixed order, the first failure returned) and computes
/// area, centroid, second moments, principal axes, St-Venant J, shear centre, warping
/// constant and reduced shear areas. Walls that overlap (a wall given twice), a cell edge of a
/// sign other than +1 or -1, a cell that runs along a wall twice or repeats the loops of the
/// cells before it, and a closed loop of walls that no cell declares are refused. A section
/// with cells takes the closed-section sectorial coordinate for its shear centre and warping
/// constant. Everything is integrated about the centre of the nodes' box, so a section drawn
/// in site coordinates far from the origin gives the properties it gives drawn near it.
std::expected<ThinWallProperties, ThinWallError> thin_wall_properties(const ThinWallGraph& graph);

}  // namespace ksn::thinwall
