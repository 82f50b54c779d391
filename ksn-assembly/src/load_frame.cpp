// Turning a bar load vector from its load frame into the bar's local axes.
#include <algorithm>
#include <cmath>

#include "ksn/assembly/loads.hpp"

namespace ksn::assembly {
namespace {

double dot(const model::Vec3& a, const model::Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

model::Vec3 load_to_bar_frame(const model::Vec3& v, model::LoadFrame frame,
                              const elements::BarFrame& axes) {
  if (frame == model::LoadFrame::Local) return v;
  model::Vec3 w = v;
  if (frame == model::LoadFrame::Projected) {
    const double n2 = dot(v, v);
    if (!(n2 == 0.0)) {
      // A density per unit projected length acts on sin(angle) of each unit bar length.
      const double c = dot(axes.x, v) / std::sqrt(n2);
      const double s = std::sqrt(std::max(0.0, 1.0 - c * c));
      w = {v.x * s, v.y * s, v.z * s};
    }
  }
  return {dot(axes.x, w), dot(axes.y, w), dot(axes.z, w)};
}

}  // namespace ksn::assembly
