// The Newton step of the deck camber on a cable-carrying deck: the sensitivity of the target
// deviations to the camber, by raising each target in turn.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/cable_static.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis::suspension_detail {

/// @brief The camber change that cancels the deviations `d` to first order: the solution of
/// J step = −d, J the derivative of the deviations by the camber.
///
/// Column k of J comes from one more cable statics with target k raised by `step`, started from
/// the pass's displacements `u_full`: raising a node moves the anchors of its cables at fixed
/// unstrained lengths and turns the bars at the node, which on a linear frame couples their axial
/// stiffness to the deflection; both depend on the geometry, so J is taken on the structure
/// itself rather than from its tangent. Costs one warm-started cable statics per target.
/// @param[in,out] shifted the model with the pass's geometry; left as it came
/// @param[in] positions the target nodes' positions in the node list, target order
/// @return the step, or nothing when J is singular (a target whose height does not follow its
/// camber)
std::expected<std::optional<std::vector<double>>, CableStaticError> camber_newton_step(
    model::Model& shifted, std::span<const std::size_t> positions, std::span<const double> u_full,
    std::span<const double> d, double step, const CableStaticOptions& inner);

}  // namespace ksn::analysis::suspension_detail
