// The mean-wind load case: drag and lift as global linearly varying bar loads and the
// aerodynamic twist as consistent nodal moments, from a model and a wind field.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <vector>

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

/// Where a wind response keeps (node, component): node id to node position, 6 per node.
struct NodeDofLayout {
  std::map<std::int64_t, std::size_t> node_index;
  std::size_t dofs_per_node = 6;

  /// Every node of the model at its position in the node list.
  static NodeDofLayout of(const model::Model& model);
  /// The full-layout position of (node, comp), none for an unknown node or comp >= 6.
  std::optional<std::size_t> dof(std::int64_t node, std::uint64_t comp) const;
};

/// The static displacements (6 per node, node order; 0 where a component has none) of a copy
/// of the model holding only the mean-wind load case: the mean about which the wind
/// responses fluctuate. A failed solve is `MeanStaticSolve` with the analysis text.
std::expected<std::vector<double>, WindError> mean_wind_displacements(const model::Model& model,
                                                                      const WindField& field);

}  // namespace ksn::analysis
