// Sectorial coordinates of a thin-walled section, its shear centre and warping constant.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "ksn/thinwall/geometry.hpp"

namespace ksn::thinwall {

/// The open-section sectorial coordinate about `pole`: 0 at node 0, then propagated over the branches in passes (ω_b = ω_a + f along a
/// branch from a to b, f twice the area it sweeps about the pole), as long as a pass sets a
/// value and at most one pass per node. A branch closing a loop keeps the values already
/// set; a node the propagation does not reach is NaN.
std::vector<double> sectorial_coordinates(const ThinWallGraph& graph, Point pole);

/// The closed-section sectorial coordinate about `pole`: along branch k from a to b,
/// ω_b = ω_a + f - q_k·L/t, with q_k the St-Venant circulation of the cells through the
/// branch in its a-to-b direction (`circulation` per cell, as `torsion_constant` gives it).
/// The increments then sum to zero around every cell.
std::vector<double> closed_sectorial_coordinates(const ThinWallGraph& graph, Point pole,
                                                 std::span<const double> circulation);

/// Shear-centre offset from the centroid and warping constant.
struct ShearCentre {
  Point offset;
  double warping_constant = 0.0;
};

/// Shear centre and warping constant of a validated graph, from the open-section sectorial
/// coordinate when `circulation` is empty and from the closed-section one otherwise.
/// `NonFiniteInput` names the failing stage: "sectorial omega (disconnected graph)" (also
/// for a node that no branch touches),
/// "sectorial (degenerate inertia)", "sectorial omega (shear-centre pole)", "warping I_w".
std::expected<ShearCentre, ThinWallError> shear_centre_and_warping(const ThinWallGraph& graph,
                                                                   const SectionMoments& moments,
                                                                   std::span<const double> circulation);

}  // namespace ksn::thinwall
