// Strips whose aerodynamic inputs are bit for bit the same (a uniform deck in a uniform wind)
// share one aerodynamic block at every frequency, so the air's part of the modal matrices is
// the sum over such groups of that block's entries times the Gram matrices of the strips' rows.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "ksn/analysis/flutter.hpp"

namespace ksn::analysis::detail {

/// The strips sorted into groups of equal speed, width, air density and length (compared bit
/// for bit), groups in the order of their first strip.
struct StripGroups {
  /// The first strip of each group: it stands for the group's aerodynamic block.
  std::vector<std::size_t> first;
  /// The group of each strip.
  std::vector<std::size_t> of_strip;
  /// Per group the n x n column-major sums over its strips, in their order, of h h^T, h a^T,
  /// a h^T and a a^T (h the heave and a the twist row over the modes). Empty where the groups
  /// are so many that building from them costs more than building strip by strip, or where
  /// their matrices would outgrow 64 MB.
  std::vector<std::array<std::vector<double>, 4>> gram;
};

StripGroups group_strips(std::span<const AeroStrip> strips);

/// The modal matrices of `flutter_modal_matrices`, the air's part summed group by group through
/// the Gram matrices where `groups` (of `strips`, at any speed) holds them: O(n^2) a group,
/// however many strips it holds; strip by strip where it does not.
FlutterMatrices grouped_modal_matrices(std::span<const AeroStrip> strips, const StripGroups& groups,
                                       const AeroDerivatives& derivs, std::span<const double> omega_hat, double zeta,
                                       double q, double w);

}  // namespace ksn::analysis::detail
