// Operations about a cable-aware saved tangent: the displacement influence line by one solve
// of the saved coupled operator (Maxwell's reciprocity), and the linearised increment of a live
// load case.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/influence_line.hpp"
#include "ksn/analysis/suspension_error.hpp"
#include "ksn/analysis/tangent_state.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// The working model of a cable-aware tangent with its numbering, frames and element records.
struct CableTangentContext {
  TangentState::WorkingModel model;
  model::ModelIndex index;
  assembly::DofMap dof_map;
  assembly::SupportFrames frames;
  std::vector<assembly::BarElement> elements;
};

/// @brief Checks, in order: a `CableState` source, the provenance gate (inside `Consumer`),
/// validation and numbering of the working model (inside `Consumer`), the free-DOF count
/// against the operator, then the element records.
std::expected<CableTangentContext, SuspensionError> cable_tangent_context(const model::Model& model,
                                                                          const TangentState& tangent);

/// @brief Ordinate j: global translation `comp` of `node` under a unit global force in direction
/// `load_comp` at load node j, linearised about the saved cable equilibrium; one factorisation
/// and one solve for the whole line. Only translations (0..2) are offered. An unknown node gives
/// `MissingNode` and an observed component that every support blocks `BlockedTarget`, with the
/// texts the camber driver uses.
std::expected<InfluenceLine, SuspensionError> cable_influence_about(const model::Model& model,
                                                                    const TangentState& tangent, std::int64_t node,
                                                                    std::uint64_t comp,
                                                                    std::span<const std::int64_t> load_nodes,
                                                                    std::uint64_t load_comp);

/// @brief The first-order full-layout displacement increment (global axes) of `load_case` about
/// the saved cable equilibrium: one solve of the saved coupled operator.
std::expected<std::vector<double>, SuspensionError> linearized_increment_about(const model::Model& model,
                                                                               const TangentState& tangent,
                                                                               const model::LoadCase& load_case);

}  // namespace ksn::analysis
