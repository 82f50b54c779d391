// The roots the flutter branches start from: the structure's modes in still air, whose added
// mass lowers a light mode's frequency far below its structural one.
#pragma once

#include <span>
#include <vector>

#include "ksn/analysis/flutter.hpp"
#include "strip_groups.hpp"

namespace ksn::analysis::detail {

/// The roots and shapes of the modal problem at the strips' speed, one per mode, where the
/// lowest mode's reduced frequency is so high that the air's stiffness grows as the square of the
/// frequency (a mass): the undamped frequencies w solve Omega^2 v = w^2 (I + A) v, A the symmetric
/// part of the air's stiffness at the highest mode's frequency over its square, and each root is
/// its shape's own p-k root (`shape_pk_root`). Ascending in frequency; the caller names their
/// modes. Empty where that mass is not positive definite or a shape's root does not settle (a
/// table whose highest row is no still air's, say).
std::vector<FlutterBranch> still_air_branches(std::span<const AeroStrip> strips, const StripGroups& groups,
                                              const AeroDerivatives& derivs, std::span<const double> omega_hat,
                                              double zeta, double q);

}  // namespace ksn::analysis::detail
