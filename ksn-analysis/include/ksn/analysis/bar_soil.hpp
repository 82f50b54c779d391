// Static analysis with a yielding Winkler bed on bars: per capped bar and local axis, the
// mean soil pressure along the bar is clamped to [-p_lim, p_lim] (or to one sign), resolved by
// the Newton steps of the nonlinear soil springs.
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
/// Each cap is a clamped spring on the bar's mean displacement along its axis (modulus over
/// length, bounds as pressures; on a bar whose bed is solved in pieces or with an end release,
/// the mean over the pieces and the bar's own end rotations with its span loads' share,
/// condensed onto the nodes, so a released end carries no moment); Newton steps on the caps'
/// regimes converge until the corrections change by at most 1e-10 times the largest elastic pressure (at least 1). The
/// case is then solved with a uniform local bar load per cap carrying the correction, so the
/// bars' forces hold the soil's pressure. Only the mean is clamped: the spread of pressure
/// within a bar stays elastic. Refused sign → bound 0. With no cap, or no load case, the result
/// is that of `solve_static` (caps are still checked when there is no load case).
/// @param[in] cap pass limit per load case (absent: 2000), the elastic solve being the first;
/// 0 fails at once
/// @return the results, or: cable elements refused; a cap refused (threshold, POS/NEG,
/// torsion, duplicate, missing bar, soil zones, no bed on the axis); a case no pressures within
/// the caps balance on the motions the structure makes without its capped beds, or one the
/// bearing beds leave free to move (`SupportsGiveWay`); not converged ("distributed plastic
/// soil"); validation, preparation, solve and recovery errors
std::expected<Results, AnalysisError> solve_static_plastic_soil_bars(
    const model::Model& model, std::span<const BarSoilCap> caps,
    std::optional<std::size_t> cap = std::nullopt);

}  // namespace ksn::analysis
