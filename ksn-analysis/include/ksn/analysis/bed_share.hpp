// The share of a Winkler bed in the forces of the bar it lies under: its end forces and its
// pressure along the bar, from the bar's end displacements and span loads.
#pragma once

#include <span>
#include <vector>

#include "ksn/analysis/span_terms.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/bedded_bar.hpp"
#include "ksn/elements/matrix.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// @brief The bed's share of the bar's end forces: `BarBed::k_local` · d_local, in local DOF
/// order; with the bar's own `k_local` · d_local, the end forces of bar and bed together.
/// @param[in] d_local local end displacements of the bar's nodes
elements::Vec12 bed_end_forces(const assembly::BarBed& bed, const elements::Vec12& d_local);

/// @brief The span loads' share in a bedded bar's displacements with its ends held.
struct BedLoadShare {
  /// The inner piece nodes' displacements, summed over the loads; empty: none.
  std::vector<double> inner;
  /// Each jump's own displacement within its piece.
  std::vector<assembly::BedJump> jumps;
  /// The loads' equivalent loads on the bar's end DOFs (releases not condensed).
  elements::Vec12 ends{};
};

/// @brief The bed's pressure on the bar as in-span terms, one per piece and zone: −k·u(ξ) along
/// local x, y and z and −kmx·θx(ξ) about x, with u the displacement of the pieces the bar and
/// bed are condensed from (cubic Hermite in bending, linear axially and in torsion, between
/// the piece nodes), and the jumps' own displacements within their pieces.
/// @param[in] d_local the bar's own end displacements (released rotations recovered)
/// @param[in] length bar length L (m)
/// @param[in] share the span loads' share (`bed_load_shares`); empty: none
std::vector<SpanTerm> bed_span_terms(const assembly::BarBed& bed, const elements::Vec12& d_local,
                                     double length, const BedLoadShare& share = {});

/// @brief Per element (element order), `loads` on its bed's pieces (`assembly::bedded_bar_load`)
/// with its ends held, summed; empty for an element without a bed or without loads. The list
/// itself is empty when no element has a bed in pieces: a frame without beds then allocates
/// nothing per element (read it through `share_of`).
std::vector<BedLoadShare> bed_load_shares(const model::Model& model, std::span<const assembly::BarElement> elements,
                                          std::span<const model::Load> loads);

/// @brief Positions, in element order, of the elements whose bed is solved in pieces: those
/// `bed_load_shares` can give a share.
std::vector<std::size_t> elements_with_bed_pieces(std::span<const assembly::BarElement> elements);

/// @brief `bed_load_shares` with the elements of `elements_with_bed_pieces` at hand, for many
/// load cases on one list of elements.
std::vector<BedLoadShare> bed_load_shares(const model::Model& model, std::span<const assembly::BarElement> elements,
                                          std::span<const std::size_t> bedded, std::span<const model::Load> loads);

/// @brief Element `e`'s entry of a `bed_load_shares` list; the empty share when the list is empty.
const BedLoadShare& share_of(const std::vector<BedLoadShare>& shares, std::size_t e);

}  // namespace ksn::analysis
