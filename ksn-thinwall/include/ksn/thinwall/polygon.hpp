// Area, centroid and second moments of a solid polygonal section with voids.
#pragma once

#include <expected>
#include <vector>

#include "ksn/thinwall/geometry.hpp"

namespace ksn::thinwall {

/// An exterior boundary and void boundaries, each an ordered vertex list closed implicitly
/// (the last vertex joins the first), in either winding.
struct PolygonSection {
  std::vector<Point> exterior;
  std::vector<std::vector<Point>> voids;
};

/// Area, centroid and centroidal second moments with the principal axes.
struct PolygonProperties {
  SectionMoments moments;
  Principal principal;
};

/// Exterior minus voids by the closed-form shoelace moment integrals. Each void must have
/// three or more vertices, a non-zero area and lie strictly inside the exterior, vertices and
/// edges (`VoidOutside`); every boundary must be a simple loop (`PolygonNotSimple`, naming
/// it) and the voids must not meet or nest (`VoidsOverlap`). `PolygonTooFew`,
/// `NonFiniteInput` ("polygon vertex") and `NonPositiveNetArea` cover the rest.
std::expected<PolygonProperties, ThinWallError> polygon_section_properties(const PolygonSection& section);

}  // namespace ksn::thinwall
