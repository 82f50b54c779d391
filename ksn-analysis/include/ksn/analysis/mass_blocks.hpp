// Mass blocks prepared outside a model: line-density laws along a bar, the consistent 12x12
// local block they give, the 6x6 nodal block of an eccentric point mass or of a lower
// half-matrix list, and the two end masses that keep a law's total and centroid.
#pragma once

#include <array>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ksn/elements/matrix.hpp"

namespace ksn::analysis {

/// @brief A refused mass-block input; `message()` is the text the user reads.
struct MassBlockError {
  std::string text;
  std::string message() const { return text; }
};

/// @brief A density along a bar as a function of the relative abscissa xi in [0, 1].
struct LineMassLaw {
  enum class Kind { Uni, Lin, Parabol };
  Kind kind = Kind::Uni;
  /// v (uni); origin, extremity (lin); origin, mid-length, extremity (parabol). Unused 0.
  std::array<double, 3> values{};

  /// The density at xi.
  double at(double xi) const;
  /// The mean density over xi in [0, 1].
  double mean() const;
  /// The first moment: the integral of density(xi) xi over [0, 1].
  double first_moment() const;
};

/// @brief The law of a keyword ("uni", "lin", "parabol", ASCII case ignored) and its values.
/// @return the law, or "unknown line-mass law '{lowered}' (expected uni/lin/parabol)", or
/// "line mass '{keyword}' needs {n} parameter(s), got {m}" (the keyword as written)
std::expected<LineMassLaw, MassBlockError> parse_line_mass_kind(std::string_view keyword,
                                                                std::span<const double> values);

/// @brief The 12x12 local consistent mass (ux .. rz at the origin, then the extremity) of
/// the translational line mass `mu`, the polar inertia density `iota` (torsion) and the
/// rotary inertia densities about local y and z, by 6-point Gauss quadrature.
/// @param[in] l bar length, m
elements::Mat12 consistent_line_mass_matrix(const LineMassLaw& mu, const LineMassLaw& iota, const LineMassLaw& riy,
                                            const LineMassLaw& riz, double l);

/// @brief [[m I, -m [d]x], [m [d]x, J - m [d]x [d]x]] of a mass m whose centroid sits at the
/// offset d (global axes) from its node, J = diag(j) its own inertia about its centroid.
elements::Mat6 eccentric_point_mass_block(double m, const std::array<double, 3>& d, const std::array<double, 3>& j);

/// @brief The symmetric 6x6 block of its lower triangle read row by row: 6 terms fill the
/// ux, uy, uz block, 21 terms the whole block.
/// @return the block, or "nodal_mass_from_lower: expected 6 (plane) or 21 (spatial)
/// lower-triangle terms, got {}"
std::expected<elements::Mat6, MassBlockError> nodal_mass_block_from_lower(std::span<const double> terms);

/// @brief The origin and extremity masses of a law over length l that keep its total mass
/// and centroid; (0, 0) when l or the total is exactly zero.
std::pair<double, double> line_mass_lumped(const LineMassLaw& law, double l);

}  // namespace ksn::analysis
