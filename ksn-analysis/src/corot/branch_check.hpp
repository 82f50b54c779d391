// Following the equilibrium branch of the co-rotational frame from one converged load level to
// the next: a load-controlled solve that descends the potential may snap through a limit point
// between two levels, and only the branch itself tells.
#pragma once

#include <expected>
#include <optional>
#include <utility>

#include "ksn/analysis/corot_newton.hpp"

namespace ksn::analysis {

/// What following the branch between two load levels found.
struct BranchFollowed {
  /// The state on the branch at the target load factor, when the branch reaches it.
  std::optional<NewtonState> state;
  /// The load factors between which the branch reaches a limit point and turns back, or, with
  /// `bifurcation`, goes on with a tangent that has lost its definiteness, short of the target.
  std::optional<std::pair<double, double>> limit;
  /// Set when `limit` brackets a bifurcation: the branch goes on past it at higher loads, unstable.
  bool bifurcation = false;
};

/// @brief Follows the equilibrium branch through `from`, a stable state converged at
/// `lambda_from`, up to `lambda_to` (> `lambda_from`).
///
/// Load steps of the local Newton iteration (`CorotNewton` without `seek_stable`, at most 12
/// iterations a step, the other options the solve's), each
/// accepted when it converges to a stable state within half the length of the tangent's
/// prediction (lambda - lambda_prev) K^-1 F from that prediction, so that a step never jumps to
/// another branch; a refused step is halved, an accepted one doubles the next. When the step
/// falls below 1e-6 of the span, a last refusal of a state near the prediction whose tangent is
/// unstable or singular shows a bifurcation (`limit` with `bifurcation`): the branch goes on
/// in load past the point where it loses stability, which past a limit point it cannot. Else
/// the compliance F . K^-1 F of the last stable states tells a limit point (`limit`) from a
/// Newton that fails for other reasons (neither field set: no evidence either way), and so does
/// a branch not followed within 400 steps. Neither the iterations nor the residuals enter the
/// solve's counts.
std::expected<BranchFollowed, CorotError> follow_branch(CorotModel& model, const CorotOptions& options,
                                                       TangentFactor& factor, const NewtonState& from,
                                                       double lambda_from, double lambda_to);

}  // namespace ksn::analysis
