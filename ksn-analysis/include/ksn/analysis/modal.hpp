// Modal analysis of the undamped bar model: every eigenpair of K phi = omega^2 M phi over the
// free DOFs, K the elastic stiffness with support springs, M the consistent bar mass plus
// lumped nodal masses or full 6x6 nodal blocks.
#pragma once

#include <array>
#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/modal_result.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// @brief A lumped mass on a node: mx, my, mz (kg) and Ix, Iy, Iz (kg m^2), added on the
/// node's free DOFs ux .. rz. Each entry is finite and >= 0 (refused naming the node, the entry
/// and its value).
struct NodalMass {
  model::Id node = 0;
  std::array<double, 6> masses{};
};

/// @brief A full nodal mass block: entry (r, c) couples DOF r with DOF c of the node
/// (ux .. rz); added entry by entry without symmetrisation. Refused, naming the node, unless
/// every entry is finite, the diagonal >= 0 and the symmetric part positive semi-definite.
struct NodalMassBlock {
  model::Id node = 0;
  std::array<std::array<double, 6>, 6> block{};
};

/// What the modal refusal of cable elements names as lifting it.
inline constexpr const char* kModalCablesLiftedBy =
    "linear/modal consumption of the K_comb surrogate with a cable_regime stamp";

/// @brief The full modal analysis with lumped nodal masses (list order, duplicates add up).
///
/// Checks in order: cable elements (refused before validation), validation, DOF numbering,
/// element and spring assembly, a nodal mass on a node the model lacks, then the factor of
/// M. When M does not factor, the free DOFs without mass (a zero row) are condensed out of K
/// statically and the modes are those of the DOFs with mass, the shapes carried onto the
/// others; refused when no DOF carries mass ("modal: mass matrix not positive-definite
/// (define ρ or nodal mass)"), when a mass is negative or couples a DOF without mass, and,
/// naming them, when the DOFs without mass have no stiffness of their own. Where the
/// frequencies span more than 3.5 orders of magnitude (parts very light against their
/// stiffness) or rigid-body modes appear, the low modes are taken from the pencil reduced by the
/// factor of K, so that they keep the rounding of K whatever the ratio of the masses.
std::expected<ModalResult, AnalysisError> modal_analysis(const model::Model& model,
                                                         std::span<const NodalMass> nodal_masses);

/// @brief As `modal_analysis` with full 6x6 nodal blocks; an empty list gives the result of
/// `modal_analysis` with no masses, bit for bit.
std::expected<ModalResult, AnalysisError> modal_analysis_full(const model::Model& model,
                                                              std::span<const NodalMassBlock> nodal_blocks);

/// @brief The n angular frequencies alone (consistent bar mass only), ascending.
std::expected<std::vector<double>, AnalysisError> modal_frequencies(const model::Model& model);

}  // namespace ksn::analysis
