// The change of the frame's total potential between two states: the merit of the co-rotational
// Newton's line search.
#pragma once

#include <span>

#include "ksn/analysis/corot_solve.hpp"

namespace ksn::analysis {

/// @brief Pi(to) - Pi(from) under the load lambda F: the change of the elements' strain energy
/// 1/2 dn^T k_def dn (and of their soil's 1/2 d^T K_soil d), summed element by element from the
/// differences of their deformations so that it keeps its digits next to equilibrium, less the
/// work of the load along the straight path from `from` to `to`: exact for nodal forces;
/// nodal moments fixed in global axes, whose image T(theta)^T M follows the path, by
/// Simpson's rule (exact while a node turns about a fixed axis).
/// @param[in] u_from, u_to free-DOF displacements (n_free)
/// @param[in] from, to their element states, element order
double potential_change(const CorotModel& model, std::span<const double> u_from,
                        std::span<const elements::CorotElementState> from,
                        std::span<const double> u_to,
                        std::span<const elements::CorotElementState> to, double lambda);

}  // namespace ksn::analysis
