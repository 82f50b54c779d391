// St-Venant torsion of a thin-walled section: the strip sum of an open section, Bredt's
// formula for one cell and the circulation system of several cells.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "ksn/thinwall/geometry.hpp"

namespace ksn::thinwall {

/// The torsion constant and the St-Venant circulation of every cell per unit rate of twist
/// (shear modulus taken as 1); no circulation for an open section.
struct Torsion {
  double j = 0.0;
  std::vector<double> circulation;
};

/// Torsion of a validated graph whose cell areas are `cell_areas` (one per cell). Branches
/// outside the cells add nothing to J when the section has cells. `NonFiniteInput`
/// ("torsion J") for a non-finite result or single-cell line integral; `SingularTorsion`
/// when the circulation system, eliminated in natural order without pivoting, meets a
/// pivot below 1e-300 in magnitude or non-finite.
std::expected<Torsion, ThinWallError> torsion_constant(const ThinWallGraph& graph, std::span<const double> cell_areas);

}  // namespace ksn::thinwall
