// The axial solve that follows a section's loading branch: once crushed or ruptured fibres carry
// nothing, N(eps0) at fixed curvatures turns back and has roots beyond the admissible strains;
// the loading-branch root lies in the range of eps0 every fibre admits.
#include <algorithm>
#include <cmath>
#include <limits>

#include "fiber_pass.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::fiber::detail {

namespace {

// Whether every fibre's strain, as the fibre passes compute it, lies on the inner side of its
// bound (`lower`: at or above its lower bound; otherwise at or below its upper one).
bool within(std::span<const Fiber> fibers, std::span<const StrainBounds> bounds, const StrainPlane& plane,
            bool lower) {
  return std::all_of(fibers.begin(), fibers.end(), [&](const Fiber& f) {
    const double eps = fiber_strain(f, plane);
    return lower ? eps >= bounds[f.law_index].first : eps <= bounds[f.law_index].second;
  });
}

}  // namespace

std::pair<double, double> admissible_eps0(std::span<const Fiber> fibers, std::span<const StrainBounds> bounds,
                                          double theta_y, double theta_z) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double e_lo = -inf, e_hi = inf, spread = 0.0;
  for (const Fiber& f : fibers) {
    const double bent = f.y * theta_z + f.z * theta_y;
    e_lo = std::max(e_lo, bounds[f.law_index].first - bent);
    e_hi = std::min(e_hi, bounds[f.law_index].second - bent);
    spread = std::max(spread, std::abs(f.y * theta_z) + std::abs(f.z * theta_y));
  }
  // The fibre that sets an end lies on its bound only to the rounding of its strain, and a law
  // that cuts its curve there would drop the fibre's stress: each end moves inwards until every
  // fibre's own strain is admissible.
  const auto settle = [&](double e, double inwards, bool lower) {
    double step = std::numeric_limits<double>::epsilon() * (std::abs(e) + spread);
    for (int k = 0; k < 64 && std::isfinite(e) && !within(fibers, bounds, {e, theta_y, theta_z}, lower); ++k) {
      poll_interrupt();
      e += inwards * step;
      step *= 2.0;
    }
    return e;
  };
  return {settle(e_lo, 1.0, true), settle(e_hi, -1.0, false)};
}

AxialSolution loading_branch_solve(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, double theta_y,
                                   double theta_z, double n_target, const AxialSolveOptions& options,
                                   FiberEvaluationCount& count, bool& bracketed, std::span<const StrainBounds> bounds,
                                   bool& admissible, double centre) {
  const AxialSolution nearest =
      axial_solve(fibers, laws, theta_y, theta_z, n_target, options, count, bracketed, bounds, &admissible, centre);
  if (!bracketed || admissible) return nearest;

  const auto [e_lo, e_hi] = admissible_eps0(fibers, bounds, theta_y, theta_z);
  if (!(e_lo <= e_hi)) return nearest;
  const auto f = [&](double e) { return resultants(fibers, laws, {e, theta_y, theta_z}, count).n - n_target; };
  // An unbounded end is sought as the unrestricted bracket is: doubling away from the bounded
  // one, up to the bracket's largest half-width.
  const auto reach = [&](double from, double direction) {
    for (double h = options.bracket_half_width0; h <= options.bracket_half_width_max; h *= 2.0) {
      poll_interrupt();
      const double e = from + direction * h;
      if (direction * f(e) >= 0.0) return e;
    }
    return std::numeric_limits<double>::quiet_NaN();
  };
  double lo = e_lo, hi = e_hi;
  if (!std::isfinite(lo) && !std::isfinite(hi)) return nearest;
  if (!std::isfinite(lo)) lo = reach(hi, -1.0);
  if (!std::isfinite(hi)) hi = reach(lo, 1.0);
  if (std::isnan(lo) || std::isnan(hi)) return nearest;
  const double f_lo = f(lo), f_hi = f(hi);
  if (f_lo == 0.0 || f_hi == 0.0) {
    return axial_solution(fibers, laws, {f_lo == 0.0 ? lo : hi, theta_y, theta_z}, 0, count, bounds, &admissible);
  }
  if (!(f_lo < 0.0 && 0.0 < f_hi)) return nearest;
  const auto [eps0, k] = bisect(f, lo, hi, f_lo, f_hi, options.max_iterations);
  return axial_solution(fibers, laws, {eps0, theta_y, theta_z}, k, count, bounds, &admissible);
}

}  // namespace ksn::fiber::detail
