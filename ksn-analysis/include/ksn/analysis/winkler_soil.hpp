// Static analysis with nonlinear soil springs: the reaction of each registered elastic
// support spring is clamped to an interval (no-tension soil, bearing cap), each load case
// converged by Newton steps on the springs' regimes.
#pragma once

#include <cstddef>
#include <expected>
#include <limits>
#include <optional>
#include <span>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// A nonlinear soil spring: the reaction of the elastic support spring on `dof` of `node`
/// is held within [`f_lo`, `f_hi`]. Like the spring, the DOF and the bounds are in the
/// node's support frame.
struct SoilSpring {
  model::Id node = 0;
  /// DOF 0..5 (dx..rz); dz by default.
  std::size_t dof = 2;
  double f_lo = 0.0;
  double f_hi = std::numeric_limits<double>::infinity();
};

/// Pass limit per load case when the caller gives none.
inline constexpr std::size_t kSoilPassLimit = 2000;

/// @brief Linear statics with the soil springs' reactions clamped, every returned case
/// non-superposable.
///
/// A spring's stiffness is the sum of the `ElasticDiag` springs on its node and DOF. Each load
/// case starts from the linear solution; a Newton step on the stiffness without the springs
/// that lift off or reach a cap, with the exact minimum of the structure's (convex) energy
/// along it, follows until the correction loads that turn the elastic springs' forces into the
/// soil's change by at most 1e-10 times the largest linear spring force (at least 1) from one
/// solve to the next. The case is then solved once more with those corrections as nodal loads;
/// the reported reaction of a soil spring is the soil's force, −k·u clamped to its bounds
/// (zero where it lifts off), so the reactions balance the loads. With no spring or no load
/// case the result is that of `solve_static`.
/// @param[in] cap passes per load case, the linear solve being the first (absent:
/// `kSoilPassLimit`); 0 fails at once
/// @return the results, or: cable elements refused; a spring with a DOF outside 0..5, a NaN
/// bound, f_lo > f_hi, a second spring on its DOF, a DOF inactive under the option or blocked
/// by a support, or no elastic support spring on its DOF, refused before any solve; a load
/// case whose springs leave the structure free to move (the loads lift it off, or it tips on
/// the springs still bearing) refused naming the case; not converged ("nonlinear Winkler
/// soil"); validation, preparation and solve errors as returned
std::expected<Results, AnalysisError> solve_static_plastic_soil(
    const model::Model& model, std::span<const SoilSpring> springs,
    std::optional<std::size_t> cap = std::nullopt);

}  // namespace ksn::analysis
