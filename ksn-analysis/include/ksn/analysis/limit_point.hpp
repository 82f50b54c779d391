// Evidence of a limit point on the equilibrium path of a co-rotational frame: the compliance
// along the load at stable states, which grows without bound towards a limit point, and the
// limit load extrapolated from two of them.
#pragma once

#include <optional>
#include <span>
#include <utility>

#include "ksn/analysis/corot_solve.hpp"

namespace ksn::analysis {

/// @brief F . K^-1 F for the held factor of a stable state and the load direction F.
double load_compliance(const TangentFactor& held, std::span<const double> load, CorotWorkspace& ws);

/// @brief The limit load extrapolated from two stable states (load factor, compliance) below
/// it: near a limit point the compliance c grows like (lambda_limit - lambda)^-1/2, so 1 / c^2
/// falls linearly to zero. Empty unless the compliance grows between them.
std::optional<double> extrapolated_limit(const std::pair<double, double>& a, const std::pair<double, double>& b);

/// @brief The limit load extrapolated from stable states (load factor, compliance) in ascending
/// load: from the last and the latest before it at a lower load and a smaller compliance. A state
/// that a load step left where it was (its start already met the residual test) repeats its
/// compliance at a higher load, so the last state counts at the lowest load of its compliance;
/// one next to the limit carries the rounding of a nearly singular tangent. Empty when no earlier
/// state qualifies.
std::optional<double> extrapolated_limit(std::span<const std::pair<double, double>> stable);

/// @brief Whether the stable states (load factor, compliance), in ascending load, show a limit
/// point at a bracket whose upper end is `upper`: the limit extrapolated from them
/// (`extrapolated_limit`) lies above `upper` by no more than twice the distance from the last
/// state to `upper`, or than `resolution`, the load span within which the caller places the
/// limit.
bool limit_point_at(std::span<const std::pair<double, double>> stable, double upper, double resolution);

}  // namespace ksn::analysis
