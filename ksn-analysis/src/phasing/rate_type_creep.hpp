// The kelvin_chain creep of a Date as imposed strains: the loads of the rate bank's pseudo
// end forces, and the rate-type arm that solves them under the second-order regime.
#pragma once

#include <array>
#include <expected>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/phasing_state.hpp"
#include "ksn/model/loads.hpp"
#include "concrete_ages.hpp"

namespace ksn::analysis {

/// The creep loads of one kelvin_chain sub-step: each creeping bar's pseudo end forces from
/// the rate bank as imposed strains, with the shrinkage `dshr` of its age group.
std::vector<model::Load> rate_creep_loads(const PhasageRun& run, const ConcreteAges& ages, double ratio,
                                          const std::vector<double>& dshr,
                                          const std::vector<std::array<double, 12>>& pseudo);

/// @brief The kelvin_chain creep of [clock, t] under the second_order regime, each sub-step
/// solved as one geometric-nonlinear increment about the accumulated state.
///
/// Under second order the creep a sub-step adds deflects the structure, whose compression
/// turns that deflection into more moment, which creeps in turn: near or past the effective
/// Euler load N_E/(1 + φ) the forces grow within a sub-step at a rate the creep law alone
/// does not show (amplified by about 1/(1 − N/N_E,eff)). So a sub-step's own force change
/// creeps with it, as a ramp over the sub-step (exact in each chain unit): a first solve from
/// the forces at its start gives that change, and solves with the ramp of the previous one's
/// change follow until it settles (the implicit step of the rate-type law). A sub-step is
/// halved while its ramp adds more than 1 % of the elastic strain of the forces on some bar,
/// so the history converges whatever dates are given: a pinned column at 0.6 of its Euler
/// load, past its effective Euler load from a few hundred days on, stays within 0.6 % of a
/// converged integration from a single date to 10000 days.
/// A compression past the effective Euler load has no creep equilibrium: the deflection
/// grows without bound with time (creep buckling), and each Date reads how far it has got by
/// then; every state on the way is an equilibrium, so the Date is not refused. A structure
/// past its short-term Euler load is refused by the increment (an indefinite tangent).
std::expected<bool, AnalysisError> rate_type_creep(PhasageRun& run, double t, double ratio);

}  // namespace ksn::analysis
