// The pivot-parameter search of one curvature direction.
#include "ray_search.hpp"

#include <algorithm>
#include <cmath>

namespace ksn::rc::detail {

namespace {

constexpr int kScanSteps = 512;
constexpr int kBisections = 80;

double grid(int k) { return 3.0 * k / kScanSteps; }

}  // namespace

RaySearch::Point RaySearch::point(const PivotDiagram& pivots, double q) {
  Point p{pivots.resultants(s_, q, count_)};
  p.cut = ray_.cut(p.forces);
  p.along = ray_.along(p.forces);
  return p;
}

bool RaySearch::brackets(const Point& lo, const Point& hi) {
  const bool opposite = (lo.cut < 0.0 && hi.cut > 0.0) || (lo.cut > 0.0 && hi.cut < 0.0);
  return (lo.cut == 0.0 || hi.cut == 0.0 || opposite) && (lo.along > 0.0 || hi.along > 0.0);
}

std::optional<RayPoint> RaySearch::at_angle(double angle, std::optional<double> hint) {
  const PivotDiagram pivots(s_, law_, angle == 0.0 ? ray_.dir : ray_.dir.turned(angle));
  const auto at = [&](int k) { return point(pivots, grid(k)); };
  if (!hint) {
    Point lo = at(0);
    for (int k = 1; k <= kScanSteps; ++k) {
      const Point hi = at(k);
      if (brackets(lo, hi)) return bisect(pivots, grid(k - 1), lo, grid(k), hi);
      lo = hi;
    }
    return std::nullopt;
  }
  int k_lo = std::clamp(static_cast<int>(std::ceil(*hint * kScanSteps / 3.0)), 1, kScanSteps) - 1;
  int k_hi = k_lo + 1;
  Point lo = at(k_lo);
  Point hi = at(k_hi);
  if (brackets(lo, hi)) return bisect(pivots, grid(k_lo), lo, grid(k_hi), hi);
  while (k_lo > 0 || k_hi < kScanSteps) {
    if (k_lo > 0) {
      const Point below = at(k_lo - 1);
      if (brackets(below, lo)) return bisect(pivots, grid(k_lo - 1), below, grid(k_lo), lo);
      lo = below;
      --k_lo;
    }
    if (k_hi < kScanSteps) {
      const Point above = at(k_hi + 1);
      if (brackets(hi, above)) return bisect(pivots, grid(k_hi), hi, grid(k_hi + 1), above);
      hi = above;
      ++k_hi;
    }
  }
  return std::nullopt;
}

// Bisection keeping the cut value's sign at the lower end (a zero counting as positive); the
// result is the plane last taken as the upper end. It stops once the bracket holds no double
// between its ends, where further halvings would change nothing.
RayPoint RaySearch::bisect(const PivotDiagram& pivots, double a, const Point& lo, double b, const Point& hi) {
  RcForces upper = hi.forces;
  const bool lo_positive = lo.cut >= 0.0;
  for (int i = 0; i < kBisections; ++i) {
    const double mid = 0.5 * (a + b);
    if (mid == a || mid == b) break;
    const Point m = point(pivots, mid);
    if ((m.cut >= 0.0) == lo_positive) {
      a = mid;
    } else {
      b = mid;
      upper = m.forces;
    }
  }
  const double length = std::sqrt(upper.n * upper.n + upper.my * upper.my + upper.mz * upper.mz);
  return RayPoint{upper, b, length > 0.0 ? ray_.across(upper) / length : 0.0};
}

}  // namespace ksn::rc::detail
