// The fibre of an element state strained furthest beyond its law's admissible range: the laws
// hold their stress past it, so a state with such a fibre has crushed or ruptured it; and the
// fibre where a state's laws soften (drop their stress as it strains), and the one nearest its
// limits.
#include <array>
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
  const std::vector<detail::StrainBounds> bounds = detail::admissible_bounds(laws_);
  // Per law, whether it drops its stress past its lower and its upper limit: one that holds it
  // there (a bilinear steel whose eps_u bounds the admissible strain) does not soften beyond it.
  std::vector<std::array<bool, 2>> drops(laws_.size());
  for (std::size_t l = 0; l < laws_.size(); ++l) {
    const auto [lo, hi] = bounds[l];
    for (const std::size_t side : {0u, 1u}) {
      const double limit = side == 0 ? lo : hi;
      drops[l][side] = std::isfinite(limit) &&
                       std::abs(stress(laws_[l], limit * (1.0 + 1e-9))) < std::abs(stress(laws_[l], limit));
    }
  }
  FurthestBeyondLimits<std::pair<std::size_t, std::size_t>> furthest;
  for (std::size_t s = 0; s < state.sections.size(); ++s) {
    for (std::size_t i = 0; i < fibers_.size(); ++i) {
      const std::size_t l = fibers_[i].law_index;
      const double eps = detail::fiber_strain(fibers_[i], state.sections[s].plane);
      const auto [lo, hi] = bounds[l];
      if (eps < lo && drops[l][0]) furthest.offer({{s, i}, eps, lo});
      if (eps > hi && drops[l][1]) furthest.offer({{s, i}, eps, hi});
    }
  }
  if (const auto& worst = furthest.worst()) {
    return Softening{worst->where.first, worst->where.second, worst->strain, worst->limit, true};
  }
  std::optional<Softening> nearest;
  double ratio = near;
  for (std::size_t s = 0; s < state.sections.size(); ++s) {
    for (std::size_t i = 0; i < fibers_.size(); ++i) {
      const std::size_t l = fibers_[i].law_index;
      const double eps = detail::fiber_strain(fibers_[i], state.sections[s].plane);
      if (tangent(laws_[l], eps) < 0.0) return Softening{s, i, eps, std::nullopt, false};
      const auto [lo, hi] = bounds[l];
      for (const std::size_t side : {0u, 1u}) {
        const double limit = side == 0 ? lo : hi;
        if (!drops[l][side] || !(eps / limit > ratio)) continue;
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
