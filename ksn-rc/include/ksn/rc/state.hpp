// The justification of a reinforced-concrete section under (N, My, Mz): the strain plane
// of an action, the capacity along the ray of a direction on the EN 1992-1-1 pivot
// diagram, the utilisation and the ULS check row.
#pragma once

#include <expected>
#include <span>

#include "ksn/rc/section.hpp"
#include "ksn/rc/working_section.hpp"

namespace ksn::rc {

/// The strain plane in equilibrium with `action` by Newton steps on the current tangent
/// (the initial one when singular) with a 40-factor line search, at most 400 steps.
/// Checks, in order: the action finite, the law, "steel_e", the concrete fibres, the
/// rebars; then an initial tangent with an exactly zero pivot is `SingularSupTangent`.
std::expected<RcSectionState, RcSectionError> rc_solve_state(const RcConcreteSection& section,
                                                             std::span<const RcRebar> rebars, RcForces action);
std::expected<RcSectionState, RcSectionError> rc_solve_state(const RcConcreteSection& section,
                                                             std::span<const RcRebar> rebars, RcForces action,
                                                             RcEvaluationCount& count);

/// The resultants (N, My, Mz) of the ultimate pivot plane (steel 0.045, the law's eps_cu2 and
/// eps_c2) that lies on the ray through `direction`. Both the curvature direction (the
/// neutral-axis angle) and the pivot parameter are solved for: per curvature direction a
/// 512-cell scan of the pivot parameter and bisection put the resultant on a plane through the
/// ray (the one holding the moment across the demand's, or, for nearly axial demands it misses,
/// one parting the uniform tension and compression), and the curvature turns (5° steps each
/// way up to a half turn, 1° where those find nothing, then regula falsi) until the resultant's
/// component across the ray is below 1e-12 of its length. A demand about an axis of symmetry
/// needs no turn and gives the capacity of the curvature along its moment. Needs a
/// parabola-rectangle law (`NoUltimateStrain`); `RadialSearchBracket` when no direction brings
/// the resultant onto the ray. A direction without moments takes the uniform plane when that
/// plane carries no moment of its own, and otherwise searches the point without moment.
std::expected<RcForces, RcSectionError> rc_capacity(const RcConcreteSection& section, std::span<const RcRebar> rebars,
                                                    RcForces direction);
std::expected<RcForces, RcSectionError> rc_capacity(const RcConcreteSection& section, std::span<const RcRebar> rebars,
                                                    RcForces direction, RcEvaluationCount& count);

/// |demand| / |capacity along the demand|; 0 for the zero demand, without a capacity
/// search. A capacity of zero length is `RadialSearchBracket`.
std::expected<double, RcSectionError> rc_utilization(const RcConcreteSection& section, std::span<const RcRebar> rebars,
                                                     RcForces demand);

/// The check row "ULS interaction utilization (N,My,Mz)" citing "EN 1992-1-1 §6.1": the
/// utilisation, margin 1 - value, failed unless the margin is >= 0.
std::expected<UlsCheckRow, RcSectionError> rc_uls_verdict(const RcConcreteSection& section,
                                                          std::span<const RcRebar> rebars, RcForces demand);

}  // namespace ksn::rc
