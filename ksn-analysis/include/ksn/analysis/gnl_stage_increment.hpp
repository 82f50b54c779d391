// The geometric-nonlinear increment of one stage of a phasage run: the stage's loads solved
// about the accumulated state, under the second-order regime (the accumulated axial forces
// stiffen or soften the structure) or the co-rotational regime (large displacements from the
// accumulated node positions).
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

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

/// @brief The axial force a run's tendons hold in their members, one value per model bar
/// (`tendon_axial_forces`), tension positive, before the increment and after it (a loss the
/// increment applies lowers it). A tendon inside its member deflects with it: the concrete's
/// compression and the tendon's tension are one self-equilibrated pair whose geometric
/// stiffnesses cancel, so each bar's geometric stiffness takes its member's axial force, the
/// concrete's plus this. Empty vectors hold no tendon.
struct MemberTendons {
  std::vector<double> before;
  std::vector<double> after;
};

/// @brief The increment of `loads` on the stage `view` of a run, about the accumulated
/// state `acc`, in the full model layout (case id -1, non-superposable).
///
/// Prelude, first failure wins: a load on an inactive bar (`LoadOnInactiveBar`), active
/// cables (the regime guard), then no load or no working bar gives the zero increment.
/// Every axial force below is the member's: the bar's concrete (the mean of its end values)
/// with the `tendons` it holds, so a member under its own prestress alone carries none and
/// its tendons' losses change none; the bars' end forces stay the concrete's.
/// Second order: the fixed point [K_e - KG(N)] du = F - Σ G(N - N_acc)·d_acc, N = N_acc + N(du),
/// on one symbolic analysis (30 passes, rel_du <= 1e-12 and rel_res <= 1e-10), refusing DECOL
/// supports and an indefinite tangent; G(ΔN)·d_acc is the new axial force acting on the
/// deflection each bar already carries (its own local end displacements), so on an unchanged
/// structure the increment closes the equilibrium [K_e - KG(N)]·d = F of the whole state and
/// the order of the loads does not matter. With no axial force anywhere, before or after, it is
/// the linear increment. Each bar whose axial force is not 0 records it with its geometric end
/// forces G(N)·du + G(N - N_acc)·d_acc (`BarForces::second_order`); the run carries them into
/// its state (`carry_second_order`), whose bars then read their spans as the beam-column of the
/// whole axial force. Co-rotational: the Newton solve of the loads on the working model whose
/// nodes stand at their accumulated translations, each bar holding the axial force the
/// accumulated state leaves in it (`solve_nonlinear_prestressed`), so an earlier stage's
/// compression acts on this one's deflection; its bending moments start from zero on the moved
/// chords. A co-rotational increment carries nodal loads only and no second-order record: a
/// staged co-rotational state reads its spans as the linear interpolation of its end values,
/// without the axial force's P-delta inside a bar, which bars short against their buckling
/// length keep small.
/// @param[in] regime `SecondOrder` or `Corotational`
/// @param[in] tendons the tendons' share of each member's axial force; a co-rotational
/// increment holds `before` (no event of that regime changes a tendon)
/// @param[out] cost when given, receives the passes made
/// @throws std::logic_error for the linear regime, or an accumulated state shorter than the
/// model's bars or DOF layout
std::expected<CaseState, AnalysisError> gnl_stage_increment(const PhasingState& state, const StageView& view,
                                                            const CaseState& acc, AnalysisRegime regime,
                                                            std::span<const model::Load> loads,
                                                            const MemberTendons& tendons,
                                                            GnlIncrementCost* cost = nullptr);

}  // namespace ksn::analysis
