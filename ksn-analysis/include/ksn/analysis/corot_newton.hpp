// The Newton iteration of the co-rotational frame at one load level, shared by the load-
// controlled solve and the ruin-load probe: full steps on the consistent tangent, watched on the
// total potential with a shifted tangent where it is unstable, or the probe's local rule.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/corot_solve.hpp"

namespace ksn::analysis {

/// @brief An accepted state of the iteration: displacement, element states and residual.
struct NewtonState {
  /// Free-DOF displacement.
  std::vector<double> u;
  std::vector<elements::CorotElementState> states;
  /// Residual p - f_int at u, its maximum, and its test (`corot_residual_test`).
  std::vector<double> r;
  double residual = 0.0;
  ResidualTest test{};
};

/// @brief A bar's end rotation within its co-rotated frame (rad).
struct LocalRotation {
  model::Id bar = 0;
  double angle = 0.0;
};

/// @brief How one load level ended.
struct NewtonLevelEnd {
  bool converged = false;
  /// Iterations of this level.
  std::size_t iterations = 0;
  /// The last iteration's energy and its tolerance (0 before the first iteration).
  double energy = 0.0;
  double energy_tol = 0.0;
  /// Set when the tangent met a pivot exactly zero or not finite (the level stops there).
  std::optional<solver::SolverError> singular{};
  /// When the level ends short of equilibrium from a state whose largest nodal rotation is
  /// within 0.25 rad of the element's rotation chart limit (pi - 0.04) and the last
  /// iteration's trials left the chart: the largest nodal rotation refused.
  std::optional<double> chart_rotation{};
  /// When the level ends short of equilibrium from a state where a bar's end turns within 0.1
  /// rad of the element's guard on the rotation within the chord (0.7 rad), and the last
  /// iteration's trials passed that guard: the bar and its end's rotation there.
  std::optional<LocalRotation> local_rotation{};
};

/// @brief Whether a node's rotation at the free-DOF displacement u lies within 0.25 rad of
/// the element's rotation chart limit (pi - 0.04): a solve that the chart stops from there
/// cannot pass it.
bool near_rotation_chart_limit(const CorotModel& model, std::span<const double> u);

/// @brief Newton iterations on one model and factor, one load level at a time.
///
/// Each iteration factors the tangent of the accepted state and solves for the full Newton
/// step. Two globalisations:
///
/// With `seek_stable` (the load-controlled solve), steps are judged by the total potential Pi (the
/// elements' strain energy less the work of the load; `potential_change`), which, unlike the
/// largest residual entry, weighs every DOF of a step by the energy it moves. An unstable tangent
/// (`tangent_unstable`) is shifted by mu |diag|, mu the first rung of 1e-8 * 4^k that is no longer
/// unstable (the ladder starting two rungs below the last shift), doubled, so that the step
/// descends Pi and leaves a saddle along its negative curvature; the level then ends on a stable
/// equilibrium where one is within reach (past a limit point possibly one that the structure
/// reaches only by snapping through). The linearised step stretches bent chords, a transient that
/// the next full step removes, so Pi is watched over several steps: from a checkpoint, full steps
/// are taken while the elements hold, the checkpoint's own step doubled (at most `kExtensions`
/// times) while Pi keeps falling below its tangent line; the first state whose Pi lies below the
/// checkpoint's by 1e-4 of the fall its step promised becomes the next checkpoint. After `kWatch`
/// full steps without such a fall the iteration returns to the checkpoint and backtracks along its
/// step (each trial the minimum of the quadratic through Pi's value and slope, kept within [0.1,
/// 0.5] of the last) until Pi falls by that much or the residual meets its tolerance. A step that
/// does not descend Pi is judged by the residual rule below.
///
/// Without it (the ruin probe, which must fail rather than snap to a distant equilibrium past
/// a limit point, and must reach the indefinite tangent of a bifurcation), the iteration is
/// local: the first full step of a level is taken whenever its elements hold and its residual
/// is finite, and every later trial, from the full step down by halving, is accepted when its
/// residual maximum falls below the largest of the level's last `kMemory` accepted residuals
/// (the entry residual among them) or meets its tolerance.
///
/// Every line search takes at most `max_backtracks` trials.
class CorotNewton {
 public:
  /// Accepted residuals of a level that a trial is judged against.
  static constexpr std::size_t kMemory = 4;
  /// Full steps taken from a checkpoint before the potential must have fallen below it.
  static constexpr std::size_t kWatch = 6;
  /// Doublings of a full step along which the potential curves down.
  static constexpr std::size_t kExtensions = 6;

  /// @param[in] seek_stable descend the total potential to a stable equilibrium (otherwise
  /// the local iteration)
  CorotNewton(CorotModel& model, const CorotOptions& options, TangentFactor& factor,
              bool seek_stable);

  /// @brief Iterates `state` to equilibrium with the case's load scaled by `lambda`.
  ///
  /// Converged at entry when the residual meets its tolerance; after an iteration when it
  /// does and, with `energy_test`, the iteration's energy meets its tolerance too. Appends
  /// the entry residual and one residual per accepted iteration to the trace.
  /// @return how the level ended; an error for a failed tangent assembly or a factorisation
  /// failure other than a singular pivot
  std::expected<NewtonLevelEnd, CorotError> converge(NewtonState& state, double lambda,
                                                     bool energy_test);

  std::vector<double> take_trace() { return std::move(trace_); }
  std::size_t trace_size() const { return trace_.size(); }
  /// Removes the trace's entries from index `from` on and returns them.
  std::vector<double> cut_trace(std::size_t from);
  void append_trace(std::span<const double> tail) {
    trace_.insert(trace_.end(), tail.begin(), tail.end());
  }
  /// Iterations over every level.
  std::size_t iterations() const { return iterations_; }

 private:
  /// Whether the trial at u + alpha du_ is admissible: its element states and residual are
  /// left in the scratch; false when an element refuses it.
  bool evaluate_trial(const NewtonState& s, double alpha);
  std::optional<double> energy_search(const NewtonState& s, double slope);
  double extend(const NewtonState& s, double fall);
  std::optional<double> residual_search(const NewtonState& s, double reference, bool trust);
  /// Refactors the tangent plus mu |diag| until it is no longer unstable; false when no mu
  /// of the ladder gets there (the last shifted factor is held). The matrix's values are
  /// overwritten.
  std::expected<bool, CorotError> shift_to_stable(solver::CscMatrix& tangent,
                                                  const std::vector<MomentSkew>& skew);
  void take_trial(NewtonState& s);

  CorotModel& model_;
  const CorotOptions& options_;
  TangentFactor& factor_;
  bool seek_stable_;
  std::vector<double> full_;
  std::vector<double> force_full_;
  std::vector<double> trial_;
  std::vector<double> trial_r_;
  std::vector<double> du_;
  /// The load lambda F(u) of the state last evaluated, on the free DOFs.
  std::vector<double> load_;
  /// The load factor of the current level.
  double lambda_ = 0.0;
  std::vector<elements::CorotElementState> trial_states_;
  ResidualNorms trial_norms_;
  std::optional<double> chart_rotation_;
  /// Whether a trial of the current search passed the element's guard on the local rotation.
  bool guard_passed_ = false;
  /// The last rung of the shift ladder that made a tangent definite (0 before any).
  double last_shift_ = 0.0;
  std::vector<double> trace_;
  std::size_t iterations_ = 0;
};

}  // namespace ksn::analysis
