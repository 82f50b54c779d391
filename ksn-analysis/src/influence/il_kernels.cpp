// Ordinates, sign-split areas and exact integrals of a piecewise-linear influence line.
#include "ksn/analysis/il_kernels.hpp"

#include <algorithm>
#include <cmath>

#include "ksn/analysis/il_segment.hpp"

namespace ksn::analysis {
namespace {

/// min and max that take the segment end when the bound is NaN.
double min_bound(double end, double bound) { return std::isnan(bound) ? end : std::min(end, bound); }
double max_bound(double end, double bound) { return std::isnan(bound) ? end : std::max(end, bound); }

/// The ordinate of segment i at s, interpolated from its left end.
double interpolate(const InfluenceLine& line, std::size_t i, double s) {
  // Divides by the segment's width, so callers must first rule out a degenerate segment, as
  // add_part and il_integral_between do.
  const double x0 = line.x[i];
  const double v0 = line.values[i];
  return v0 + ((line.values[i + 1] - v0) * (s - x0)) / (line.x[i + 1] - x0);
}

/// Adds the part [s0, s1] of segment i to the areas.
void add_part(const InfluenceLine& line, std::size_t i, double s0, double s1, SignedAreas& areas) {
  const double len = s1 - s0;
  // A segment too short to divide by its width is taken as flat at its left value. A NaN value
  // then joins neither sum, since both comparisons below fail.
  if (segment_is_degenerate(line, i)) {
    const double v = line.values[i];
    const double area = (len * (v + v)) * 0.5;
    if (v >= 0.0) {
      areas.first += area;
    } else if (v <= 0.0) {
      areas.second += area;
    }
    return;
  }
  add_split_trapezoid(len, interpolate(line, i, s0), interpolate(line, i, s1), areas);
}

}  // namespace

// partition_point finds the first node not left of xq, and stepping back one gives the segment
// ending there, so a query on an interior node reads the segment to its left. With nodes 0, 5 and
// 10, xq = 5 gives segment 0 and xq = 12 is clamped to segment 1. Nodes must ascend and number at
// least two, since n - 2 would wrap below that.
std::size_t il_segment_of(const InfluenceLine& line, double xq) {
  const std::size_t n = line.x.size();
  const auto p = static_cast<std::size_t>(std::partition_point(line.x.begin(), line.x.end(),
                                                               [&](double xk) { return xk < xq; }) -
                                          line.x.begin());
  const std::size_t i = p == 0 ? 0 : p - 1;
  return std::min(i, n - 2);
}

bool segment_is_degenerate(const InfluenceLine& line, std::size_t i) {
  return std::fabs(line.x[i + 1] - line.x[i]) < kDegenerateSegment;
}

void add_split_trapezoid(double h, double a, double b, SignedAreas& areas) {
  if (a >= 0.0 && b >= 0.0) {
    areas.first += (h * (a + b)) * 0.5;
  } else if (a <= 0.0 && b <= 0.0) {
    areas.second += (h * (a + b)) * 0.5;
  } else {
    // NaN aside, the signs are strictly opposite here, so a - b is not zero and c is the distance
    // from the left end to the crossing. For h = 6, a = 2, b = -1: c = 4, left = 4, right = -1.
    const double c = (a / (a - b)) * h;
    const double left = (c * 0.5) * a;
    const double right = ((h - c) * 0.5) * b;
    if (a > 0.0) {
      areas.first += left;
      areas.second += right;
    } else {
      areas.second += left;
      areas.first += right;
    }
  }
}

double il_ordinate_at(const InfluenceLine& line, double xq) {
  const std::size_t n = line.x.size();
  if (n == 0 || xq < line.x.front() || xq > line.x.back()) return 0.0;
  if (n == 1) return line.values[0];
  const std::size_t i = il_segment_of(line, xq);
  if (segment_is_degenerate(line, i)) return line.values[i];
  const double t = (xq - line.x[i]) / (line.x[i + 1] - line.x[i]);
  return t * line.values[i + 1] + (1.0 - t) * line.values[i];
}

SignedAreas il_signed_areas(const InfluenceLine& line) {
  SignedAreas areas{0.0, 0.0};
  for (std::size_t i = 0; i + 1 < line.x.size(); ++i) {
    add_split_trapezoid(line.x[i + 1] - line.x[i], line.values[i], line.values[i + 1], areas);
  }
  return areas;
}

SignedAreas il_signed_areas_outside(const InfluenceLine& line, double lo, double hi) {
  SignedAreas areas{0.0, 0.0};
  for (std::size_t i = 0; i + 1 < line.x.size(); ++i) {
    const double x0 = line.x[i];
    const double x1 = line.x[i + 1];
    const double f = min_bound(x1, lo);
    const double g = max_bound(x0, hi);
    // With lo = 3 and hi = 7, a segment from 0 to 10 gives the parts [0, 3] and [7, 10]. Keep lo
    // <= hi, or their overlap counts twice.
    if (x0 < f) add_part(line, i, x0, f, areas);
    if (x1 > g) add_part(line, i, g, x1, areas);
  }
  return areas;
}

double il_integral_between(const InfluenceLine& line, double a, double b) {
  if (a >= b || line.x.size() < 2) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i + 1 < line.x.size(); ++i) {
    const double lo = max_bound(line.x[i], a);
    const double hi = min_bound(line.x[i + 1], b);
    if (lo >= hi) continue;
    if (segment_is_degenerate(line, i)) {
      const double v = line.values[i];
      sum += (hi - lo) * ((v + v) * 0.5);
    } else {
      sum += (hi - lo) * ((interpolate(line, i, hi) + interpolate(line, i, lo)) * 0.5);
    }
  }
  return sum;
}

double il_block_mean(const InfluenceLine& line, double a, double length) {
  const double b = a + length;
  // Also catches a NaN length and one so small that a + length rounds back to a, either of which
  // would spoil the division below.
  if (!(b > a)) return il_ordinate_at(line, a);
  // The divisor is the block's whole length, even where it overhangs the line: over a constant
  // ordinate 1 on [0, 10], a = 8 and length = 4 give 2 / 4 = 0.5.
  return il_integral_between(line, a, b) / (b - a);
}

}  // namespace ksn::analysis
