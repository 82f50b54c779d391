// The fibre of an element state strained furthest beyond its law's admissible range: the laws
// hold their stress past it, so a state with such a fibre has crushed or ruptured it.
#include <utility>

#include "fiber_pass.hpp"
#include "ksn/fiber/frame.hpp"
#include "ksn/fiber/strain_limits.hpp"

namespace ksn::fiber {

std::optional<FiberElement::StrainExcess> FiberElement::strain_beyond_limits(const FiberElementState& state) const {
  const std::vector<detail::StrainBounds> bounds = detail::admissible_bounds(laws_);
  FurthestBeyondLimits<std::pair<std::size_t, std::size_t>> furthest;
  for (std::size_t s = 0; s < state.sections.size(); ++s) {
    for (std::size_t i = 0; i < fibers_.size(); ++i) {
      const auto [lo, hi] = bounds[fibers_[i].law_index];
      furthest.offer({s, i}, detail::fiber_strain(fibers_[i], state.sections[s].plane), lo, hi);
    }
  }
  const auto& worst = furthest.worst();
  if (!worst) return std::nullopt;
  return StrainExcess{worst->where.first, worst->where.second, worst->strain, worst->limit};
}

}  // namespace ksn::fiber
