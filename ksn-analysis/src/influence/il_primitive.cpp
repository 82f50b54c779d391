// Running integrals of an influence line (signed, positive and negative parts), so that an
// integral over any interval costs two logarithmic lookups.
#include <algorithm>
#include <utility>

#include "ksn/analysis/il_kernels.hpp"
#include "ksn/analysis/il_segment.hpp"

namespace ksn::analysis {

// Entry k of each array is the integral from the first node to node k, so entry 0 stays zero. Only
// a pointer to the line is kept: the line must outlive this object, and changing its nodes or
// values would leave the sums stale.
IlPrimitive::IlPrimitive(const InfluenceLine& line) : line_(&line) {
  const std::size_t n = line.x.size();
  if (n == 0) return;
  signed_.assign(n, 0.0);
  positive_.assign(n, 0.0);
  negative_.assign(n, 0.0);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double a = line.values[k];
    const double b = line.values[k + 1];
    const double h = line.x[k + 1] - line.x[k];
    signed_[k + 1] = signed_[k] + (a + b) * h * 0.5;
    SignedAreas piece{0.0, 0.0};
    add_split_trapezoid(h, a, b, piece);
    positive_[k + 1] = positive_[k] + piece.first;
    negative_[k + 1] = negative_[k] + piece.second;
  }
}

IlPrimitive::At IlPrimitive::at(double x) const {
  const InfluenceLine& line = *line_;
  const std::size_t n = line.x.size();
  if (n == 0 || x <= line.x.front()) return {};
  // Past the last node the totals hold. Single-node lines must also stop here, because
  // il_segment_of needs two nodes.
  if (x >= line.x.back() || n == 1) return {signed_.back(), positive_.back(), negative_.back()};
  const std::size_t i = il_segment_of(line, x);
  const double vi = line.values[i];
  const double t = x - line.x[i];
  // The ordinate at x closes a partial trapezoid of width t, which is added to the sums stored at
  // the segment's left node.
  const double y =
      segment_is_degenerate(line, i) ? vi : ((line.values[i + 1] - vi) * t) / (line.x[i + 1] - line.x[i]) + vi;
  SignedAreas piece{0.0, 0.0};
  add_split_trapezoid(t, vi, y, piece);
  return {signed_[i] + (vi + y) * t * 0.5, positive_[i] + piece.first, negative_[i] + piece.second};
}

double IlPrimitive::block_mean(double a, double length) const {
  const InfluenceLine& line = *line_;
  const double b = a + length;
  if (!(b > a)) return il_ordinate_at(line, a);
  if (line.x.size() < 2) return 0.0;
  const double lo = std::max(a, line.x.front());
  const double hi = std::min(b, line.x.back());
  if (!(lo < hi)) return 0.0;
  const auto ordinate = [&](std::size_t i, double s) {
    const double vi = line.values[i];
    if (segment_is_degenerate(line, i)) return vi;
    return ((line.values[i + 1] - vi) * (s - line.x[i])) / (line.x[i + 1] - line.x[i]) + vi;
  };
  // When lo lies on an interior node, i is the segment to its left, so head has zero width and the
  // whole segments start at node i + 1. With nodes 0, 5, 10 and a block over [5, 10], i = 0, j =
  // 1, the middle difference is zero and tail carries the whole integral.
  const std::size_t i = il_segment_of(line, lo);
  const std::size_t j = il_segment_of(line, hi);
  double integral = 0.0;
  if (i == j) {
    integral = (hi - lo) * ((ordinate(i, lo) + ordinate(i, hi)) * 0.5);
  } else {
    const double head = (line.x[i + 1] - lo) * ((ordinate(i, lo) + line.values[i + 1]) * 0.5);
    const double tail = (hi - line.x[j]) * ((line.values[j] + ordinate(j, hi)) * 0.5);
    integral = head + (signed_[j] - signed_[i + 1]) + tail;
  }
  return integral / (b - a);
}

SignedAreas IlPrimitive::areas_outside(double a, double b) const {
  if (line_->x.empty()) return {0.0, 0.0};
  SignedAreas out{positive_.back(), negative_.back()};
  // An empty window cuts nothing out, so the totals stand. Otherwise at() clamps both bounds to
  // the line, and a window reaching past the ends needs no special case.
  if (a >= b) return out;
  const At lo = at(a);
  const At hi = at(b);
  out.first = out.first - (hi.positive - lo.positive);
  out.second = out.second - (hi.negative - lo.negative);
  return out;
}

}  // namespace ksn::analysis
