// Wheel patterns scanned over an influence surface: the wheel record, the box of reference
// positions that carries a pattern from one corner of a plan box to the other, its bounded
// raster, and the two-sense combination of extremes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "ksn/analysis/moving_load.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {

/// Positions per task of a parallel surface scan.
inline constexpr std::size_t kDeckPlacementChunk = 256;

/// One wheel of a pattern: offsets (m) from the pattern's reference point, and its load (the
/// effect is load x ordinate).
struct WheelLoad {
  double dx = 0.0;
  double dy = 0.0;
  double load = 0.0;
};

/// A refused surface raster: a step count above `kMaxScanSteps`, or more than
/// kMaxScanSteps + 1 positions in all.
struct ScanRasterError {
  std::uint64_t steps_x = 0;
  std::uint64_t steps_y = 0;
  /// The slide's text for the first count above the limit, else "steps_x = {}, steps_y = {}
  /// give more than {} positions per surface scan".
  std::string message() const;
};

/// The increments of a surface scan along X and Y, each checked as a slide's (0 taken as 1).
class ScanRaster {
 public:
  static std::expected<ScanRaster, ScanRasterError> of(std::uint64_t steps_x, std::uint64_t steps_y);
  ScanSteps x() const { return x_; }
  ScanSteps y() const { return y_; }
  /// (steps_x + 1)(steps_y + 1).
  std::size_t positions() const { return x_.positions() * y_.positions(); }

 private:
  ScanRaster(ScanSteps x, ScanSteps y) : x_(x), y_(y) {}
  ScanSteps x_;
  ScanSteps y_;
};

/// Plan box (lo, hi) along each axis of what a pattern scans: grid lines or deck points.
struct PlanBox {
  double x_lo = 0.0;
  double x_hi = 0.0;
  double y_lo = 0.0;
  double y_hi = 0.0;
};

/// Reference positions (i step_x + x0, j step_y + y0), i in 0..ix, j in 0..iy, position
/// p = i (iy + 1) + j (Y varies fastest).
struct PatternRaster {
  double x0 = 0.0;
  double step_x = 0.0;
  double y0 = 0.0;
  double step_y = 0.0;
  std::size_t ix = 1;
  std::size_t iy = 1;

  std::size_t positions() const { return (ix + 1) * (iy + 1); }
  double ref_x(std::size_t i) const { return static_cast<double>(i) * step_x + x0; }
  double ref_y(std::size_t j) const { return static_cast<double>(j) * step_y + y0; }
};

/// @brief The box of reference points a pattern scans over `box`: from the wheel of largest dx
/// on `box.x_lo` to the wheel of smallest dx on `box.x_hi` (likewise along Y). The offsets'
/// extents are folded from 0, so the reference point always counts, and NaN offsets are skipped.
PlanBox pattern_reach(const PlanBox& box, std::span<const WheelLoad> wheels);

/// @brief The raster of `steps` increments across `pattern_reach` of the box, its corners
/// included.
PatternRaster pattern_raster(const PlanBox& box, std::span<const WheelLoad> wheels, const ScanRaster& steps);

/// @brief The effect of the pattern with its reference at (rx, ry): from -0.0, load x
/// `ordinate(dx + rx, dy + ry)` added wheel by wheel in list order.
template <class Ordinate>
double wheels_effect(std::span<const WheelLoad> wheels, double rx, double ry, const Ordinate& ordinate) {
  double e = -0.0;
  for (const WheelLoad& w : wheels) e += w.load * ordinate(w.dx + rx, w.dy + ry);
  return e;
}

/// @brief The extremes of the values that `visit(p, extremes)` adds for positions p = 0 .. n-1,
/// folded per chunk of `kDeckPlacementChunk` positions on the worker pool and the chunks in
/// order, so the result does not depend on the thread count.
template <class Visit>
Extreme fold_positions(std::size_t n, const Visit& visit) {
  const std::size_t chunks = (n + kDeckPlacementChunk - 1) / kDeckPlacementChunk;
  const auto partial = pool::par_map(chunks, 1, [&](std::size_t c) {
    poll_interrupt();
    RunningExtremes e;
    const std::size_t end = std::min(n, (c + 1) * kDeckPlacementChunk);
    for (std::size_t p = c * kDeckPlacementChunk; p < end; ++p) visit(p, e);
    return e;
  });
  RunningExtremes total;
  for (const RunningExtremes& e : partial) total.merge(e);
  return total.pair();
}

/// The pattern with every dx negated, in the same order.
std::vector<WheelLoad> reversed_pattern(std::span<const WheelLoad> wheels);

/// The larger maximum and the smaller minimum of two extremes, each chosen separately; a NaN
/// side yields the other side's value.
Extreme wider_extreme(Extreme a, Extreme b);

/// @brief `scan(wheels)`, widened by `scan` of the pattern with every dx negated when
/// `both_sens` is set: the two travel senses of a convoy.
template <class Scan>
Extreme convoy_extreme(std::span<const WheelLoad> wheels, bool both_sens, const Scan& scan) {
  const Extreme ahead = scan(wheels);
  if (!both_sens) return ahead;
  const std::vector<WheelLoad> back = reversed_pattern(wheels);
  return wider_extreme(ahead, scan(std::span<const WheelLoad>(back)));
}

}  // namespace ksn::analysis
