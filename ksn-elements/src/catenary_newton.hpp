// Damped two-unknown Newton iteration shared by the catenary solves: it drives the closure of
// the cable onto a target chord, keeping one unknown positive and backtracking on the residual.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <string_view>

#include "ksn/elements/cable_error.hpp"
#include "ksn/elements/catenary.hpp"

namespace ksn::elements::detail {

/// Largest absolute component of the closure error; the x component when they do not compare.
inline double closure_residual(const CatenaryClosure& c, double dx, double dz) {
  const double rx = std::fabs(c.dx - dx);
  const double rz = std::fabs(c.dz - dz);
  return rz > rx ? rz : rx;
}

/// Settings of one damped Newton run.
struct NewtonSettings {
  double dx;         ///< target horizontal projection
  double dz;         ///< target vertical projection
  double tol;        ///< convergence tolerance on the residual
  double stall_tol;  ///< residual accepted when backtracking finds no decrease
  std::uint64_t max_iterations;
  std::string_view solver;  ///< name reported on failure
  int positive;             ///< index of the unknown kept strictly positive
};

/// Converged unknowns with the closure evaluated there.
struct NewtonResult {
  std::array<double, 2> x;
  CatenaryClosure closure;
  std::uint64_t iters;
};

/// Runs the iteration from `x`. `eval(x)` gives the closure at x; `step(closure, rx, rz, delta)`
/// fills the full Newton step for the signed residual (rx, rz) and returns false when the
/// Jacobian is unusable.
template <class Eval, class Step>
std::expected<NewtonResult, CableError> damped_newton(std::array<double, 2> x,
                                                      const NewtonSettings& s, Eval eval,
                                                      Step step) {
  constexpr int kBacktrackTrials = 40;
  const auto failed = [&](std::uint64_t iters) {
    return std::unexpected(CableError{CableError::NotConverged{iters, s.solver}});
  };

  CatenaryClosure c = eval(x);
  double res = closure_residual(c, s.dx, s.dz);
  if (res <= s.tol) return NewtonResult{x, c, 0};

  std::uint64_t iters = 0;
  while (iters < s.max_iterations) {
    ++iters;
    std::array<double, 2> delta{};
    if (!step(c, c.dx - s.dx, c.dz - s.dz, delta)) return failed(iters);

    double m = 1.0;
    while (x[s.positive] + m * delta[s.positive] <= 0.0) {
      m *= 0.5;
      if (m < 1e-300) return failed(iters);
    }

    bool accepted = false;
    std::array<double, 2> trial{};
    CatenaryClosure trial_c;
    double trial_res = 0.0;
    for (int t = 0; t < kBacktrackTrials; ++t) {
      trial = {x[0] + m * delta[0], x[1] + m * delta[1]};
      trial_c = eval(trial);
      trial_res = closure_residual(trial_c, s.dx, s.dz);
      if (trial_res < res || trial_res <= s.tol) {
        accepted = true;
        break;
      }
      m *= 0.5;
    }
    if (!accepted) {
      // No descent left: the point is as good as the arithmetic allows, or the solve is stuck.
      if (res <= s.stall_tol) return NewtonResult{x, c, iters};
      return failed(iters);
    }
    x = trial;
    c = trial_c;
    res = trial_res;
    if (res <= s.tol) return NewtonResult{x, c, iters};
  }
  return failed(iters);
}

}  // namespace ksn::elements::detail
