// Whether a converged cable stands taut or hangs by its own weight, read at its lower end.
#include <cmath>

#include "ksn/analysis/cable_static.hpp"

namespace ksn::analysis {

// Takes the end with the smaller displaced z as the lower one, n1 on a tie, and resolves its end
// force along the chord. The sign flip makes the chord direction run from the lower end to the
// upper one whichever end that is, and the cable's weight w * l0 is projected on the same line for
// comparison.
std::optional<CableLowerEnd> cable_lower_end(const model::CableElement& cable, const CableForceRow& row,
                                             const std::unordered_map<model::Id, std::size_t>& node_index,
                                             std::span<const model::Vec3> positions, std::span<const double> u_full) {
  const auto at = [&](model::Id id) {
    const std::size_t n = node_index.at(id);
    const model::Vec3& p = positions[n];
    return model::Vec3{p.x + u_full[6 * n], p.y + u_full[6 * n + 1], p.z + u_full[6 * n + 2]};
  };
  const model::Vec3 a = at(cable.n1);
  const model::Vec3 b = at(cable.n2);
  const bool first_lower = a.z <= b.z;
  const model::Vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
  const double chord = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // The negated test also catches a NaN chord, which a plain chord <= 0.0 would let through to the
  // divisions below.
  if (!(chord > 0.0)) return std::nullopt;
  const double sign = first_lower ? 1.0 : -1.0;
  const model::Vec3& f = first_lower ? row.f1 : row.f2;
  return CableLowerEnd{first_lower ? cable.n1 : cable.n2, f.z, sign * (f.x * d.x + f.y * d.y + f.z * d.z) / chord,
                       cable.w * row.l0 * std::fabs(d.z) / chord, chord};
}

}  // namespace ksn::analysis
