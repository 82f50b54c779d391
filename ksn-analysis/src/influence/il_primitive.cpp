// Running integrals of an influence line (signed, positive and negative parts), so that an
// integral over any interval costs two logarithmic lookups.
#include <utility>

#include "ksn/analysis/il_kernels.hpp"
#include "ksn/analysis/il_segment.hpp"

namespace ksn::analysis {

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
  if (x >= line.x.back() || n == 1) return {signed_.back(), positive_.back(), negative_.back()};
  const std::size_t i = il_segment_of(line, x);
  const double vi = line.values[i];
  const double t = x - line.x[i];
  const double y =
      segment_is_degenerate(line, i) ? vi : ((line.values[i + 1] - vi) * t) / (line.x[i + 1] - line.x[i]) + vi;
  SignedAreas piece{0.0, 0.0};
  add_split_trapezoid(t, vi, y, piece);
  return {signed_[i] + (vi + y) * t * 0.5, positive_[i] + piece.first, negative_[i] + piece.second};
}

SignedAreas IlPrimitive::areas_outside(double a, double b) const {
  if (line_->x.empty()) return {0.0, 0.0};
  SignedAreas out{positive_.back(), negative_.back()};
  if (a >= b) return out;
  const At lo = at(a);
  const At hi = at(b);
  out.first = out.first - (hi.positive - lo.positive);
  out.second = out.second - (hi.negative - lo.negative);
  return out;
}

}  // namespace ksn::analysis
