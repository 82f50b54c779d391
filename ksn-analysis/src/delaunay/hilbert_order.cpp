// Hilbert-curve insertion order: consecutive points of the order lie close together, so the
// point-location walk of each insertion starts next to its target.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "ksn/analysis/delaunay_impl.hpp"
#include "plane_bounds.hpp"

namespace ksn {

namespace {

constexpr std::uint32_t grid_side = 65536;

std::uint32_t grid_cell(double value, double low, double extent) {
  const double cell = std::floor((value - low) / extent * double(grid_side));
  if (std::isnan(cell) || cell < 0.0) return 0;
  if (cell > double(grid_side - 1)) return grid_side - 1;
  return static_cast<std::uint32_t>(cell);
}

}  // namespace

std::uint32_t delaunay_impl::hilbert_key(std::uint32_t gx, std::uint32_t gy) {
  std::uint64_t d = 0;
  for (std::uint32_t s = grid_side / 2; s > 0; s /= 2) {
    const std::uint32_t rx = (gx & s) != 0 ? 1 : 0;
    const std::uint32_t ry = (gy & s) != 0 ? 1 : 0;
    d += std::uint64_t(s) * s * ((3 * rx) ^ ry);
    // Rotate the quadrant so that the curve's sub-square is walked in its canonical direction.
    if (ry == 0) {
      if (rx == 1) {
        gx = grid_side - 1 - gx;
        gy = grid_side - 1 - gy;
      }
      std::swap(gx, gy);
    }
  }
  return static_cast<std::uint32_t>(d);
}

std::vector<std::size_t> hilbert_insertion_order(std::span<const PlanePoint> points) {
  if (points.empty()) return {};
  const delaunay_impl::PlaneBounds box = delaunay_impl::plane_bounds(points);
  const double width = box.max_x - box.min_x;
  const double height = box.max_y - box.min_y;
  const double extent = (width > height || std::isnan(height)) ? width : height;

  std::vector<std::pair<std::uint32_t, std::size_t>> keyed(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::uint32_t gx = 0;
    std::uint32_t gy = 0;
    if (extent > 0.0) {
      gx = grid_cell(points[i].x, box.min_x, extent);
      gy = grid_cell(points[i].y, box.min_y, extent);
    }
    keyed[i] = {delaunay_impl::hilbert_key(gx, gy), i};
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::size_t> order(points.size());
  std::transform(keyed.begin(), keyed.end(), order.begin(), [](const auto& k) { return k.second; });
  return order;
}

}  // namespace ksn
