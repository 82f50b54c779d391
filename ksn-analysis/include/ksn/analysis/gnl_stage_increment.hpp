// The geometric-nonlinear increment of one stage of a phasage run: the stage's loads solved
// about the accumulated state, under the second-order regime (the accumulated axial forces
// stiffen or soften the structure) or the co-rotational regime (large displacements from the
// accumulated node positions).
#pragma once

#include <cstddef>
#include <expected>
#include <span>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/phase_event.hpp"
#include "ksn/analysis/phasing_state.hpp"
#include "ksn/model/loads.hpp"

namespace ksn::analysis {

/// What one increment cost.
struct GnlIncrementCost {
  /// Fixed-point passes (tangent factorisations) of a second-order increment; 0 otherwise.
  std::size_t passes = 0;
};

/// @brief The increment of `loads` on the stage `view` of a run, about the accumulated
/// state `acc`, in the full model layout (case id -1, non-superposable).
///
/// Prelude, first failure wins: a load on an inactive bar (`LoadOnInactiveBar`), active
/// cables (the regime guard), then no load or no working bar gives the zero increment.
/// Second order: the fixed point [K_e - KG(N_acc + N(du))] du = F on one symbolic analysis
/// (30 passes, rel_du <= 1e-12 and rel_res <= 1e-10), refusing DECOL supports and an
/// indefinite tangent; with no axial force anywhere it is the linear increment. Co-rotational:
/// the Newton solve of the loads on the working model whose nodes stand at their accumulated
/// translations, stress-free there.
/// @param[in] regime `SecondOrder` or `Corotational`
/// @param[out] cost when given, receives the passes made
/// @throws std::logic_error for the linear regime, or an accumulated state shorter than the
/// model's bars or DOF layout
std::expected<CaseState, AnalysisError> gnl_stage_increment(const PhasingState& state, const StageView& view,
                                                            const CaseState& acc, AnalysisRegime regime,
                                                            std::span<const model::Load> loads,
                                                            GnlIncrementCost* cost = nullptr);

}  // namespace ksn::analysis
