// The Ernst equivalent chord stiffness: the linear surrogate of a sagging cable, the elastic
// stiffness of the chord in series with the sag stiffness of the parabola.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "ksn/elements/cable_error.hpp"

namespace ksn::elements {

/// The surrogate stiffness with its sag diagnostic.
struct ErnstStiffness {
  /// Equivalent axial stiffness of the chord.
  double k_comb = 0.0;
  /// Sag parameter w Lc / H (0 for a weightless cable).
  double sag_parameter = 0.0;
  /// Warning, present when the sag parameter exceeds 0.1 and the surrogate loses accuracy.
  std::optional<std::string> note;
};

/// Ernst stiffness of a cable of axial rigidity `ea`, chord length `lc` and weight `w` per
/// length under horizontal tension `h`. `dz`, the chord's vertical projection (rise), makes the
/// sag term that of the inclined chord, 12 T^3 / (w^2 Lh^2 lc) with T = h lc / Lh the chord
/// tension and Lh the horizontal projection; without it the chord is taken as level. The sag
/// parameter stays w lc / h either way.
std::expected<ErnstStiffness, CableError> ernst_combined_stiffness(double ea, double lc, double w, double h,
                                                                   std::optional<double> dz = std::nullopt);

}  // namespace ksn::elements
