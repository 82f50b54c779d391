// Reading one target's observable from a solved state, and the sizes of the observable
// families in that state.
#pragma once

#include <span>

#include "ksn/analysis/reglage_paths.hpp"

namespace ksn::analysis::reglage {

/// @brief The observable of a target in one solved case; cable tensions come from `cables`.
/// @throws std::logic_error for a cable tension without cable rows
double observable(const ResolvedTarget& target, const CaseResults& state, std::span<const CableForceRow> cables);

/// @brief The largest magnitude of every family in a state given by its full-layout
/// displacements and reactions, its bar end forces and its cable rows (NaN ignored).
FamilySizes family_sizes(std::span<const double> u_full, std::span<const double> reactions,
                         std::span<const BarForces> bars, std::span<const CableForceRow> cables);

/// @brief Per target, the size of its family.
std::vector<double> target_sizes(std::span<const ResolvedTarget> targets, const FamilySizes& sizes);

}  // namespace ksn::analysis::reglage
