// One pass over the fibres at a strain plane, and the axial solve the interaction search
// and the moment-curvature trace share (without the fibre checks, which their callers run).
#pragma once

#include <array>
#include <expected>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/fiber/engine.hpp"

namespace ksn::fiber::detail {

inline double fiber_strain(const Fiber& f, const StrainPlane& p) { return f.y * p.theta_z + p.eps0 + f.z * p.theta_y; }

/// Adds a fibre's force σ·A and its moments to the resultants, in fibre order.
inline void add_force(Resultants& r, const Fiber& f, double stress) {
  const double force = stress * f.area;
  r.n += force;
  r.mz += f.y * force;
  r.my += f.z * force;
}

/// Sums k·[1, y, z]ᵀ[1, y, z] over the fibres, k a stiffness times an area.
struct TangentSum {
  double k00 = 0.0, k01 = 0.0, k02 = 0.0, k11 = 0.0, k12 = 0.0, k22 = 0.0;

  void add(const Fiber& f, double k) {
    k00 += k;
    k01 += k * f.y;
    k02 += k * f.z;
    k11 += k * f.y * f.y;
    k12 += k * f.y * f.z;
    k22 += k * f.z * f.z;
  }

  SectionMatrix matrix() const { return SectionMatrix{k00, k01, k02, k01, k11, k12, k02, k12, k22}; }
};

/// Σ k·A, Σ k·A·|y|, Σ k·A·|z| at the laws' sup tangents: times eps_ref, the floors of the
/// scales the section force residuals are measured against.
std::array<double, 3> rigidity_sums(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws);

/// Resultants of a plane; counts one pass.
Resultants resultants(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, const StrainPlane& plane,
                      FiberEvaluationCount& count);

/// Resultants and tangent of a plane; counts one pass.
std::pair<Resultants, SectionMatrix> resultants_and_tangent(std::span<const Fiber> fibers,
                                                            std::span<const AmbientLaw> laws, const StrainPlane& plane,
                                                            FiberEvaluationCount& count);

/// The secant section matrix of a plane: each fibre weighs σ/ε times its area (its law's
/// initial stiffness at zero strain).
SectionMatrix secant_matrix(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, const StrainPlane& plane);

/// Whether a section matrix is regular once scaled by the diagonal of `sup` (positive), so that
/// the test does not depend on the units of its entries.
bool regular_section(const SectionMatrix& k, const SectionMatrix& sup);

/// The admissible strain range [lo, hi] of each law (infinite where unbounded).
using StrainBounds = std::pair<double, double>;

/// The option checks of the axial solve.
std::optional<FiberEngineError> check_axial_options(const AxialSolveOptions& options);

/// The axial solve after every check has passed, its bracket symmetric about `centre`. With
/// `bounds`, `admissible` tells whether every fibre of the answer lies within its law's range
/// (found in the final pass).
AxialSolution axial_solve(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, double theta_y,
                          double theta_z, double n_target, const AxialSolveOptions& options,
                          FiberEvaluationCount& count, bool& bracketed, std::span<const StrainBounds> bounds = {},
                          bool* admissible = nullptr, double centre = 0.0);

/// The solution record of the plane, with `bounds` whether every fibre lies within them.
AxialSolution axial_solution(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, const StrainPlane& plane,
                             std::size_t iterations, FiberEvaluationCount& count,
                             std::span<const StrainBounds> bounds = {}, bool* admissible = nullptr);

/// Bisection of f between lo and hi (f(lo) < 0 < f(hi)) until no midpoint is representable
/// or `max_iterations` steps: the end of the smaller |f| and the step count.
std::pair<double, std::size_t> bisect(const std::function<double(double)>& f, double lo, double hi, double f_lo,
                                      double f_hi, std::size_t max_iterations);

/// The axial solve of a trace or an interaction probe, which stays on the loading branch: the
/// root nearest `centre` when it keeps every fibre within `bounds`; otherwise the root within
/// the range of eps0 that keeps every fibre within them, when N brackets the target at that
/// range's ends (the loading-branch root, where crushed or ruptured fibres have made N(eps0)
/// turn back). `admissible` is false when neither is found.
AxialSolution loading_branch_solve(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, double theta_y,
                                   double theta_z, double n_target, const AxialSolveOptions& options,
                                   FiberEvaluationCount& count, bool& bracketed, std::span<const StrainBounds> bounds,
                                   bool& admissible, double centre);

/// The range of eps0 at fixed curvatures in which every fibre's strain, as computed, lies
/// within `bounds` (infinite where unbounded; empty, lo > hi, where no eps0 keeps them all).
std::pair<double, double> admissible_eps0(std::span<const Fiber> fibers, std::span<const StrainBounds> bounds,
                                          double theta_y, double theta_z);

/// Each law's admissible strain range, infinite where the law is unbounded.
std::vector<StrainBounds> admissible_bounds(std::span<const AmbientLaw> laws);

}  // namespace ksn::fiber::detail
