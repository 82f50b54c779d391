// The fibre of an element state strained furthest beyond its law's admissible range: the laws
// hold their stress past it, so a state with such a fibre has crushed or ruptured it.
#include "fiber_pass.hpp"
#include "ksn/fiber/frame.hpp"

namespace ksn::fiber {

std::optional<FiberElement::StrainExcess> FiberElement::strain_beyond_limits(const FiberElementState& state) const {
  const std::vector<detail::StrainBounds> bounds = detail::admissible_bounds(laws_);
  std::optional<StrainExcess> worst;
  double worst_ratio = 1.0;
  for (std::size_t s = 0; s < state.sections.size(); ++s) {
    for (std::size_t i = 0; i < fibers_.size(); ++i) {
      const double eps = detail::fiber_strain(fibers_[i], state.sections[s].plane);
      const auto [lo, hi] = bounds[fibers_[i].law_index];
      if (eps >= lo && eps <= hi) continue;
      const double limit = eps < lo ? lo : hi;
      const double ratio = eps / limit;
      if (ratio > worst_ratio) {
        worst_ratio = ratio;
        worst = StrainExcess{s, i, eps, limit};
      }
    }
  }
  return worst;
}

}  // namespace ksn::fiber
