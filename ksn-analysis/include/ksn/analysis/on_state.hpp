// Vibration and buckling about a saved tangent state: the modes of [K_T - KG(N_state)] phi =
// omega^2 M phi and the multipliers of an additional load pattern about the locked-in state.
#pragma once

#include <Eigen/Dense>
#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/buckling.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/analysis/modal_result.hpp"
#include "ksn/analysis/tangent_state.hpp"
#include "ksn/model/loads.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// @brief The structure a tangent was linearised on, with its stiffness about the state and
/// its consistent mass.
struct ModalStateSetup {
  TangentState::WorkingModel working_model;
  model::ModelIndex index;
  assembly::DofMap dof_map;
  /// The support frame of each node, in which the matrices' DOFs are written.
  assembly::SupportFrames frames;
  /// K_T - KG(N_state), or K_T alone when every state axial force is exactly zero.
  Eigen::MatrixXd stiffness;
  /// Consistent mass of the working model's bars; cable elements carry none.
  Eigen::MatrixXd mass;
};

/// @brief The tangent gates (fingerprint, converged, regularised), the working model, the cable
/// gate, validation and numbering with the free-DOF count, then the dense matrices.
std::expected<ModalStateSetup, AnalysisError> modal_state_setup(const model::Model& model,
                                                                const TangentState& tangent);

/// @brief Every mode about the saved state, with lumped nodal masses added.
///
/// Cable elements stiffen the state but weigh nothing in the mass: lump each stay's mass
/// w l0 / g half on each anchor through `nodal_masses` (left out, the first frequency of a
/// 40-stay deck comes out 3.0 % high).
std::expected<ModalResult, AnalysisError> modal_analysis_on_state(const model::Model& model,
                                                                  const TangentState& tangent,
                                                                  std::span<const NodalMass> nodal_masses);

/// @brief The angular frequencies about the saved state (consistent mass of the bars only,
/// cables massless), ascending; an eigenvalue that is not positive gives 0.
std::expected<std::vector<double>, AnalysisError> modal_frequencies_on_state(const model::Model& model,
                                                                             const TangentState& tangent);

/// @brief The critical multipliers lambda of [K_T - KG(N_state)] x = lambda KG(N_add) x, N_add
/// the axial forces of `add_loads` alone on the tangent's working model; ascending.
std::expected<std::vector<BucklingMode>, AnalysisError> buckling_modes_on_state(const model::Model& model,
                                                                                const TangentState& tangent,
                                                                                std::span<const model::Load> add_loads);

}  // namespace ksn::analysis
