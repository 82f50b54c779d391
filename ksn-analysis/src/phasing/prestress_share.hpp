// The size of a staged state's forces and displacements of each kind, and whether the
// prestress origin ledgers hold a share of one entry of the accumulated state, told apart
// from the rounding of the prestress forces and displacements they carry.
#pragma once

#include <array>
#include <cstddef>

#include "ksn/analysis/phasing_state.hpp"

namespace ksn::analysis {

/// Which vector of the full layout an entry belongs to.
enum class StateEntry { Reaction, Displacement };

/// @brief The largest |value| of a state's translational (forces, displacements: [0]) and
/// rotational (moments, rotations: [1]) entries, over the full-layout vector `which` and the
/// bars' end values of the same kind (end forces, or end displacements): the scale their
/// rounding follows.
std::array<double, 2> kind_magnitudes(const CaseState& state, StateEntry which);

/// @brief True where S(Po) or S(ΔP) holds entry `k` of the reactions or displacements beyond
/// the rounding of that ledger's own quantities of the same kind.
///
/// A symmetric structure whose tendons balance at a DOF still reads a few ulps of the tendon
/// moments there, never exactly zero; such a share does not make the split by origin
/// un-decomposable, while one a tendon genuinely puts there does.
bool prestress_share(const PhasingAccumulation& run, StateEntry which, std::size_t k);

}  // namespace ksn::analysis
