// The axial force the live tendons of a run hold in their members, which the geometric
// stiffness of the staged geometric regimes and of a saved stage's tangent takes with the
// concrete's.
#include "ksn/analysis/phasing_tendon_loads.hpp"

namespace ksn::analysis {

std::vector<double> tendon_axial_forces(const model::ModelIndex& index, std::span<const LiveTendon> tendons,
                                        const CaseState& acc) {
  std::vector<double> out(acc.bar_forces.size(), 0.0);
  for (const LiveTendon& t : tendons) {
    const auto pos = index.bar(t.bar);
    if (!pos || *pos >= out.size()) continue;
    const auto& bond = t.losses.pretension;
    if (bond && bond->state == model::BenchState::OnBench) continue;
    // The developed force at the bar's ends, as `tendon_equivalent_loads` anchors it.
    double developed = 1.0;
    if (bond && (bond->origin_transfer || bond->extremity_transfer)) {
      const double length = acc.bar_forces[*pos].length;
      developed = 0.5 * (bond->transfer_fraction(0.0, length) + bond->transfer_fraction(length, length));
    }
    out[*pos] += developed * t.force;
  }
  return out;
}

}  // namespace ksn::analysis
