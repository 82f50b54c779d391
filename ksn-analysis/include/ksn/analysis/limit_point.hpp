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

/// @brief Whether the stable states (load factor, compliance), in ascending load, show a limit
/// point at the bracket [lower, upper]: the limit extrapolated from the last two lies no further
/// above the bracket than their spacing.
bool limit_point_at(std::span<const std::pair<double, double>> stable, double lower, double upper);

}  // namespace ksn::analysis
