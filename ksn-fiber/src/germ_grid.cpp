// Cell-centred germ grids over a section polygon's bounding box.
#include <cmath>
#include <stdexcept>

#include "ksn/fiber/mesh.hpp"
#include "ksn/text/format.hpp"
#include "mesh_geometry.hpp"

namespace ksn::fiber {

// Lays cell centres over the polygon's bounding box and keeps those for which `detail::turn` is
// positive against each edge, so the outline must be convex and listed in the sense that makes its
// interior positive; points on an edge are dropped. A bad spacing throws, an oversized grid comes
// back as an error, and a box without finite, positive sides gives an empty list. Germs run along
// y within rows of rising z.
std::expected<std::vector<MeshPoint>, MeshError> germ_grid(std::span<const MeshPoint> polygon, double spacing) {
  if (!(std::isfinite(spacing) && spacing > 0.0)) {
    throw std::logic_error(text::format("germ spacing must be finite and > 0, got {}", spacing));
  }
  std::vector<MeshPoint> germs;
  const detail::Box box = detail::bounding_box(polygon);
  const double w = box.width();
  const double h = box.height();
  if (!(std::isfinite(w) && w > 0.0 && std::isfinite(h) && h > 0.0)) return germs;
  // Counted in doubles, which cannot wrap: a tiny spacing is refused before any point is made.
  const double columns = std::max(1.0, std::ceil(w / spacing));
  const double rows = std::max(1.0, std::ceil(h / spacing));
  if (!(columns * rows <= kMaxGridCandidates)) {
    return std::unexpected(MeshError{MeshError::GridTooLarge{columns, rows, spacing}});
  }
  const auto ny = static_cast<std::size_t>(columns);
  const auto nz = static_cast<std::size_t>(rows);
  // The cells fill the box exactly, so they shrink rather than overhang: a width of 1.0 at spacing
  // 0.3 gives 4 columns of 0.25.
  const double dy = w / columns;
  const double dz = h / rows;
  const std::size_t n = polygon.size();
  for (std::size_t r = 0; r < nz; ++r) {
    const double z = box.zmin + (static_cast<double>(r) + 0.5) * dz;
    for (std::size_t c = 0; c < ny; ++c) {
      const MeshPoint p{box.ymin + (static_cast<double>(c) + 0.5) * dy, z};
      bool inside = true;
      for (std::size_t k = 0; k < n && inside; ++k) inside = detail::turn(polygon[k], polygon[(k + 1) % n], p) > 0.0;
      if (inside) germs.push_back(p);
    }
  }
  return germs;
}

}  // namespace ksn::fiber
