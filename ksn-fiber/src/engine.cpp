// Fibre checks, resultants and tangents of a strain plane, the sup-tangent matrix and the
// axial strain at fixed curvatures.
#include "ksn/fiber/engine.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include "fiber_pass.hpp"
#include "ksn/fiber/linalg.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::fiber {

namespace detail {

Resultants resultants(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, const StrainPlane& plane,
                      FiberEvaluationCount& count) {
  ++count.planes;
  Resultants r;
  for (const Fiber& f : fibers) add_force(r, f, stress(laws[f.law_index], fiber_strain(f, plane)));
  return r;
}

std::pair<Resultants, SectionMatrix> resultants_and_tangent(std::span<const Fiber> fibers,
                                                            std::span<const AmbientLaw> laws, const StrainPlane& plane,
                                                            FiberEvaluationCount& count) {
  ++count.planes;
  Resultants r;
  TangentSum k;
  for (const Fiber& f : fibers) {
    const AmbientLaw& law = laws[f.law_index];
    const double eps = fiber_strain(f, plane);
    add_force(r, f, stress(law, eps));
    k.add(f, tangent(law, eps) * f.area);
  }
  return {r, k.matrix()};
}

std::optional<FiberEngineError> check_axial_options(const AxialSolveOptions& o) {
  const auto bad = [](const char* text) { return FiberEngineError{FiberEngineError::BadOptions{text}}; };
  if (o.max_iterations < 1) return bad("max_iterations must be >= 1");
  if (!std::isfinite(o.bracket_half_width0) || !(o.bracket_half_width0 > 0.0)) {
    return bad("bracket_half_width0 must be finite and > 0");
  }
  if (!std::isfinite(o.bracket_half_width_max) || !(o.bracket_half_width_max >= o.bracket_half_width0)) {
    return bad("bracket_half_width_max must be finite and >= bracket_half_width0");
  }
  return std::nullopt;
}

AxialSolution axial_solution(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, const StrainPlane& plane,
                             std::size_t iterations, FiberEvaluationCount& count, std::span<const StrainBounds> bounds,
                             bool* admissible) {
  ++count.planes;
  Resultants r;
  bool inside = true;
  for (const Fiber& fib : fibers) {
    const double eps = fiber_strain(fib, plane);
    if (!bounds.empty()) {
      const StrainBounds& b = bounds[fib.law_index];
      inside = inside && eps >= b.first && eps <= b.second;
    }
    add_force(r, fib, stress(laws[fib.law_index], eps));
  }
  if (admissible) *admissible = inside;
  return AxialSolution{plane.eps0, plane.theta_y, plane.theta_z, r.n, r.mz, r.my, iterations};
}

AxialSolution axial_solve(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, double theta_y,
                          double theta_z, double n_target, const AxialSolveOptions& options,
                          FiberEvaluationCount& count, bool& bracketed, std::span<const StrainBounds> bounds,
                          bool* admissible, double centre) {
  const auto f = [&](double e) { return resultants(fibers, laws, {e, theta_y, theta_z}, count).n - n_target; };
  // The answer's resultants, and with `bounds` whether every fibre is admissible there.
  const auto finish = [&](double eps0, std::size_t iterations) {
    return axial_solution(fibers, laws, {eps0, theta_y, theta_z}, iterations, count, bounds, admissible);
  };

  bracketed = true;
  if (f(centre) == 0.0) return finish(centre, 0);
  double h = options.bracket_half_width0;
  std::size_t doublings = 0;
  double f_lo = 0.0;
  double f_hi = 0.0;
  for (;;) {
    poll_interrupt();
    f_lo = f(centre - h);
    f_hi = f(centre + h);
    if (f_lo == 0.0) return finish(centre - h, doublings);
    if (f_hi == 0.0) return finish(centre + h, doublings);
    if (f_lo < 0.0 && 0.0 < f_hi) break;
    ++doublings;
    h *= 2.0;
    if (h > options.bracket_half_width_max) {
      bracketed = false;
      return AxialSolution{0.0, theta_y, theta_z, 0.0, 0.0, 0.0, doublings};
    }
  }
  const auto [eps0, k] = bisect(f, centre - h, centre + h, f_lo, f_hi, options.max_iterations);
  return finish(eps0, k);
}

std::pair<double, std::size_t> bisect(const std::function<double(double)>& f, double lo, double hi, double f_lo,
                                      double f_hi, std::size_t max_iterations) {
  std::size_t k = 0;
  while (k < max_iterations) {
    poll_interrupt();
    const double mid = (lo + hi) * 0.5;
    if (mid == lo || mid == hi) break;
    ++k;
    const double f_mid = f(mid);
    if (f_mid == 0.0) return {mid, k};
    if (f_mid >= 0.0) {
      hi = mid;
      f_hi = f_mid;
    } else {
      lo = mid;
      f_lo = f_mid;
    }
  }
  return {std::abs(f_hi) < std::abs(f_lo) ? hi : lo, k};
}

std::array<double, 3> rigidity_sums(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws) {
  std::array<double, 3> sums{};
  for (const Fiber& f : fibers) {
    const double k = tangent_sup(laws[f.law_index]) * f.area;
    sums[0] += k;
    sums[1] += k * std::abs(f.y);
    sums[2] += k * std::abs(f.z);
  }
  return sums;
}

SectionMatrix secant_matrix(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, const StrainPlane& plane) {
  TangentSum k;
  for (const Fiber& f : fibers) {
    const AmbientLaw& law = laws[f.law_index];
    const double eps = fiber_strain(f, plane);
    k.add(f, (eps == 0.0 ? tangent_sup(law) : stress(law, eps) / eps) * f.area);
  }
  return k.matrix();
}

bool regular_section(const SectionMatrix& k, const SectionMatrix& sup) {
  SectionMatrix scaled{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) scaled[r * 3 + c] = k[r * 3 + c] / std::sqrt(sup[r * 4] * sup[c * 4]);
  }
  return lu3_factor(scaled).has_value();
}

std::vector<StrainBounds> admissible_bounds(std::span<const AmbientLaw> laws) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<StrainBounds> bounds(laws.size());
  for (std::size_t i = 0; i < laws.size(); ++i) {
    bounds[i] = {eps_min(laws[i]).value_or(-inf), eps_max(laws[i]).value_or(inf)};
  }
  return bounds;
}

}  // namespace detail

std::optional<FiberEngineError> check_fibers(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws) {
  using E = FiberEngineError;
  if (fibers.empty()) return E{E::NoFiber{}};
  for (std::size_t i = 0; i < fibers.size(); ++i) {
    const Fiber& f = fibers[i];
    if (!std::isfinite(f.y) || !std::isfinite(f.z) || !std::isfinite(f.area)) return E{E::NonFiniteFiber{i}};
    if (f.area < 0.0) return E{E::NegativeArea{i}};
    if (f.law_index >= laws.size()) return E{E::LawIndex{i, f.law_index, laws.size()}};
  }
  return std::nullopt;
}

std::expected<Resultants, FiberEngineError> strain_plane_resultants(std::span<const Fiber> fibers,
                                                                    std::span<const AmbientLaw> laws,
                                                                    StrainPlane plane) {
  if (auto bad = check_fibers(fibers, laws)) return std::unexpected(*bad);
  if (!std::isfinite(plane.eps0) || !std::isfinite(plane.theta_y) || !std::isfinite(plane.theta_z)) {
    return std::unexpected(FiberEngineError{FiberEngineError::NonFinite{"strain plane"}});
  }
  FiberEvaluationCount count;
  return detail::resultants(fibers, laws, plane, count);
}

std::pair<Resultants, SectionMatrix> section_tangent(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws,
                                                     StrainPlane plane) {
  FiberEvaluationCount count;
  return detail::resultants_and_tangent(fibers, laws, plane, count);
}

SectionMatrix sup_tangent_matrix(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws) {
  detail::TangentSum k;
  for (const Fiber& f : fibers) k.add(f, tangent_sup(laws[f.law_index]) * f.area);
  return k.matrix();
}

std::expected<AxialSolution, FiberEngineError> solve_axial_strain(std::span<const Fiber> fibers,
                                                                  std::span<const AmbientLaw> laws, double theta_y,
                                                                  double theta_z, double n_target,
                                                                  const AxialSolveOptions& options) {
  using E = FiberEngineError;
  if (auto bad = check_fibers(fibers, laws)) return std::unexpected(*bad);
  if (auto bad = detail::check_axial_options(options)) return std::unexpected(*bad);
  if (!std::isfinite(theta_y) || !std::isfinite(theta_z)) return std::unexpected(E{E::NonFinite{"curvature"}});
  if (!std::isfinite(n_target)) return std::unexpected(E{E::NonFinite{"n_target"}});
  FiberEvaluationCount count;
  bool bracketed = true;
  const AxialSolution s = detail::axial_solve(fibers, laws, theta_y, theta_z, n_target, options, count, bracketed);
  if (!bracketed) return std::unexpected(E{E::NotConverged{"axial bracket", s.iterations}});
  return s;
}

}  // namespace ksn::fiber
