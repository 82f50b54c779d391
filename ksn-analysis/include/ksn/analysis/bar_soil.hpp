// Static analysis with a yielding Winkler bed on bars: per capped bar and local axis, the
// mean soil pressure along the bar is clamped to [-p_lim, p_lim] (or to one sign) by an
// initial-stress fixed point on the linear factor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// Local axis of a bar soil cap; `Mx` is always refused.
enum class SoilCapAxis : std::uint8_t { Fx, Fy, Fz, Mx };

/// "Fx", "Fy", "Fz" or "Mx".
std::string_view soil_cap_axis_name(SoilCapAxis axis);

/// A plastic cap on the uniform Winkler bed of one bar along one local axis.
struct BarSoilCap {
  model::Id bar = 0;
  /// Threshold of the mean pressure, force per unit length, finite and > 0.
  double p_lim = 0.0;
  SoilCapAxis axis = SoilCapAxis::Fz;
  /// Admit a positive mean reaction.
  bool pos = true;
  /// Admit a negative mean reaction.
  bool neg = true;
};

/// @brief Linear statics with the mean bed pressure of each capped bar clamped, each load
/// case from zero corrections, every returned case non-superposable.
///
/// The stiffness, bed included, is factored once; a uniform local bar load per cap carries
/// the correction and the case is re-solved until the corrections change by at most 1e-10
/// times the largest first-pass pressure (at least 1). Refused sign → bound 0. With no cap,
/// or no load case, the result is that of `solve_static` (caps are still checked when there
/// is no load case).
/// @param[in] cap pass limit per load case (absent: 2000); 0 fails at once
/// @return the results, or: cable elements refused; a cap refused (threshold, POS/NEG,
/// torsion, duplicate, missing bar, soil zones, no bed on the axis); not converged
/// ("distributed plastic soil"); validation, preparation, solve and recovery errors
std::expected<Results, AnalysisError> solve_static_plastic_soil_bars(
    const model::Model& model, std::span<const BarSoilCap> caps,
    std::optional<std::size_t> cap = std::nullopt);

}  // namespace ksn::analysis
