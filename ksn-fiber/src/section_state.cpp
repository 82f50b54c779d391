// The strain plane of given resultants: Newton steps on the section tangent (the
// sup-tangent matrix when the tangent is singular) with halving backtracks; targets beyond
// the section's plastic capacity are refused as soon as a direction shows it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "capacity.hpp"
#include "fiber_pass.hpp"
#include "ksn/fiber/engine.hpp"
#include "ksn/fiber/linalg.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::fiber {

std::expected<SectionState, FiberEngineError> solve_section_state(std::span<const Fiber> fibers,
                                                                  std::span<const AmbientLaw> laws, Resultants targets,
                                                                  std::optional<StrainPlane> warm_start,
                                                                  const SectionSolveOptions& options) {
  using E = FiberEngineError;
  const auto bad_options = [](const char* text) { return std::unexpected(E{E::BadOptions{text}}); };
  if (auto bad = check_fibers(fibers, laws)) return std::unexpected(*bad);
  if (options.max_iterations < 1) return bad_options("max_iterations must be >= 1");
  if (options.max_backtracks < 1) return bad_options("max_backtracks must be >= 1");
  if (!std::isfinite(options.tol_rel) || !(options.tol_rel > 0.0)) return bad_options("tol_rel must be finite and > 0");
  if (!std::isfinite(options.eps_ref) || !(options.eps_ref > 0.0)) return bad_options("eps_ref must be finite and > 0");
  if (!std::isfinite(targets.n) || !std::isfinite(targets.mz) || !std::isfinite(targets.my)) {
    return std::unexpected(E{E::NonFinite{"targets"}});
  }
  if (warm_start && (!std::isfinite(warm_start->eps0) || !std::isfinite(warm_start->theta_y) ||
                     !std::isfinite(warm_start->theta_z))) {
    return std::unexpected(E{E::NonFinite{"warm-start plane"}});
  }
  const auto k0 = lu3_factor(sup_tangent_matrix(fibers, laws));
  if (!k0) return std::unexpected(E{E::SingularSupTangent{}});

  const std::array<double, 3> sums = detail::rigidity_sums(fibers, laws);
  constexpr double tiny = std::numeric_limits<double>::min();
  const double s_n = std::max({std::abs(targets.n), options.eps_ref * sums[0], tiny});
  const double s_mz = std::max({std::abs(targets.mz), options.eps_ref * sums[1], tiny});
  const double s_my = std::max({std::abs(targets.my), options.eps_ref * sums[2], tiny});
  const auto error = [&](const Resultants& r) {
    const auto term = [](double x) { return std::isnan(x) ? 0.0 : x; };
    return std::max({term(std::abs(r.n - targets.n) / s_n), term(std::abs(r.mz - targets.mz) / s_mz),
                     term(std::abs(r.my - targets.my) / s_my)});
  };

  // Capacity certificates: the warm plane and the elastic plane of the targets first (a far
  // target shows at once), then the directions a stalling iteration takes.
  const std::vector<detail::StressBounds> bounds = detail::stress_bounds(laws);
  const auto beyond = [&](const StrainPlane& d) { return detail::beyond_capacity(fibers, bounds, d, targets); };
  const auto as_plane = [](const std::array<double, 3>& d) { return StrainPlane{d[0], d[2], d[1]}; };
  const auto refused = [] { return std::unexpected(E{E::BeyondCapacity{}}); };
  // A singular tangent's null directions leave its elastic fibres unstrained: the normal of
  // the capacity face the yielded fibres hold, which settles a target on that face to rounding.
  const auto beyond_along_null = [&](const SectionMatrix& m) {
    for (int a = 0; a < 3; ++a) {
      const int b = (a + 1) % 3;
      const std::array<double, 3> n{m[a * 3 + 1] * m[b * 3 + 2] - m[a * 3 + 2] * m[b * 3 + 1],
                                    m[a * 3 + 2] * m[b * 3 + 0] - m[a * 3 + 0] * m[b * 3 + 2],
                                    m[a * 3 + 0] * m[b * 3 + 1] - m[a * 3 + 1] * m[b * 3 + 0]};
      if (n == std::array<double, 3>{0.0, 0.0, 0.0}) continue;
      if (beyond(as_plane(n)) || beyond(as_plane({-n[0], -n[1], -n[2]}))) return true;
    }
    return false;
  };
  if ((warm_start && beyond(*warm_start)) || beyond(as_plane(lu3_solve(*k0, {targets.n, targets.mz, targets.my})))) {
    return refused();
  }

  FiberEvaluationCount count;
  StrainPlane plane = warm_start.value_or(StrainPlane{});
  auto [res, k] = detail::resultants_and_tangent(fibers, laws, plane, count);
  double r = error(res);
  std::size_t steps = 0;
  // The exact test settles a target beyond the surface at once, where the cheap directions
  // above only show it after the iteration has drifted towards the face; it runs once, at the
  // first stall or when a few steps have not converged.
  constexpr std::size_t kStepsBeforeExactTest = 2;
  bool exact_tested = false;
  const auto exact_beyond = [&] {
    if (exact_tested) return false;
    exact_tested = true;
    return detail::separating_plane(fibers, bounds, targets).has_value();
  };
  while (r > options.tol_rel) {
    poll_interrupt();
    if (steps == options.max_iterations) {
      return std::unexpected(E{E::NotConverged{"section state determination", options.max_iterations}});
    }
    if (steps == kStepsBeforeExactTest && exact_beyond()) return refused();
    const std::array<double, 3> residual{targets.n - res.n, targets.mz - res.mz, targets.my - res.my};
    const auto kt = lu3_factor(k);
    const std::array<double, 3> d = lu3_solve(kt ? *kt : *k0, residual);
    ++steps;
    // d is (d_eps0, d_theta_z, d_theta_y).
    const auto moved = [&](const std::array<double, 3>& step, double factor) {
      return StrainPlane{plane.eps0 + factor * step[0], plane.theta_y + factor * step[2],
                         plane.theta_z + factor * step[1]};
    };
    bool accepted = false;
    double factor = 1.0;
    for (std::size_t t = 0; t < options.max_backtracks; ++t, factor /= 2.0) {
      // A full step that does not lower the error: the step and the plane are tested.
      if (t == 1 && (beyond(as_plane(d)) || beyond(plane) || beyond(moved(d, 1.0)))) return refused();
      if (t == 1 && exact_beyond()) return refused();
      if (t == 1 && !kt && beyond_along_null(k)) return refused();
      const StrainPlane trial = moved(d, factor);
      if (trial == plane) break;
      auto [tr, tk] = detail::resultants_and_tangent(fibers, laws, trial, count);
      const double rt = error(tr);
      if (rt < r || rt <= options.tol_rel) {
        plane = trial;
        res = tr;
        k = tk;
        r = rt;
        accepted = true;
        break;
      }
    }
    if (!accepted) {
      const std::array<double, 3> d0 = lu3_solve(*k0, residual);
      if (beyond(as_plane(d0)) || beyond(moved(d0, 1.0))) return refused();
      plane = moved(d0, 1.0);
      std::tie(res, k) = detail::resultants_and_tangent(fibers, laws, plane, count);
      r = error(res);
    }
  }
  return SectionState{plane, res, k, steps};
}

}  // namespace ksn::fiber
