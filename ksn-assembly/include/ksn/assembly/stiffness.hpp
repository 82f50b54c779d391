// The global stiffness over the free equations: element and support-spring entries in
// a fixed order, and the sparse matrix built from them.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "ksn/assembly/assembly_error.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/model/model.hpp"
#include "ksn/solver/csc_matrix.hpp"

namespace ksn::assembly {

/// @brief Spring stiffness of the elastic supports, in full-layout indices 6 p + k and
/// in the node's support frame, supports in list order.
///
/// A diagonal support lists each given spring (also a zero one); a full 6x6 support lists
/// its nonzero entries column by column, rows ascending. Rigid and unilateral supports
/// list nothing.
/// @return the triplets, or `BadReference` "support node {id}" for the first elastic
/// support on an unknown node
std::expected<std::vector<solver::Triplet>, AssemblyError> support_spring_triplets(
    const model::Model& model, const model::ModelIndex& index);

/// @brief Stiffness triplets of a run of elements over the free equations, element by
/// element, rows then columns ascending: every entry the element's coupling admits, zero or
/// not, and any other entry not exactly zero (a NaN).
std::vector<solver::Triplet> element_triplets(std::span<const BarElement> elements,
                                              const DofMap& dofs);

/// @brief The `n_free` x `n_free` stiffness (both triangles).
///
/// The element entries (those of `element_triplets`) go straight into their columns in
/// element order, the springs follow (those on blocked DOFs and exact zeros dropped), and
/// duplicates are summed in that list order, so the matrix is the same bit for bit whatever
/// the thread count, and the same as `CscMatrix::from_triplets` of that list.
/// @param[in] springs triplets of `support_spring_triplets`
/// @return the matrix, or `SparseBuild` with the sparse layer's description of its failure
std::expected<solver::CscMatrix, AssemblyError> assemble_stiffness(
    std::span<const BarElement> elements, const DofMap& dofs,
    std::span<const solver::Triplet> springs);

}  // namespace ksn::assembly
