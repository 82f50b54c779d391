// The raster and the two-sense combination shared by the rectangular and the scattered
// influence surfaces.
#include "ksn/analysis/wheel_pattern.hpp"

#include <cmath>

#include "ksn/text/format.hpp"

namespace ksn::analysis {

// Sets out the positions at which a wheel pattern is scanned over a surface and merges the
// extremes found. ScanRaster::of bounds the number of positions, pattern_raster spreads them over
// the range given by pattern_reach, and reversed_pattern with wider_extreme serve a scan in both
// senses.
std::string ScanRasterError::message() const {
  if (steps_x > kMaxScanSteps) return ScanStepsError{steps_x}.message();
  if (steps_y > kMaxScanSteps) return ScanStepsError{steps_y}.message();
  return text::format("steps_x = {}, steps_y = {} give more than {} positions per surface scan", steps_x, steps_y,
                      kMaxScanSteps + 1);
}

std::expected<ScanRaster, ScanRasterError> ScanRaster::of(std::uint64_t steps_x, std::uint64_t steps_y) {
  const auto x = ScanSteps::of(steps_x);
  const auto y = ScanSteps::of(steps_y);
  if (!x || !y) return std::unexpected(ScanRasterError{steps_x, steps_y});
  // Both factors are at most 1e9 + 1, so the product cannot wrap.
  if (x->positions() * y->positions() > kMaxScanSteps + 1) return std::unexpected(ScanRasterError{steps_x, steps_y});
  return ScanRaster(*x, *y);
}

PlanBox pattern_reach(const PlanBox& box, std::span<const WheelLoad> wheels) {
  // Starting from 0 counts the reference point as if it were a wheel. On a box from 0 to 10 in X,
  // wheels at dx = 2 and 4 give a reach of -4 to 10, not -4 to 8.
  double dx_min = 0.0;
  double dx_max = 0.0;
  double dy_min = 0.0;
  double dy_max = 0.0;
  for (const WheelLoad& w : wheels) {
    if (w.dx < dx_min) dx_min = w.dx;
    if (w.dx > dx_max) dx_max = w.dx;
    if (w.dy < dy_min) dy_min = w.dy;
    if (w.dy > dy_max) dy_max = w.dy;
  }
  return {box.x_lo - dx_max, box.x_hi - dx_min, box.y_lo - dy_max, box.y_hi - dy_min};
}

PatternRaster pattern_raster(const PlanBox& box, std::span<const WheelLoad> wheels, const ScanRaster& steps) {
  const PlanBox reach = pattern_reach(box, wheels);
  PatternRaster r;
  r.ix = steps.x().increments();
  r.iy = steps.y().increments();
  r.x0 = reach.x_lo;
  r.step_x = (reach.x_hi - r.x0) / static_cast<double>(r.ix);
  r.y0 = reach.y_lo;
  r.step_y = (reach.y_hi - r.y0) / static_cast<double>(r.iy);
  return r;
}

std::vector<WheelLoad> reversed_pattern(std::span<const WheelLoad> wheels) {
  std::vector<WheelLoad> out;
  out.reserve(wheels.size());
  // Only dx changes sign; dy is kept, so each wheel stays on its side in Y.
  for (const WheelLoad& w : wheels) out.push_back({-w.dx, w.dy, w.load});
  return out;
}

// A NaN on one side yields to the other side's number, and the result is NaN only when both are.
Extreme wider_extreme(Extreme a, Extreme b) {
  const auto larger = [](double p, double q) {
    if (std::isnan(p)) return q;
    if (std::isnan(q)) return p;
    return q > p ? q : p;
  };
  const auto smaller = [](double p, double q) {
    if (std::isnan(p)) return q;
    if (std::isnan(q)) return p;
    return q < p ? q : p;
  };
  return {larger(a.first, b.first), smaller(a.second, b.second)};
}

}  // namespace ksn::analysis
