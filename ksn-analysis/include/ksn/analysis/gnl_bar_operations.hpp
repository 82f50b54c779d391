// Bar-level operations of the geometric-nonlinear stage increment: the geometric-stiffness
// product of the loaded bars and the update of the bars' axial forces from a displacement.
#pragma once

#include <span>
#include <vector>

#include "ksn/analysis/prepared_system.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/elements/matrix.hpp"

namespace ksn::analysis {

/// @brief y += −K_G(N)·p over the free equations, bar by bar.
///
/// Each bar whose N is not exactly 0 (NaN is not skipped) contributes its element geometric
/// stiffness at −N (both bending planes, no axial or torsional term), condensed for its
/// releases, in global axes, through its end-offset link and in the support frames of its
/// nodes, as in the tangent's KG. Terms whose p entry is exactly 0 are left out. A compressed bar (N < 0) thus
/// adds K_G(|N|)·p.
/// @param[in] axial_forces tension-positive N, indexed by the bar's position in the model
/// @param[in] p full-layout vector (six values per node)
/// @param[in,out] y free-DOF vector
/// @throws std::logic_error on a bar, node or equation outside its vector
void add_geometric_stiffness_product(const PreparedSystem& sys, std::span<const double> axial_forces,
                                     std::span<const double> p, std::span<double> y);

/// The stage increment's name for `add_geometric_stiffness_product`.
inline void add_geometric_forces(const PreparedSystem& sys, std::span<const double> axial_forces,
                                 std::span<const double> p, std::span<double> y) {
  add_geometric_stiffness_product(sys, axial_forces, p, y);
}

/// @brief The end forces, local axes, that a change `dn` of an element's axial force makes on
/// the deflection it already carries: its element geometric stiffness at `dn` (a positive
/// change stiffens), condensed for its releases, times `d_prev`, the bar's own local end
/// displacements before the change. A geometric stiffness is linear in the axial force, so
/// with G(N)·d the geometric end forces of a state (N, d), G(N + dn)·(d + dd) − G(N)·d is
/// G(N + dn)·dd plus these: what a new axial force does on the deflection already there.
elements::Vec12 geometric_history_forces(const assembly::BarElement& el, double dn, const elements::Vec12& d_prev);

/// @brief y −= the free-equation image of `geometric_history_forces` of every element whose
/// `dn` is not exactly 0, through its frame and end-offset link (`bar_nodal_image`) into the
/// support frames of its nodes: the load that the new axial forces on the earlier deflection
/// take off an increment.
/// @param[in] dn axial-force changes, one per element in element order
/// @param[in] d_prev the bars' own local end displacements, one per element in element order
/// @throws std::logic_error on a vector shorter than the elements or an equation outside `y`
void subtract_geometric_history(const PreparedSystem& sys, std::span<const double> dn,
                                std::span<const elements::Vec12> d_prev, std::span<double> y);

/// @brief c_k − (f0 − f6) / 2: the tension-positive mean axial force of one element under
/// the full displacement d, f0 and f6 being the origin and extremity axial components of its
/// elastic local end forces and c_k the fixed-end loads' share of the mean
/// (`bar_fixed_end_axial`).
double element_axial_increment(const assembly::BarElement& el, double c_k, std::span<const double> d);

/// @brief n_prev[i] + `element_axial_increment` for the first min(element count, n_prev
/// size) elements, in element order.
/// @param[in] c fixed-end shares of the mean axial force, indexed by the bar's position in
/// the model
/// @param[in] n_prev previous axial forces, one per element
/// @param[in] d full-layout displacement increment
/// @throws std::logic_error on a bar or node outside its vector
std::vector<double> update_bar_axial_forces(const PreparedSystem& sys, std::span<const double> c,
                                            std::span<const double> n_prev,
                                            std::span<const double> d);

/// The stage increment's name for `update_bar_axial_forces` (B + g − (f0 − f6) / 2).
inline std::vector<double> total_axial_forces(const PreparedSystem& sys, std::span<const double> g,
                                              std::span<const double> base,
                                              std::span<const double> u) {
  return update_bar_axial_forces(sys, g, base, u);
}

}  // namespace ksn::analysis
