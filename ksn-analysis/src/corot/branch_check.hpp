// Following the equilibrium branch of the co-rotational frame from one converged load level to
// the next: a load-controlled solve that descends the potential may snap through a limit point
// between two levels, and only the branch itself tells.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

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
  /// With `limit`: the branch's last stable state, at the bracket's lower load factor, and the
  /// stable states followed up to it as (load factor, compliance F . K^-1 F), in ascending load
  /// from `from`.
  std::optional<NewtonState> last{};
  std::vector<std::pair<double, double>> stable{};
  /// With `limit`: the corrections of the step refused at the bracket's upper load factor, and
  /// the residual of the last stable state under that load.
  std::size_t iterations = 0;
  double residual = 0.0;
  /// With `bifurcation`: the negative pivots of the tangent past it (0 when it is singular).
  std::uint64_t negative = 0;
};

/// @brief The tangent direction K^-1 F(u) of a state, F(u) the load at lambda = 1 (`corot_load`).
struct Direction {
  std::vector<double> v;
  /// F . K^-1 F.
  double compliance = 0.0;
  /// Whether the tangent is unstable (`tangent_unstable`), and its negative pivots then.
  bool unstable = false;
  std::uint64_t negative = 0;
};

/// @brief The tangent direction of the state `s` under lambda F, factored into `factor`; empty
/// when the tangent is singular.
std::expected<std::optional<Direction>, CorotError> direction_at(CorotModel& model, TangentFactor& factor,
                                                                  const NewtonState& s, double lambda,
                                                                  CorotWorkspace& ws);

/// @brief The negative pivots (0 when singular) of the tangent at the prediction s.u + dl v
/// under the load factor `lambda`, when that tangent has lost its definiteness; empty when it is
/// definite or an element refuses the prediction.
std::expected<std::optional<std::uint64_t>, CorotError> indefinite_ahead(CorotModel& model, TangentFactor& factor,
                                                                        const NewtonState& s, double dl,
                                                                        std::span<const double> v, double lambda,
                                                                        CorotWorkspace& ws);

/// @brief Whether a state last solved for the load factor `solved_at` and accepted unmoved at
/// `lambda` was accepted by the rounding floor of the internal forces: a load so small that a
/// step of more than 1e-6 of it stays below that floor. The state is then the equilibrium of
/// `solved_at`, and the predictions from it start there. Under an ordinary load only the steps
/// next to a critical point, orders shorter, leave a state unmoved, which then counts as the
/// equilibrium of its own load.
bool left_by_floor(double solved_at, double lambda);

/// @brief Whether the step from the displacement `from` to `to` over the load span dl keeps to
/// the equilibrium branch: it ends within half the length of each tangent prediction, dl v_from
/// of its start and dl v_to of its end, from that prediction. Along a smooth branch both
/// predictions close on the step as it shrinks; a step that jumps across a limit point to a far
/// equilibrium may lie near the prediction of a start close to the limit, whose compliance is
/// large, but not near that of its end, which is stiff there or, past the fold, points back.
bool step_on_branch(std::span<const double> from, std::span<const double> to, double dl,
                    std::span<const double> v_from, std::span<const double> v_to);

/// @brief Follows the equilibrium branch through `from`, a stable state converged at
/// `lambda_from`, up to `lambda_to` (> `lambda_from`).
///
/// The tangent predictions from a state start at the load factor it was last solved for
/// (`solved_at` for `from`, at most `lambda_from`): a step that the rounding floor of the
/// residual test accepts without a correction carries the state to its load unmoved
/// (`left_by_floor`), which under loads that small is the whole of the steps that far.
///
/// A start whose tangent has lost its definiteness is a bifurcation at `lambda_from` itself.
/// Load steps of the local Newton iteration (`CorotNewton` without `seek_stable`, at most 12
/// iterations a step, the other options the solve's), each
/// accepted when it converges to a stable state that keeps to the branch (`step_on_branch`,
/// the predictions of both ends), so that a step never jumps to another branch; a refused step
/// is halved, an accepted one doubles the next, except that a step reaching the load of a state
/// already refused for its lost definiteness (below) is refused without a solve, and that between
/// the last stable state and such a state the step ends half the resolution below, then above,
/// the secant root of the tangent's eigenvalue nearest zero (two inverse iterations on the held
/// factor at each end), halving where the secant lands on one side twice. Where the
/// compliance of the stable states extrapolates a limit within the step (`extrapolated_limit`), the step ends three quarters of
/// the way to it, and once the branch lies within 1e-7 of the span below it, one step of twice
/// that (doubled while it leaves the state unmoved within the residual tolerance) goes past it:
/// refused, it ends the branch at the limit at once (the cost of a few
/// converged solves, where halving down from steps past the limit costs a failed Newton iteration
/// each). When the step falls below 1e-6 of the span, a last refusal of a state near the
/// predictions whose tangent is
/// unstable (or near the start's and singular) shows a bifurcation (`limit` with `bifurcation`): the branch goes on
/// in load past the point where it loses stability, which past a limit point it cannot. Else
/// the compliance F . K^-1 F of the last stable states tells a limit point (`limit`) from a
/// Newton that fails for other reasons (neither field set: no evidence either way). A branch not
/// followed within 400 attempts concludes the same way from what it found, its bracket reaching
/// up to the lowest state of lost definiteness, or else to the last refused step. Neither the
/// iterations nor the residuals enter the solve's counts.
std::expected<BranchFollowed, CorotError> follow_branch(CorotModel& model, const CorotOptions& options,
                                                       TangentFactor& factor, const NewtonState& from,
                                                       double lambda_from, double lambda_to, double solved_at);

}  // namespace ksn::analysis
