// Interaction points limited by the laws' admissible strains.
#include <algorithm>
#include <cmath>
#include <limits>

#include "fiber_pass.hpp"
#include "ksn/fiber/engine.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::fiber {

namespace {

using E = FiberEngineError;
// The first trial and 24 doublings: a curvature 2^24 times the first trial strains the extreme
// fibre 1.7e7 times past the smallest bound. The planes' strains then hold the bounds to about
// 1e-8 of them, far within the balance below; a section still admissible there (a layout that
// turns about fibres of unbounded laws) has no limit the search can find.
constexpr int kDoublings = 25;
// A probe's root balances the target within this share of the fibre forces' scale; the root of
// a jump in N (a law cut within the range) or a plane lost in rounding does not.
constexpr double kBalance = 1e-6;

// Whether the axial solution meets `n_target` within `kBalance` of the forces that make it up;
// counts one pass.
bool balanced(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, const AxialSolution& a,
              double n_target, FiberEvaluationCount& count) {
  ++count.planes;
  double scale = std::abs(n_target);
  for (const Fiber& f : fibers) {
    scale += std::abs(stress(laws[f.law_index], detail::fiber_strain(f, {a.eps0, a.theta_y, a.theta_z})) * f.area);
  }
  return std::abs(a.n - n_target) <= kBalance * scale;
}

}  // namespace

std::expected<std::vector<InteractionPoint>, FiberEngineError> interaction_curve(
    std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, double n_target, std::span<const double> alphas,
    const AxialSolveOptions& options) {
  FiberEvaluationCount count;
  return interaction_curve(fibers, laws, n_target, alphas, options, count);
}

std::expected<std::vector<InteractionPoint>, FiberEngineError> interaction_curve(
    std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, double n_target, std::span<const double> alphas,
    const AxialSolveOptions& options, FiberEvaluationCount& count) {
  if (auto bad = check_fibers(fibers, laws)) return std::unexpected(*bad);
  if (auto bad = detail::check_axial_options(options)) return std::unexpected(*bad);
  if (!std::isfinite(n_target)) return std::unexpected(E{E::NonFinite{"n_target"}});

  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::vector<detail::StrainBounds> bounds = detail::admissible_bounds(laws);
  // The smallest bound magnitude over the fibres sets the first trial curvature.
  double eps_lim = inf;
  for (const Fiber& f : fibers) {
    const AmbientLaw& law = laws[f.law_index];
    if (auto lo = eps_min(law)) eps_lim = std::min(eps_lim, std::abs(*lo));
    if (auto hi = eps_max(law)) eps_lim = std::min(eps_lim, std::abs(*hi));
  }
  if (eps_lim == inf) return std::unexpected(E{E::NoStrainLimit{}});

  std::vector<InteractionPoint> points;
  points.reserve(alphas.size());
  for (double alpha : alphas) {
    if (!std::isfinite(alpha)) return std::unexpected(E{E::NonFinite{"alpha"}});
    const double c = std::cos(alpha);
    const double s = std::sin(alpha);
    // A probe is admissible when the axial solve finds a root that keeps every fibre in range
    // and balances the target.
    AxialSolution probe_solution;
    const auto probe = [&](double kappa) {
      poll_interrupt();
      bool bracketed = true;
      bool admissible = false;
      probe_solution = detail::loading_branch_solve(fibers, laws, kappa * s, kappa * c, n_target, options, count,
                                                    bracketed, bounds, admissible, 0.0);
      return bracketed && admissible && balanced(fibers, laws, probe_solution, n_target, count);
    };
    if (!probe(0.0)) return std::unexpected(E{E::NotConverged{"interaction at kappa = 0", 0}});
    AxialSolution at_lo = probe_solution;
    double lo = 0.0;
    double u = 0.0;
    for (const Fiber& f : fibers) u = std::max(u, std::abs(f.y * c + f.z * s));
    double kappa = u == 0.0 ? 1.0 : eps_lim / u;
    int admissible_probes = 0;
    while (probe(kappa)) {
      lo = kappa;
      at_lo = probe_solution;
      kappa *= 2.0;
      if (++admissible_probes == kDoublings) {
        return std::unexpected(E{E::NotConverged{"interaction upper bound", kDoublings}});
      }
    }
    double hi = kappa;
    for (std::size_t k = 0; k < options.max_iterations; ++k) {
      const double mid = (lo + hi) * 0.5;
      if (mid == lo || mid == hi) break;
      if (probe(mid)) {
        lo = mid;
        at_lo = probe_solution;
      } else {
        hi = mid;
      }
    }
    points.push_back(InteractionPoint{alpha, lo, at_lo.eps0, at_lo.theta_y, at_lo.theta_z, at_lo.n, at_lo.mz, at_lo.my,
                                      at_lo.iterations});
  }
  return points;
}

}  // namespace ksn::fiber
