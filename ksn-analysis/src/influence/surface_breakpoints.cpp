// The exact wheel-pattern extremes on the influence surface: the reference positions that put
// some wheel on a grid line, along the rows and in Y, where the bilinear pieces of the pattern's
// effect meet, with the limits from either side where a wheel stands on a line the surface jumps at.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "ksn/analysis/influence_surface.hpp"
#include "surface_reading.hpp"

namespace ksn::analysis {
namespace {

using surface_detail::AxisRead;
using surface_detail::Side;

constexpr std::array<Side, 3> kSides{Side::Below, Side::At, Side::Above};

/// The breakpoints of one axis: the reference coordinates, ascending, and how each wheel offset
/// reads from each of them on each side.
class BreakpointAxis {
 public:
  /// `offsets` holds each wheel's offset along the axis; [lo, hi] is the scanned span of the
  /// reference point.
  BreakpointAxis(const std::vector<double>& lines, std::span<const double> offsets, double lo, double hi) {
    for (const double d : offsets) {
      const auto known = std::find_if(distinct_.begin(), distinct_.end(), [&](double e) { return same(e, d); });
      wheel_offset_.push_back(static_cast<std::size_t>(known - distinct_.begin()));
      if (known == distinct_.end()) distinct_.push_back(d);
    }
    // Coordinates that differ only by the rounding of a difference are one line: a wheel put on
    // a line through another wheel's offset must read that line, not a hair beside it.
    double scale = std::max(std::abs(lines.front()), std::abs(lines.back()));
    for (const double d : distinct_) {
      if (std::isfinite(d)) scale = std::max(scale, std::abs(d));
    }
    tolerance_ = 64.0 * std::numeric_limits<double>::epsilon() * scale;
    collect_refs(lines, lo, hi);
    reads_.reserve(refs_.size() * distinct_.size() * kSides.size());
    jumps_.assign(refs_.size(), false);
    for (std::size_t k = 0; k < refs_.size(); ++k) {
      for (const double d : distinct_) {
        const double v = snapped(lines, refs_[k] + d);
        for (const Side side : kSides) reads_.push_back(surface_detail::axis_read(lines, v, side));
        if (jumps_at(lines, v)) jumps_[k] = true;
      }
    }
  }

  std::size_t size() const { return refs_.size(); }
  /// The sides to read from reference k: the reference itself, and where the surface jumps the
  /// limits from below and above that stay inside the scanned span.
  std::size_t sides(std::size_t k, std::array<std::size_t, 3>& out) const {
    std::size_t n = 0;
    out[n++] = 1;
    if (jumps_[k]) {
      if (k > 0) out[n++] = 0;
      if (k + 1 < refs_.size()) out[n++] = 2;
    }
    return n;
  }
  const AxisRead& read(std::size_t k, std::size_t wheel, std::size_t side) const {
    return reads_[(k * distinct_.size() + wheel_offset_[wheel]) * kSides.size() + side];
  }

 private:
  static bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

  /// Every finite line - offset and the span's ends, ascending, those within the tolerance of
  /// the one kept before merged into it.
  void collect_refs(const std::vector<double>& lines, double lo, double hi) {
    std::vector<double> all{lo, hi};
    for (const double line : lines) {
      for (const double d : distinct_) all.push_back(line - d);
    }
    std::erase_if(all, [](double v) { return !std::isfinite(v); });
    std::sort(all.begin(), all.end());
    for (const double v : all) {
      if (refs_.empty() || v - refs_.back() > tolerance_) refs_.push_back(v);
    }
  }

  /// `v`, or the nearest line when it lies within the tolerance of one.
  double snapped(const std::vector<double>& lines, double v) const {
    const auto at = std::lower_bound(lines.begin(), lines.end(), v);
    double best = v;
    double gap = tolerance_;
    if (at != lines.end() && std::abs(*at - v) <= gap) {
      best = *at;
      gap = std::abs(*at - v);
    }
    if (at != lines.begin() && std::abs(*(at - 1) - v) <= gap) best = *(at - 1);
    return best;
  }

  /// On the first or last line, or on a line given twice.
  static bool jumps_at(const std::vector<double>& lines, double v) {
    const auto [first, last] = std::equal_range(lines.begin(), lines.end(), v);
    if (first == last) return false;
    return v == lines.front() || v == lines.back() || last - first > 1;
  }

  std::vector<double> distinct_;
  std::vector<std::size_t> wheel_offset_;
  double tolerance_ = 0.0;
  std::vector<double> refs_;
  std::vector<AxisRead> reads_;
  std::vector<bool> jumps_;
};

}  // namespace

Extreme surface_breakpoint_extreme(const InfluenceSurface& surface, std::span<const WheelLoad> wheels) {
  if (wheels.empty() || surface.x.empty() || surface.y.empty()) return {0.0, 0.0};
  // Along the columns the surface is the orthogonal grid's: its bilinear pieces meet where a
  // wheel stands on a column line or a row.
  const std::vector<WheelLoad> along = surface_detail::along_columns(surface, wheels);
  const PlanBox reach =
      pattern_reach({surface.x.front(), surface.x.back(), surface.y.front(), surface.y.back()}, along);
  std::vector<double> dx;
  std::vector<double> dy;
  for (const WheelLoad& w : along) {
    dx.push_back(w.dx);
    dy.push_back(w.dy);
  }
  const BreakpointAxis ax(surface.x, dx, reach.x_lo, reach.x_hi);
  const BreakpointAxis ay(surface.y, dy, reach.y_lo, reach.y_hi);
  const std::size_t per_row = ay.size();
  return fold_positions(ax.size() * per_row, [&](std::size_t p, RunningExtremes& e) {
    const std::size_t kx = p / per_row;
    const std::size_t ky = p % per_row;
    std::array<std::size_t, 3> sx{};
    std::array<std::size_t, 3> sy{};
    const std::size_t nsx = ax.sides(kx, sx);
    const std::size_t nsy = ay.sides(ky, sy);
    for (std::size_t a = 0; a < nsx; ++a) {
      for (std::size_t b = 0; b < nsy; ++b) {
        double effect = -0.0;
        for (std::size_t w = 0; w < wheels.size(); ++w) {
          effect += wheels[w].load * surface_detail::blend(surface, ax.read(kx, w, sx[a]), ay.read(ky, w, sy[b]));
        }
        e.add(effect);
      }
    }
  });
}

}  // namespace ksn::analysis
