// Load vectors of one load case: the right-hand side over the free equations, the
// full-layout load vector, the local equivalent loads of every bar and the imposed
// support displacements.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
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
/// its releases) and their global node-side image, through the bar's end-offset link (so
/// that the offsets' moments reach the nodes), to `full`.
void scatter_bar_load(std::vector<double>& full, std::vector<elements::Vec12>& bar_loads,
                      const BarElement& el, const elements::Vec12& f);

/// @brief The local equivalent end loads of one bar-borne load on `el`, before its releases
/// are condensed: what `assemble_load_vector` scatters for that load on that bar (self
/// weight: the weight of `el`). The caller matches the load's bar with `el`. On a bar with a
/// bed, the loads of the bar and bed together (`bedded_bar_load`).
/// @return absent for a nodal force and a support displacement, and for self weight on a
/// bar without density
std::optional<elements::Vec12> local_bar_load(const BarElement& el, const model::Load& load);

/// @brief The moment of a concentrated bar load at the bar's very origin or extremity, as
/// local end loads before condensing: it acts on the bar's end section, on the bar's side of
/// its end releases, so the bar's recorded end forces keep it (they read the section just
/// inside the end). Absent for any other load.
std::optional<elements::Vec12> end_section_moments(const BarElement& el, const model::Load& load);

/// @brief The bar that a load names; absent for nodal forces, support displacements and self
/// weight (which acts on every bar).
std::optional<model::Id> loaded_bar(const model::Load& load);

/// @brief Shear-flexibility ratios phi = 12 EI / (G As L²) of a bar's two bending planes
/// (plane y with iz and sy, plane z with iy and sz; mid-span properties), 0 for a plane
/// without shear area. Span loads on a plane with phi > 0 take the fixed-end forces of the
/// exact shear-flexible beam.
struct ShearRatios {
  double y = 0.0;
  double z = 0.0;
};

/// @brief The shear ratios of an element.
ShearRatios shear_ratios(const BarElement& el);

/// @brief Equivalent loads of a local line load on the parabola through q0, qm, q1 at
/// xi = 0, 1/2, 1 over the whole bar (exact 3-point rule), with the shear ratios `phi` of
/// the bar (none: slender planes).
elements::Vec12 parabolic_bar_load(const model::Vec3& q0, const model::Vec3& qm,
                                   const model::Vec3& q1, double length, ShearRatios phi = {});

/// @brief Turns a load vector given in `frame` into the bar's local axes.
///
/// `Projected` densities are per unit of projected length: they are first scaled by the
/// sine of the angle between the bar and the load direction.
model::Vec3 load_to_bar_frame(const model::Vec3& v, model::LoadFrame frame,
                              const elements::BarFrame& axes);

}  // namespace ksn::assembly
