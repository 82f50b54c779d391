// The axis of a bar from its node positions and end offsets.
#include "ksn/model/bar_axis.hpp"

namespace ksn::model {

Vec3 bar_axis(const Vec3& p1, const Vec3& p2, const Bar& bar) {
  const Vec3 chord{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
  const Vec3 e1 = bar.ecc_or.value_or(Vec3{});
  const Vec3 e2 = bar.ecc_ex.value_or(Vec3{});
  if (e1 == e2) return chord;
  return {chord.x + (e2.x - e1.x), chord.y + (e2.y - e1.y), chord.z + (e2.z - e1.z)};
}

}  // namespace ksn::model
