// Arc-length continuation on the co-rotational frame: the equilibrium path of the single
// load case scaled by a load factor, through limit points, under the cylindrical (Crisfield)
// constraint, with every converged point stamped by the negative pivots of its tangent.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>

#include "ksn/analysis/arc_length_error.hpp"
#include "ksn/analysis/arc_trace.hpp"
#include "ksn/analysis/corot_solve.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// @brief Options of the trace (defaults of `Model.arc_length_trace`; `arc_length` has none).
struct ArcLengthOptions {
  /// L2 norm of the free-DOF increment of one step; finite and > 0.
  double arc_length = 0.0;
  std::uint64_t max_steps = 100;
  /// Tangent corrections allowed in one attempt.
  std::uint64_t max_iterations = 20;
  double tol_rel = 1e-10;
  double tol_abs = 0.0;
  /// Step halvings allowed in one step (0: the first failed attempt ends the trace).
  std::uint64_t max_cuts = 8;
  /// 0 keeps the arc length; > 0 adapts it towards this many corrections per step.
  std::uint64_t desired_iterations = 0;
  /// The trace ends at the first point with |lambda| at least this (> 0, or +inf).
  double stop_lambda = std::numeric_limits<double>::infinity();
  /// The trace ends at the first point with a free displacement of at least this.
  double stop_disp_inf = std::numeric_limits<double>::infinity();
};

/// @brief Traces the equilibrium path of the model's single load case.
///
/// A failed attempt halves the arc; without `desired_iterations`, a step that converges in
/// at most a quarter of `max_iterations` corrections doubles it back, up to the nominal arc.
/// Reaching `max_steps` or a stop threshold ends the trace normally, and so does an accepted
/// step whose arc is below the nominal over 2^max_cuts (`ArcEnd::NoProgress`: the trace no
/// longer advances), and so does a step the element's rotation chart refuses from a point near
/// its limit (`ArcEnd::RotationLimit`: cutting would only creep towards the limit);
/// `ArcTrace::end` says which. A step that still fails after `max_cuts`
/// halvings ends it with `StepFailed`, which keeps the points found so far.
std::expected<ArcTrace, ArcLengthError> arc_length_trace(const model::Model& model,
                                                         const ArcLengthOptions& options);

/// @brief The same trace on a caller's held factor (empty on entry), which afterwards counts
/// the symbolic analyses made.
std::expected<ArcTrace, ArcLengthError> arc_length_trace(const model::Model& model,
                                                         const ArcLengthOptions& options,
                                                         TangentFactor& held);

/// @brief The root of the arc-length constraint to take: the one whose new increment
/// (w + delta d_t) projects further on the previous increment (g1, g2); on a tie (or a NaN)
/// the one nearer the linearised root -c/b (0 when b is 0), the first on a further tie.
double choose_constraint_root(double delta1, double delta2, double g1, double g2, double b,
                              double c);

}  // namespace ksn::analysis
