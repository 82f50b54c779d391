// Checks on the walls of a mid-line graph that the property integrals cannot see: walls
// given twice, and closed loops of walls that no cell declares.
#pragma once

#include <expected>

#include "ksn/thinwall/geometry.hpp"

namespace ksn::thinwall {

/// `OverlappingBranches` for the first pair of branches (in index order) that share a stretch
/// of their length; the branches' nodes exist and their lengths are not zero.
std::expected<void, ThinWallError> check_walls_distinct(const ThinWallGraph& graph);

/// The cells of a graph whose cells are closed loops over existing branches, each running along
/// a branch at most once, must be independent loops and declare every loop the walls close:
/// `DependentCell` for the first cell spanned by those before it, `UndeclaredLoop` for a loop
/// left over (a wall loop without a cell would be taken as an open section, its torsion
/// constant off by orders of magnitude).
std::expected<void, ThinWallError> check_cells_declare_loops(const ThinWallGraph& graph);

}  // namespace ksn::thinwall
