// The share of a Winkler bed in the forces of the bar it lies under: its end forces and its
// pressure along the bar, both from the bar's end displacements.
#pragma once

#include <vector>

#include "ksn/analysis/span_terms.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/elements/matrix.hpp"

namespace ksn::analysis {

/// @brief The bed's forces on the bar ends: K_bed · d_local, the end loads of the bed's
/// pressure with their sign turned (the bar pushes into the bed), in local DOF order.
/// @param[in] d_local local end displacements of the bar's nodes
elements::Vec12 bed_end_forces(const assembly::BarBed& bed, const elements::Vec12& d_local);

/// @brief The bed's pressure on the bar as in-span terms, one per zone: −k·u(ξ) along local
/// x, y and z and −kmx·θx(ξ) about x, with u the end interpolation the bed matrix is built
/// on (cubic Hermite in bending, linear axially and in torsion).
/// @param[in] length bar length L (m)
std::vector<SpanTerm> bed_span_terms(const assembly::BarBed& bed, const elements::Vec12& d_local,
                                     double length);

}  // namespace ksn::analysis
