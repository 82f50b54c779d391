// The Newton iteration of the co-rotational frame at one load level, shared by the load-
// controlled solve and the ruin-load probe: full steps on the consistent tangent, the first
// of each level on trust, a non-monotone halving line search otherwise.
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
  /// Residual p - f_int at u, its maximum and its tolerance.
  std::vector<double> r;
  double residual = 0.0;
  double tol = 0.0;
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
};

/// @brief Whether a node's rotation at the free-DOF displacement u lies within 0.25 rad of
/// the element's rotation chart limit (pi - 0.04): a solve that the chart stops from there
/// cannot pass it.
bool near_rotation_chart_limit(const CorotModel& model, std::span<const double> u);

/// @brief Newton iterations on one model and factor, one load level at a time.
///
/// Each iteration factors the tangent of the accepted state and solves for the full Newton
/// step. The first full step of a level is taken whenever its elements hold and its residual
/// is finite: the linearised step of an axially stiff frame stretches each bent chord by
/// about half its squared slope, so the largest residual entry, an axial one, jumps for a
/// step or a few while the following full steps remove the stretch. Every later trial, from
/// the full step down by halving (at most `max_backtracks` trials), is accepted when its
/// residual maximum falls below the largest of the level's last `kMemory` accepted residuals
/// (the entry residual among them) or meets its tolerance: a residual may rise while the
/// transient settles, never above what the level has seen lately.
class CorotNewton {
 public:
  /// Accepted residuals of a level that a trial is judged against.
  static constexpr std::size_t kMemory = 4;

  CorotNewton(CorotModel& model, const CorotOptions& options, TangentFactor& factor);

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
  /// Iterations over every level.
  std::size_t iterations() const { return iterations_; }

 private:
  std::optional<double> line_search(const NewtonState& s, double reference, bool trust);
  void take_trial(NewtonState& s);

  CorotModel& model_;
  const CorotOptions& options_;
  TangentFactor& factor_;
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
  std::vector<double> trace_;
  std::size_t iterations_ = 0;
};

}  // namespace ksn::analysis
