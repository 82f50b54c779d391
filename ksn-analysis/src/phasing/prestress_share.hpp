// Whether the prestress origin ledgers hold a share of one entry of the accumulated state,
// told apart from the rounding of the prestress forces and displacements they carry.
#pragma once

#include <cstddef>

#include "ksn/analysis/phasing_state.hpp"

namespace ksn::analysis {

/// Which vector of the full layout an entry belongs to.
enum class StateEntry { Reaction, Displacement };

/// @brief True where S(Po) or S(ΔP) holds entry `k` of the reactions or displacements beyond
/// the rounding of that ledger's own quantities of the same kind.
///
/// A symmetric structure whose tendons balance at a DOF still reads a few ulps of the tendon
/// moments there, never exactly zero; such a share does not make the split by origin
/// un-decomposable, while one a tendon genuinely puts there does.
bool prestress_share(const PhasingAccumulation& run, StateEntry which, std::size_t k);

}  // namespace ksn::analysis
