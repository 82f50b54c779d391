// The fibre of an element state strained furthest beyond its law's admissible range: the laws
// hold their stress past it, so a state with such a fibre has crushed or ruptured it; and the
// fibre where a state's laws soften, and the one nearest its limits.
#include <cmath>
#include <utility>
#include <vector>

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

std::optional<FiberElement::Softening> FiberElement::softened_fiber(const FiberElementState& state,
                                                                   double near) const {
  if (const auto beyond = strain_beyond_limits(state)) {
    return Softening{beyond->station, beyond->fiber, beyond->strain, beyond->limit, true};
  }
  const std::vector<detail::StrainBounds> bounds = detail::admissible_bounds(laws_);
  std::optional<Softening> nearest;
  double ratio = near;
  for (std::size_t s = 0; s < state.sections.size(); ++s) {
    for (std::size_t i = 0; i < fibers_.size(); ++i) {
      const AmbientLaw& law = laws_[fibers_[i].law_index];
      const double eps = detail::fiber_strain(fibers_[i], state.sections[s].plane);
      if (tangent(law, eps) < 0.0) return Softening{s, i, eps, std::nullopt, false};
      const auto [lo, hi] = bounds[fibers_[i].law_index];
      for (const double limit : {lo, hi}) {
        if (!std::isfinite(limit) || !(eps / limit > ratio)) continue;
        // Only a limit past which the law drops its stress.
        if (!(std::abs(stress(law, limit * (1.0 + 1e-9))) < std::abs(stress(law, limit)))) continue;
        ratio = eps / limit;
        nearest = Softening{s, i, eps, limit, false};
      }
    }
  }
  return nearest;
}

std::optional<FiberElement::Softening> FiberElement::nearest_limit(const FiberElementState& state) const {
  // Ratios this close are one to within the rounding of the state's strains.
  constexpr double kSameRatio = 1e-9;
  const std::vector<detail::StrainBounds> bounds = detail::admissible_bounds(laws_);
  std::optional<Softening> nearest;
  double ratio = 0.0;
  for (std::size_t s = 0; s < state.sections.size(); ++s) {
    for (std::size_t i = 0; i < fibers_.size(); ++i) {
      const double eps = detail::fiber_strain(fibers_[i], state.sections[s].plane);
      const auto [lo, hi] = bounds[fibers_[i].law_index];
      for (const double limit : {lo, hi}) {
        if (!std::isfinite(limit) || !(eps / limit > ratio * (1.0 + kSameRatio))) continue;
        ratio = eps / limit;
        nearest = Softening{s, i, eps, limit, false};
      }
    }
  }
  return nearest;
}

}  // namespace ksn::fiber
