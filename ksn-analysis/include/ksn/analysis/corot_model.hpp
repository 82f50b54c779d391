// The co-rotational frame model: the checks of what the co-rotational analysis represents,
// then the DOF numbering, the case's load vectors, one co-rotational element per bar and
// the fixed sparsity pattern of the tangent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/corot_error.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/elements/corot_element.hpp"
#include "ksn/model/model.hpp"
#include "ksn/solver/csc_matrix.hpp"

namespace ksn::analysis {

/// @brief One tangent contribution of an element: the triplet it writes and the entry
/// (a, b) of the element's 12x12 tangent, both local DOFs 0..11 (a < 6: DOF a of node n1,
/// else DOF a - 6 of node n2).
struct CorotScatter {
  std::size_t triplet = 0;
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  bool operator==(const CorotScatter&) const = default;
};

/// @brief A node of the case carrying a nodal moment: the moment is fixed in global axes, so
/// its image on the rotation-vector equations, T(theta)^T M, follows the node's rotation.
struct CorotMoment {
  /// Position of the node in the model's node list.
  std::size_t node = 0;
  /// The case's moment at the node, global axes (blocked components included).
  model::Vec3 moment{};
  /// Equations of rx, ry, rz (none where blocked).
  std::array<std::optional<std::size_t>, 3> eq{};
  /// The load-stiffness triplets of the free (a, b) pairs, rows then columns ascending, from
  /// this index of `CorotModel::triplets` on.
  std::size_t first_triplet = 0;
  bool operator==(const CorotMoment&) const = default;
};

/// @brief A model prepared for the co-rotational analysis.
struct CorotModel {
  /// Equations of the free DOFs, in (node, DOF) order.
  assembly::DofMap dofs;
  /// The case's nodal load, six values per node in node order.
  std::vector<double> load_full;
  /// The same load on the free DOFs, one value per equation.
  std::vector<double> load_free;
  /// Per-bar local end-load terms of the case (zero for nodal forces); kept, not read.
  std::vector<elements::Vec12> bar_end_loads;
  /// Imposed support displacements of the case (none for nodal forces); kept, not read.
  std::vector<std::pair<std::size_t, double>> imposed;
  /// One element per bar, in bar order.
  std::vector<elements::CorotElement> elements;
  /// Per element, its tangent contributions (at most 144), rows then columns ascending.
  std::vector<std::vector<CorotScatter>> scatter;
  /// The tangent pattern: one triplet per free (row, column) pair of every element, then one
  /// per free pair of each moment node's rotations, zeros kept, so that every assembly gives
  /// the same sparsity.
  std::vector<solver::Triplet> triplets;
  /// The nodes whose case moment is not zero, in node order.
  std::vector<CorotMoment> moments;
  /// The rounding floor of the assembled internal forces: what an element's end forces carry
  /// of the rounding of its positions and rotations, which does not shrink with the load, each
  /// stiffness entry taken with the unit of its column (N or N m), per kind of equation
  /// (forces, moments).
  std::array<double, 2> force_floor{};
  /// Number of equations.
  std::size_t n_free = 0;
  /// 6 x the number of nodes: the length of full-layout vectors.
  std::size_t n_full = 0;
};

/// @brief Checks and builds the co-rotational model of `model` (not modified).
///
/// Refusals come first, in this order: load-case count, cable elements, variable sections,
/// supports (kind, then a rotated support frame), loads other than nodal forces. Then the
/// model is validated and numbered and the elements are built; last, every free DOF must
/// belong to a bar.
std::expected<CorotModel, CorotError> corot_model_build(const model::Model& model);

/// @brief The element with its released local DOFs condensed out of `k_local` and `k_def`
/// taken again from the condensed matrix; unchanged for an empty list.
elements::CorotElement condense_corot_element(elements::CorotElement element,
                                              std::span<const std::size_t> released);

}  // namespace ksn::analysis
