// Whether the boundaries of a polygon section bound the region their shoelace sums
// integrate: simple loops, voids strictly inside the exterior and apart from each other.
#pragma once

#include <optional>

#include "ksn/thinwall/polygon.hpp"

namespace ksn::thinwall {

/// The first fault of the boundaries, in the order exterior, then void by void (its own
/// edges, then its edges against the exterior's, then against each earlier void):
/// `PolygonNotSimple` for a boundary whose edges cross, touch or retrace each other (an outline
/// given twice, a bow-tie), `VoidOutside` for a void edge meeting an exterior edge,
/// `VoidsOverlap` for two voids that meet or nest. Repeated consecutive vertices (a closing
/// vertex given again) are not edges. The vertices are finite.
std::optional<ThinWallError> boundary_fault(const PolygonSection& section);

}  // namespace ksn::thinwall
