// Load vectors of one load case: the right-hand side over the free equations, the
// full-layout load vector, the local equivalent loads of every bar and the imposed
// support displacements.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "ksn/assembly/assembly_error.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/elements/matrix.hpp"
#include "ksn/model/loads.hpp"
#include "ksn/model/validate.hpp"

namespace ksn::assembly {

/// @brief The loads of one case in the forms the solve and the recovery read.
struct CaseLoads {
  /// 6 per node (index 6 p + k), global axes: nodal forces plus the node-side images
  /// of all bar loads.
  std::vector<double> full;
  /// One per equation, in the support frames, corrected through the bar stiffnesses
  /// for the imposed displacements.
  std::vector<double> free;
  /// Per bar (bar order): local equivalent end loads of the case, releases condensed.
  std::vector<elements::Vec12> bar_loads;
  /// (full-layout index, value) of every prescribed DOF, in load then DOF order.
  std::vector<std::pair<std::size_t, double>> imposed;
};

/// @brief Builds the load vectors of one load list on a prepared model.
/// @param[in] loads the loads of the case, applied in order
/// @param[in] index id maps of the model
/// @param[in] elements bar records, bar order
/// @param[in] dofs equation numbering
/// @param[in] frames support frame of every node
/// @return the vectors, or the first failing load's error (a missing node or bar, an
/// imposed displacement on a free DOF)
std::expected<CaseLoads, AssemblyError> assemble_load_vector(std::span<const model::Load> loads,
                                                             const model::ModelIndex& index,
                                                             std::span<const BarElement> elements,
                                                             const DofMap& dofs,
                                                             const SupportFrames& frames);

/// @brief Adds a bar's local equivalent loads to its `bar_loads` entry (after condensing
/// its releases) and their global node-side image to `full`.
/// @param[in] through_link pass the image through the bar's end-offset link, so that the
/// offsets' moments reach the nodes
void scatter_bar_load(std::vector<double>& full, std::vector<elements::Vec12>& bar_loads,
                      const BarElement& el, const elements::Vec12& f, bool through_link);

/// @brief Equivalent loads of a local line load on the parabola through q0, qm, q1 at
/// xi = 0, 1/2, 1 over the whole bar (exact 3-point rule).
elements::Vec12 parabolic_bar_load(const model::Vec3& q0, const model::Vec3& qm,
                                   const model::Vec3& q1, double length);

/// @brief Turns a load vector given in `frame` into the bar's local axes.
///
/// `Projected` densities are per unit of projected length: they are first scaled by the
/// sine of the angle between the bar and the load direction.
model::Vec3 load_to_bar_frame(const model::Vec3& v, model::LoadFrame frame,
                              const elements::BarFrame& axes);

}  // namespace ksn::assembly
