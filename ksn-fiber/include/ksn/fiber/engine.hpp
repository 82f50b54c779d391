// The fibre-section engine: resultants and tangents of a strain plane, the axial strain
// at fixed curvatures, the strain plane of given resultants, interaction points limited by
// the laws' admissible strains and moment-curvature traces. Strains are tension-positive;
// a fibre at (y, z) has eps = eps0 + theta_z·y + theta_y·z; resultants are (N, Mz, My)
// about the section origin; 3 × 3 tangents have rows (N, Mz, My) and columns
// (eps0, theta_z, theta_y).
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/fiber/ambient_law.hpp"
#include "ksn/fiber/fiber.hpp"
#include "ksn/fiber/fiber_engine_error.hpp"

namespace ksn::fiber {

struct StrainPlane {
  double eps0 = 0.0;
  double theta_y = 0.0;
  double theta_z = 0.0;
  bool operator==(const StrainPlane&) const = default;
};

/// (N, Mz, My) = (Σσ·A, Σσ·A·y, Σσ·A·z).
struct Resultants {
  double n = 0.0;
  double mz = 0.0;
  double my = 0.0;
  bool operator==(const Resultants&) const = default;
};

/// Row-major 3 × 3: rows (N, Mz, My), columns (eps0, theta_z, theta_y).
using SectionMatrix = std::array<double, 9>;

struct AxialSolveOptions {
  std::size_t max_iterations = 200;
  double bracket_half_width0 = 1e-6;
  double bracket_half_width_max = 1.0;
};

struct AxialSolution {
  double eps0 = 0.0;
  double theta_y = 0.0;
  double theta_z = 0.0;
  double n = 0.0;
  double mz = 0.0;
  double my = 0.0;
  std::size_t iterations = 0;
};

struct SectionSolveOptions {
  std::size_t max_iterations = 400;
  double tol_rel = 1e-12;
  std::size_t max_backtracks = 30;
  double eps_ref = 1e-3;
};

struct SectionState {
  StrainPlane plane;
  Resultants resultants;
  SectionMatrix tangent{};
  std::size_t iterations = 0;
};

struct InteractionPoint {
  double alpha = 0.0;
  double kappa = 0.0;
  double eps0 = 0.0;
  double theta_y = 0.0;
  double theta_z = 0.0;
  double n = 0.0;
  double mz = 0.0;
  double my = 0.0;
  std::size_t iterations = 0;
};

/// How many passes over the fibres a call made (for benchmarks).
struct FiberEvaluationCount {
  std::size_t planes = 0;
};

/// The fibre checks every validating operation runs first: at least one fibre; each
/// fibre's y, z, area finite, area not negative, law index below the law count.
std::optional<FiberEngineError> check_fibers(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws);

/// Resultants of `plane` after the fibre checks and a finite plane ("strain plane").
std::expected<Resultants, FiberEngineError> strain_plane_resultants(std::span<const Fiber> fibers,
                                                                    std::span<const AmbientLaw> laws,
                                                                    StrainPlane plane);

/// Resultants and tangent of `plane`, without checks.
std::pair<Resultants, SectionMatrix> section_tangent(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws,
                                                     StrainPlane plane);

/// The tangent layout with every law at its `tangent_sup`, without checks.
SectionMatrix sup_tangent_matrix(std::span<const Fiber> fibers, std::span<const AmbientLaw> laws);

/// eps0 balancing `n_target` at fixed curvatures: a bracket symmetric about 0 doubled from
/// `bracket_half_width0` up to `bracket_half_width_max`, then bisection.
std::expected<AxialSolution, FiberEngineError> solve_axial_strain(std::span<const Fiber> fibers,
                                                                  std::span<const AmbientLaw> laws, double theta_y,
                                                                  double theta_z, double n_target,
                                                                  const AxialSolveOptions& options);

/// The plane whose resultants meet `targets` within `tol_rel` of their scales: Newton
/// steps on the tangent (the sup-tangent matrix when singular) with halving backtracks.
/// Targets beyond the plastic capacity (the resultants every fibre at a stress limit of its
/// law bounds) are refused with `BeyondCapacity` within a few steps: at once when the warm
/// plane or the targets' elastic plane shows it, else by an exact test at the first step that
/// stalls or after two steps.
std::expected<SectionState, FiberEngineError> solve_section_state(std::span<const Fiber> fibers,
                                                                  std::span<const AmbientLaw> laws, Resultants targets,
                                                                  std::optional<StrainPlane> warm_start,
                                                                  const SectionSolveOptions& options);

/// Per direction alpha (theta_y = κ·sin α, theta_z = κ·cos α), the largest curvature at
/// which a plane balances `n_target` with every fibre within its law's admissible range, and
/// that plane. The search doubles, then bisects, the curvature: it takes the admissible
/// curvatures to run from 0 to one limit, and refuses a section still admissible at 2^24 times
/// its first trial as having none (`NotConverged` "interaction upper bound").
std::expected<std::vector<InteractionPoint>, FiberEngineError> interaction_curve(
    std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, double n_target, std::span<const double> alphas,
    const AxialSolveOptions& options);
std::expected<std::vector<InteractionPoint>, FiberEngineError> interaction_curve(
    std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, double n_target, std::span<const double> alphas,
    const AxialSolveOptions& options, FiberEvaluationCount& count);

/// One axial solve at `n_target` per (theta_y, theta_z) pair, its bracket centred on the
/// previous point's eps0 (0 for the first) so that the trace stays on its loading branch; an
/// empty list returns at once. The trace ends before the first pair whose state puts a fibre
/// outside its law's admissible strains: a list shorter than `curvatures` ends at the last
/// curvature short of the ultimate one.
std::expected<std::vector<AxialSolution>, FiberEngineError> m_kappa_trace(
    std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, double n_target,
    std::span<const std::pair<double, double>> curvatures, const AxialSolveOptions& options);
std::expected<std::vector<AxialSolution>, FiberEngineError> m_kappa_trace(
    std::span<const Fiber> fibers, std::span<const AmbientLaw> laws, double n_target,
    std::span<const std::pair<double, double>> curvatures, const AxialSolveOptions& options,
    FiberEvaluationCount& count);

}  // namespace ksn::fiber
