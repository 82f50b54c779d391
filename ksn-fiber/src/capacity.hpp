// The plastic capacity of a fibre section: every fibre's stress lies within its law's range,
// so for any strain plane d the work Σ σ·A·ε(d) of a reachable state is bounded by
// h(d) = Σ A·max(σ_lo·ε, σ_hi·ε); resultants s with s·d > h(d) are reached by no plane.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/fiber/engine.hpp"

namespace ksn::fiber::detail {

/// The stresses [lo, hi] a law reaches over all strains (lo <= 0 <= hi; infinite when unbounded).
using StressBounds = std::pair<double, double>;

/// Each law's stress range.
std::vector<StressBounds> stress_bounds(std::span<const AmbientLaw> laws);

/// h(d): the most work Σ σ·A·ε(d) a reachable state does along `d` (infinite when a strained
/// fibre's law is unbounded).
double capacity_work(std::span<const Fiber> fibers, std::span<const StressBounds> bounds, const StrainPlane& d);

/// Whether `target` lies beyond the capacity in the direction of `d` (a margin of 1e-12 of the
/// terms covers the rounding of resultants that sit on the capacity surface).
bool beyond_capacity(std::span<const Fiber> fibers, std::span<const StressBounds> bounds, const StrainPlane& d,
                     const Resultants& target);

/// A strain plane along which `target` lies beyond the capacity, when there is one: the
/// direction from the zonotope's nearest point towards the target (nothing when a law is
/// unbounded, or the target is reachable or on the surface within rounding).
std::optional<StrainPlane> separating_plane(std::span<const Fiber> fibers, std::span<const StressBounds> bounds,
                                            const Resultants& target);

}  // namespace ksn::fiber::detail
