// Static condensation of released bar-end rotations, recorded so that load vectors and
// secondary matrices (geometric stiffness, mass) of the same bar are condensed alike.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ksn/elements/matrix.hpp"

namespace ksn::elements {

/// @brief One eliminated DOF, as it stood when it was eliminated.
struct ReleasedDof {
  /// Local DOF, 0..11.
  std::size_t dof = 0;
  /// K[dof][dof] at elimination.
  double pivot = 0.0;
  /// Column K[i][dof], i = 0..11, at elimination (equal to the row for the symmetric
  /// element matrices).
  Vec12 column{};
};

/// @brief A bar stiffness with its released DOFs condensed out.
struct ReleaseCondensation {
  /// The condensed matrix; rows and columns of the eliminated DOFs are exactly zero.
  Mat12 matrix;
  /// Eliminated DOFs in elimination order; empty when nothing was condensed.
  std::vector<ReleasedDof> released;
};

/// @brief Condenses the listed DOFs out of k, one after another, each from the matrix
/// already reduced by the earlier ones.
///
/// A DOF whose diagonal is below 1e-30 in magnitude carries no stiffness: it is left as
/// it is and not recorded.
/// @param[in] k element stiffness
/// @param[in] dofs released local DOFs (4, 5, 10, 11), in the order to eliminate them
/// @throws std::logic_error on a DOF outside 0..11
ReleaseCondensation condense_releases(const Mat12& k, std::span<const std::size_t> dofs);

/// @brief Applies a recorded condensation to an element vector (equivalent loads):
/// v[j] -= column[j] v[dof] / pivot, then v[dof] = 0, for each record in order.
Vec12 condense_release_vector(std::span<const ReleasedDof> released, const Vec12& v);

/// @brief The inverse step of a condensation: `d` with each eliminated DOF set to the value
/// at which the element carries no force there, given the values of the other DOFs and the
/// end loads `f` (the equivalent loads before condensation). Records are solved last first,
/// each from the matrix its elimination saw.
/// @param[in] f equivalent end loads of the element, releases not condensed
/// @param[in] d end displacements; the eliminated entries are replaced
Vec12 recover_released_dofs(std::span<const ReleasedDof> released, const Vec12& f, Vec12 d);

/// @brief Applies a recorded condensation to a secondary matrix of the same bar:
/// P m P^T with P the vector operation; m is returned unchanged for an empty record.
Mat12 condense_releases_secondary(std::span<const ReleasedDof> released, const Mat12& m);

}  // namespace ksn::elements
