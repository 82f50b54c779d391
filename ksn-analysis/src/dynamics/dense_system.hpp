// The model preparation shared by the dense dynamic analyses: validation, DOF numbering,
// support frames and element records, then the dense stiffness and consistent mass.
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/analysis/modal_result.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis::detail {

/// A driver's own refusal: the unsupported kind of the assembly error.
AnalysisError unsupported(std::string text);

/// A validated, numbered model with its element records.
struct ElementSystem {
  model::ModelIndex index;
  assembly::DofMap dofs;
  assembly::SupportFrames frames;
  std::vector<assembly::BarElement> elements;
};

/// Validation, DOF numbering, support frames and element records, stopping at the first failure.
std::expected<ElementSystem, AnalysisError> element_system(const model::Model& model);

/// Validation and DOF numbering only.
std::expected<std::pair<model::ModelIndex, assembly::DofMap>, AnalysisError> numbered_model(
    const model::Model& model);

/// The element system with the dense free-DOF stiffness (springs included) and consistent mass.
struct DenseSystem {
  ElementSystem base;
  Eigen::MatrixXd k;
  Eigen::MatrixXd m;
};

/// The n x n matrices a dense analysis holds at once, at most: K and M, then a factor, a reduced
/// or effective matrix, the eigenvectors and the eigen solver's own work matrix.
inline constexpr std::uint64_t kDenseMatricesHeld = 6;

/// Refuses with memory::NoRoom, naming the matrices and their bytes, `held` dense n x n matrices
/// the process cannot hold at once.
void require_dense_room(std::uint64_t n, std::uint64_t held);

/// Refuses with std::bad_alloc, before K and M are made, a system whose `kDenseMatricesHeld`
/// matrices the process cannot hold.
std::expected<DenseSystem, AnalysisError> dense_system(const model::Model& model);

/// Adds a 6x6 nodal mass block, given in global axes, at the free DOFs of the node at `position`
/// (turned into its support frame first when it has one).
void add_nodal_block(const assembly::DofMap& dofs, const assembly::SupportFrames& frames, std::size_t position,
                     const std::array<std::array<double, 6>, 6>& block, Eigen::MatrixXd& m);

/// Adds each lumped nodal mass (global axes) at its node's free DOFs, in list order: on the
/// diagonal, or as a turned block at a node with a support frame; a node that `index` lacks and
/// a non-finite entry are refused.
std::expected<void, AnalysisError> add_nodal_masses(const model::ModelIndex& index, const assembly::DofMap& dofs,
                                                    const assembly::SupportFrames& frames, Eigen::MatrixXd& m,
                                                    std::span<const NodalMass> nodal_masses);

/// Every eigenpair of K phi = omega^2 M phi as a modal result over `nodes`; when M does not
/// factor, the DOFs without mass are condensed statically and the modes are those of the DOFs
/// with mass, their shapes carried onto the others.
std::expected<ModalResult, AnalysisError> modal_modes(std::span<const model::Node> nodes, const assembly::DofMap& dofs,
                                                      const assembly::SupportFrames& frames, const Eigen::MatrixXd& k,
                                                      const Eigen::MatrixXd& m);

/// The angular frequencies of K phi = omega^2 M phi, ascending, with the DOFs without mass
/// condensed as for `modal_modes`.
std::expected<std::vector<double>, AnalysisError> modal_omegas(std::span<const model::Node> nodes,
                                                               const assembly::DofMap& dofs, const Eigen::MatrixXd& k,
                                                               const Eigen::MatrixXd& m);

}  // namespace ksn::analysis::detail
