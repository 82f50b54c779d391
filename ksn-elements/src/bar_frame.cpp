// Local frame of a bar from its end positions and roll angle.
#include "ksn/elements/bar_frame.hpp"

#include <cmath>
#include <limits>

#include "ksn/model/bar_axis.hpp"

namespace ksn::elements {
using model::Vec3;

std::expected<BarFrame, ElementError> BarFrame::make(const Vec3& p1, const Vec3& p2,
                                                     double beta) {
  return along({p2.x - p1.x, p2.y - p1.y, p2.z - p1.z}, beta);
}

// Length and axes both follow the vector `bar_axis` returns, not p2 - p1 taken here.
std::expected<BarFrame, ElementError> BarFrame::of_bar(const Vec3& p1, const Vec3& p2,
                                                       const model::Bar& bar) {
  return along(model::bar_axis(p1, p2, bar), bar.beta);
}

std::expected<BarFrame, ElementError> BarFrame::along(const Vec3& d, double beta) {
  const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // An absolute bound of about 2.2e-16 in coordinate units, not scaled by the model's size: ends
  // 1e-10 apart still pass. Tested first so that `local_axes` isn't called with a zero vector.
  if (length <= std::numeric_limits<double>::epsilon()) {
    return std::unexpected(ElementError{ElementError::Kind::ZeroLength});
  }
  const model::LocalAxes axes = model::local_axes(d, beta);
  return BarFrame{length, axes.x, axes.y, axes.z};
}

// Rows are the local axes, so R v turns global components into local ones and `local_to_global`
// forms R^T K R.
Mat3 BarFrame::rotation() const {
  Mat3 r;
  const Vec3* rows[3] = {&x, &y, &z};
  for (std::size_t i = 0; i < 3; ++i) {
    r(i, 0) = rows[i]->x;
    r(i, 1) = rows[i]->y;
    r(i, 2) = rows[i]->z;
  }
  return r;
}

}  // namespace ksn::elements
