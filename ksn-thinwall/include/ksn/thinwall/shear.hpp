// Reduced shear areas of a thin-walled section from the energy of its shear flow.
#pragma once

#include <expected>
#include <optional>

#include "ksn/thinwall/geometry.hpp"

namespace ksn::thinwall {

/// The direction of the shear force.
enum class ShearDirection { Y, Z };

/// Reduced shear area X²/E for shear along `direction`, with X the bending inertia that
/// resists it (iy for shear along z, iz along y) and E = Σ (L/t)·∫q² ds the energy of the
/// shear flow q per unit X. Absent when X <= 1e-12·(iy + iz). Open sections take the flow
/// of a spanning tree from node 0; sections with cells solve the node balances
/// and the zero-twist condition of every cell (`SingularTorsion` when that system has no
/// usable pivot or the cells are not as many as the loops of the graph).
std::expected<std::optional<double>, ThinWallError> reduced_shear_area(const ThinWallGraph& graph,
                                                                       const SectionMoments& moments,
                                                                       ShearDirection direction);

}  // namespace ksn::thinwall
