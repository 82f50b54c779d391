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

/// The wind frame of a bar, whose D, L and axis are the same whichever end the bar is drawn
/// from (and so is alpha for a bar that is not vertical and has no roll). The bar axis is
/// oriented, a = s ex with s = +-1, so that the lift L = a x D points up (L.z > 0); a vertical
/// member (L horizontal) takes its axis pointing up, a horizontal bar under a vertical wind
/// takes it along +x, else +y. D is the unit transverse wind (drag, along the wind), L the lift
/// (positive upward) and the section's moment acts about a, positive turning D towards L. For
/// a deck along x under wind along +y that is a = +x, L = +z and the moment lifts the downwind
/// edge. The incidence alpha = atan2(w.ez, s w.ey) is the transverse wind's angle in the
/// oriented frame (s ey, ez), positive for wind from below on a level deck, and the section's
/// slopes are taken per radian of it; yaw factor m = |transverse wind|.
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
/// responses fluctuate, always under the mean velocity pressure (a field in the peak form is
/// read in its mean form). A failed solve is `MeanStaticSolve` with the analysis text.
std::expected<std::vector<double>, WindError> mean_wind_displacements(const model::Model& model,
                                                                      const WindField& field);

}  // namespace ksn::analysis
