// The mean-wind load case: drag and lift as global linearly varying bar loads and the
// aerodynamic twist as consistent nodal moments, from a model and a wind field.
#pragma once

#include <expected>
#include <optional>

#include "ksn/analysis/wind_error.hpp"
#include "ksn/analysis/wind_field.hpp"
#include "ksn/model/loads.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// The wind frame of a bar: incidence alpha = atan2(w.ez, w.ey) in the local (y, z) plane,
/// yaw factor m = |transverse wind|, drag direction D (transverse wind, unit), lift L = ex x D.
struct WindFrame {
  double alpha = 0.0;
  double yaw_factor = 0.0;
  model::Vec3 drag{};
  model::Vec3 lift{};
  model::Vec3 axis{};
};

/// The wind frame from the bar axes ex, ey, ez and the wind direction w, none when the
/// transverse component is below 1e-12 (wind along the axis). Nothing is normalised, so the
/// yaw factor is the sine of the wind's angle to the axis only for unit input.
std::optional<WindFrame> wind_frame(const model::Vec3& ex, const model::Vec3& ey, const model::Vec3& ez,
                                    const model::Vec3& w);

/// One load case (the field's `case_id` and `name`) of the mean wind on every bar, in model
/// order: a global `BarLinear` of drag and lift, then the two `Nodal` twisting moments,
/// each only when not zero. Neither changes nor validates the model.
std::expected<model::LoadCase, WindError> wind_loadcase(const model::Model& model, const WindField& field);

}  // namespace ksn::analysis
