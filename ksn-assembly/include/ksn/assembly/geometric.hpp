// The global geometric stiffness of the bars under given axial forces, as a sparse
// matrix for the stability operators K - lambda KG.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "ksn/assembly/assembly_error.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/solver/csc_matrix.hpp"

namespace ksn::assembly {

/// @brief Geometric-stiffness triplets of a run of elements over the free equations,
/// element by element, rows then columns ascending. A bar whose axial force is exactly zero
/// adds nothing; any other adds every entry its coupling admits, zero or not (and any other
/// entry not exactly zero, a NaN), so that the pattern does not depend on the forces' values.
///
/// Each element's matrix is built from the negated axial force (a compressed bar gives a
/// positive semi-definite matrix), condensed with its recorded releases, rotated to
/// global axes, passed through its end-offset link and turned into the support frames.
/// @param[in] axial_forces internal axial force of every bar (bar order), tension positive
/// @throws std::logic_error when `axial_forces` has no entry for an element's bar
std::vector<solver::Triplet> geometric_triplets(std::span<const BarElement> elements,
                                                const DofMap& dofs,
                                                std::span<const double> axial_forces,
                                                const SupportFrames& frames);

/// @brief The `n_free` x `n_free` geometric stiffness.
///
/// Triplets are collected on the worker pool in element order, stably sorted by column
/// then row, and entries on one position merged by summing in list order, so the sparse
/// build receives one entry per position and the result does not depend on the thread
/// count.
/// @return the matrix, or `SparseBuild` with the sparse layer's description of its failure
std::expected<solver::CscMatrix, AssemblyError> assemble_geometric_stiffness(
    std::span<const BarElement> elements, const DofMap& dofs, std::span<const double> axial_forces,
    const SupportFrames& frames);

}  // namespace ksn::assembly
