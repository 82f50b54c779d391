// The strain plane in equilibrium with an action: Newton steps with a 40-factor line search.
#include "ksn/rc/state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "checks.hpp"
#include "fibre_pass.hpp"
#include "lu3.hpp"

namespace ksn::rc {

namespace {

// Finds the strain plane whose fibre forces balance a given action. After the input checks,
// rc_solve_state builds the working fibres and an initial stiffness, which sets the error scales
// and serves as a fallback matrix. Starting from zero strain, each step solves for a correction
// with the current tangent, tries it at 40 halved lengths and keeps the best. The plane, its
// evaluation and its error q are updated together, since the next step reads all three.
constexpr double kTolerance = 1e-12;
constexpr std::size_t kMaxSteps = 400;
constexpr int kLineSearchFactors = 40;

struct Plane {
  double eps0 = 0.0;
  double ky = 0.0;
  double kz = 0.0;

  Plane moved(double factor, const std::array<double, 3>& step) const {
    return Plane{eps0 + factor * step[0], ky + factor * step[1], kz + factor * step[2]};
  }
};

template <bool WithTangent>
detail::Evaluation evaluate(const WorkingSection& s, const Plane& p, RcEvaluationCount& count) {
  ++count.planes;
  return detail::integrate<WithTangent>(s, [&](const WorkingFibre& f) { return p.eps0 + p.ky * f.z - p.kz * f.y; });
}

// The largest scaled residual component; a NaN component counts as 0.
struct ErrorNorm {
  // The scales must be positive, as each residual component is divided by its own.
  RcForces target;
  double s_n, s_my, s_mz;

  double operator()(const RcForces& f) const {
    const auto term = [](double x) { return std::isnan(x) ? 0.0 : x; };
    return std::max({term(std::abs(f.n - target.n) / s_n), term(std::abs(f.my - target.my) / s_my),
                     term(std::abs(f.mz - target.mz) / s_mz)});
  }
};

}  // namespace

std::expected<RcSectionState, RcSectionError> rc_solve_state(const RcConcreteSection& section,
                                                             std::span<const RcRebar> rebars, RcForces action) {
  RcEvaluationCount count;
  return rc_solve_state(section, rebars, action, count);
}

std::expected<RcSectionState, RcSectionError> rc_solve_state(const RcConcreteSection& section,
                                                             std::span<const RcRebar> rebars, RcForces action,
                                                             RcEvaluationCount& count) {
  if (auto bad = detail::check_inputs(section, rebars, action, false)) return std::unexpected(*bad);
  const WorkingSection s = working_section(section, rebars);

  // The initial tangent: every fibre at its law's initial modulus.
  const double e_concrete = detail::initial_modulus(section.law);
  std::array<double, 9> k0{};
  double sum_k = 0.0, sum_kz = 0.0, sum_ky = 0.0;
  for (std::size_t i = 0; i < s.fibres.size(); ++i) {
    const WorkingFibre& f = s.fibres[i];
    const double k = (i < s.concrete_count ? e_concrete : s.steel_e) * f.area;
    // The strain eps0 + ky * z - kz * y has derivatives (1, z, -y), and their products weighted by
    // k fill the matrix. Only the upper triangle is summed, then mirrored by symmetry.
    k0[0] += k;
    k0[1] += k * f.z;
    k0[2] -= k * f.y;
    k0[4] += k * f.z * f.z;
    k0[5] -= k * f.y * f.z;
    k0[8] += k * f.y * f.y;
    sum_k += k;
    sum_kz += k * std::abs(f.z);
    sum_ky += k * std::abs(f.y);
  }
  k0[3] = k0[1];
  k0[6] = k0[2];
  k0[7] = k0[5];
  constexpr double tiny = std::numeric_limits<double>::min();
  // The floor of 0.001 times the stiffness sum keeps a zero action component from dividing by zero
  // or demanding an impossibly small residual.
  const ErrorNorm norm{action, std::max({std::abs(action.n), 0.001 * sum_k, tiny}),
                       std::max({std::abs(action.my), 0.001 * sum_kz, tiny}),
                       std::max({std::abs(action.mz), 0.001 * sum_ky, tiny})};
  // Factored once, because the fallback steps reuse it. Failure here ends the solve, as no
  // fallback would be left.
  const auto k0_factor = detail::Lu3::factor(k0);
  if (!k0_factor) return std::unexpected(RcSectionError{RcSectionError::SingularSupTangent{}});

  Plane plane;
  detail::Evaluation current = evaluate<true>(s, plane, count);
  double q = norm(current.forces);
  for (std::size_t steps = 0;; ++steps) {
    // Tested before the step limit, so a plane that converges on the last allowed step is still
    // returned.
    if (q <= kTolerance) return RcSectionState{plane.eps0, plane.ky, plane.kz, true};
    if (steps == kMaxSteps) return std::unexpected(RcSectionError{RcSectionError::NotConverged{kMaxSteps}});
    const std::array<double, 3> residual{action.n - current.forces.n, action.my - current.forces.my,
                                         action.mz - current.forces.mz};
    const auto tangent = detail::Lu3::factor(current.tangent);
    // A singular tangent, as when no fibre adds stiffness any more, is replaced by the initial
    // one.
    const std::array<double, 3> step = (tangent ? *tangent : *k0_factor).solve(residual);

    // Every factor is tried; the smallest error wins, the earliest on a tie.
    double best_norm = std::numeric_limits<double>::infinity();
    double best_factor = 1.0;
    double factor = 1.0;
    for (int i = 0; i < kLineSearchFactors; ++i, factor *= 0.5) {
      // Trials need forces only, so the tangent is skipped. Each one still adds to count.planes:
      // 40 trials and the final evaluation make 41 per step.
      const double trial = norm(evaluate<false>(s, plane.moved(factor, step), count).forces);
      if (i == 0 || trial < best_norm) {
        best_norm = trial;
        best_factor = factor;
      }
    }
    if (best_norm < q || best_norm <= kTolerance) {
      plane = plane.moved(best_factor, step);
      current = evaluate<true>(s, plane, count);
      // best_norm was measured on this same plane, so it need not be computed again.
      q = best_norm;
    } else {
      // No length reduced the error, so a full step with the initial stiffness is taken even if
      // the error grows. That moves the plane away from where the tangent stalled.
      plane = plane.moved(1.0, k0_factor->solve(residual));
      current = evaluate<true>(s, plane, count);
      q = norm(current.forces);
    }
  }
}

}  // namespace ksn::rc
