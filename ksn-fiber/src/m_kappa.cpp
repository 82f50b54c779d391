// Moment-curvature traces at constant axial force, following the loading branch up to the
// ultimate curvature.
#include <cmath>

#include "fiber_pass.hpp"
#include "ksn/fiber/engine.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::fiber {

std::expected<std::vector<AxialSolution>, FiberEngineError> m_kappa_trace(
    std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, double n_target,
    std::span<const std::pair<double, double>> curvatures, const AxialSolveOptions& options) {
  FiberEvaluationCount count;
  return m_kappa_trace(fibers, laws, n_target, curvatures, options, count);
}

std::expected<std::vector<AxialSolution>, FiberEngineError> m_kappa_trace(
    std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, double n_target,
    std::span<const std::pair<double, double>> curvatures, const AxialSolveOptions& options,
    FiberEvaluationCount& count) {
  using E = FiberEngineError;
  std::vector<AxialSolution> trace;
  if (curvatures.empty()) return trace;
  if (auto bad = check_fibers(fibers, laws)) return std::unexpected(*bad);
  if (auto bad = detail::check_axial_options(options)) return std::unexpected(*bad);
  const std::vector<detail::StrainBounds> bounds = detail::admissible_bounds(laws);
  trace.reserve(curvatures.size());
  // Each search starts from the previous point's eps0 and keeps to the loading branch.
  double centre = 0.0;
  for (const auto& [theta_y, theta_z] : curvatures) {
    poll_interrupt();
    if (!std::isfinite(theta_y) || !std::isfinite(theta_z)) return std::unexpected(E{E::NonFinite{"curvature"}});
    if (!std::isfinite(n_target)) return std::unexpected(E{E::NonFinite{"n_target"}});
    bool bracketed = true;
    bool admissible = true;
    const AxialSolution s = detail::loading_branch_solve(fibers, laws, theta_y, theta_z, n_target, options, count,
                                                         bracketed, bounds, admissible, centre);
    if (!bracketed) return std::unexpected(E{E::NotConverged{"axial bracket", s.iterations}});
    // No admissible state at this curvature: the previous point was the last one short of the
    // ultimate curvature, and the trace ends there.
    if (!admissible) break;
    trace.push_back(s);
    centre = s.eps0;
  }
  return trace;
}

}  // namespace ksn::fiber
