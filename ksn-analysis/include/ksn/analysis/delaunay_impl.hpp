// Internals of the Delaunay module exposed for its tests: the Hilbert key of one grid cell and
// the triangulation with point location forced to the linear scan.
#pragma once

#include <cstdint>

#include "ksn/analysis/delaunay.hpp"

namespace ksn::delaunay_impl {

/// How each inserted point finds its cavity.
enum class Location {
  Walk,  ///< walk from the newest triangle, flood the cavity; scan when the walk gives up
  Scan,  ///< test every triangle (the fallback, forced)
};

std::vector<DelaunayTriangle> triangulate(std::span<const PlanePoint> points,
                                          std::span<const std::size_t> order, Location location);

/// Hilbert index of cell (gx, gy) of the 65536 x 65536 grid.
std::uint32_t hilbert_key(std::uint32_t gx, std::uint32_t gy);

}  // namespace ksn::delaunay_impl
