// Static analysis with nonlinear soil springs: the reaction of each registered elastic
// support spring is clamped to an interval (no-tension soil, bearing cap) by an
// initial-stress fixed point on the linear factor.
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

/// @brief Linear statics with the soil springs' reactions clamped, each load case from
/// zero corrections, every returned case non-superposable.
///
/// The stiffness (every spring fully active) is factored once; a correction force per
/// spring is applied as a nodal load and re-solved until the corrections change by at most
/// 1e-10 times the largest first-pass spring force (at least 1). A spring's stiffness is
/// that of the first `ElasticDiag` support on its node with a spring on its DOF, else 0.
/// The reported reaction at a spring DOF is the elastic force; the clamped soil force is
/// that reaction plus the correction. With no spring or no load case the result is that of
/// `solve_static`.
/// @param[in] cap pass limit per load case (absent: `kSoilPassLimit`); 0 fails at once
/// @return the results, or: cable elements refused; a spring with a DOF outside 0..5, a NaN
/// bound or f_lo > f_hi refused before any solve; not converged ("nonlinear Winkler soil");
/// a correction on a missing node or an inactive DOF; validation, preparation and solve
/// errors as returned
std::expected<Results, AnalysisError> solve_static_plastic_soil(
    const model::Model& model, std::span<const SoilSpring> springs,
    std::optional<std::size_t> cap = std::nullopt);

}  // namespace ksn::analysis
