// Axis readings and the bilinear blend of the rectangular influence surface.
#include "surface_reading.hpp"

#include <algorithm>
#include <cmath>

namespace ksn::analysis::surface_detail {
namespace {

/// The count of lines below `v` (strictly, or also those equal to it with `or_equal`) by a
/// binary search written out: on lines that are not ascending it still ends inside the list.
std::size_t count_below(const std::vector<double>& lines, double v, bool or_equal) {
  std::size_t lo = 0;
  std::size_t hi = lines.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (lines[mid] < v || (or_equal && lines[mid] == v)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

/// Interval i (clamped into the list) and the fraction of `v` along it.
AxisRead on_interval(const std::vector<double>& lines, double v, std::size_t count) {
  const std::size_t i = std::min(std::max<std::size_t>(count, 1) - 1, lines.size() - 2);
  return {i, (v - lines[i]) / (lines[i + 1] - lines[i]), true};
}

}  // namespace

AxisRead axis_read(const std::vector<double>& lines, double v, Side side) {
  const double front = lines.front();
  const double back = lines.back();
  switch (side) {
    case Side::At: {
      // A NaN coordinate passes this test and reads NaN along an axis of several lines.
      if (v < front || v > back) return {};
      if (lines.size() == 1) return {0, 0.0, true};
      const std::size_t i = std::max<std::size_t>(count_below(lines, v, false), 1) - 1;
      const double width = lines[i + 1] - lines[i];
      if (std::abs(width) < 2.220446049250313e-16) return {i, 0.0, true};
      return {i, (v - lines[i]) / width, true};
    }
    case Side::Below:
      if (!(v > front && v <= back)) return {};
      return on_interval(lines, v, count_below(lines, v, false));
    case Side::Above:
      if (!(v >= front && v < back)) return {};
      return on_interval(lines, v, count_below(lines, v, true));
  }
  return {};
}

double blend(const InfluenceSurface& surface, const AxisRead& x, const AxisRead& y) {
  if (!x.inside || !y.inside) return 0.0;
  const std::size_t nx = surface.x.size();
  const std::size_t i1 = std::min(x.i + 1, nx - 1);
  const std::size_t j1 = std::min(y.i + 1, surface.y.size() - 1);
  const auto v = [&](std::size_t c, std::size_t r) { return surface.values[r * nx + c]; };
  const double tx = x.t;
  const double ty = y.t;
  return ty * ((1.0 - tx) * v(x.i, j1) + tx * v(i1, j1)) + (1.0 - ty) * ((1.0 - tx) * v(x.i, y.i) + tx * v(i1, y.i));
}

}  // namespace ksn::analysis::surface_detail
