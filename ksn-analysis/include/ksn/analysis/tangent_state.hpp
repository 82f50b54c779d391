// Saved tangent states: the stiffness operator of one structure at one state (a solved static
// case, a converged cable equilibrium or a saved construction stage), with the state, the
// substructure it belongs to and its provenance; the gate every consumer applies; and the
// influence line about a saved state.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/cable_static.hpp"
#include "ksn/analysis/influence_line.hpp"
#include "ksn/analysis/phasing_records.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/model/model.hpp"
#include "ksn/solver/csc_matrix.hpp"

namespace ksn::analysis {

/// Where a saved state came from.
struct TangentSource {
  /// A case of a linear static solution, by its case id.
  struct StaticCase { std::uint64_t case_id; };
  /// A saved construction stage, by its label.
  struct Etat { std::string label; };
  /// A converged cable-static equilibrium, by its case id.
  struct CableState { std::uint64_t case_id; };

  std::variant<StaticCase, Etat, CableState> value;

  /// "static_case:{}", "etat:{}" or "cable_state:{}"; case ids print as signed integers, so a
  /// synthesised case reads -1.
  std::string text() const;
};

/// The active bars and supports of a staged tangent.
struct StagedSets {
  std::vector<model::Id> active_bars;
  std::vector<model::Id> active_supports;
};

/// A linearisation of one structure at one state. Immutable once built; consumers borrow it.
struct TangentState {
  /// Stiffness on the free equations of `dof_map`, both triangles stored.
  solver::CscMatrix op;
  assembly::DofMap dof_map;
  /// The saved state: full-layout vectors and one bar row per bar of the full model.
  CaseResults state;
  /// Section rebindings (bar, section) of the working model, in order.
  std::vector<std::pair<model::Id, model::Id>> section_overrides;
  /// Present for a staged tangent.
  std::optional<StagedSets> staged;
  /// For a staged tangent, the axial force the save point's live tendons hold in each bar of the
  /// full model (`tendon_axial_forces`); empty otherwise.
  std::vector<double> tendon_axial;
  TangentSource source;
  /// `model::model_fingerprint` of the model at construction.
  std::uint64_t fingerprint = 0;
  bool converged = true;
  bool regularized = false;

  /// @brief Case `case_index` of `results` with the elastic frame stiffness of the whole model.
  /// A model with cable elements is accepted: the operator is then the frame alone, and
  /// consumers that need the cable coupling refuse such a tangent.
  static std::expected<TangentState, AnalysisError> of_static_case(const model::Model& model,
                                                                   const Results& results,
                                                                   std::size_t case_index);

  /// @brief The first case of a cable-static solution with the coupled tangent: the frame plus
  /// every cable solved at its displaced anchors with `element_options`, at the unstrained
  /// length the state was solved with (a reglage's or a form finding's own lengths).
  ///
  /// Refuses a state whose cable rows do not list the model's cables in order, and a state
  /// whose cables, so re-solved, do not give back the forces it holds (a residual above 1e-6 of
  /// its largest cable force at a free DOF): a state of another structure, whose tangent would
  /// linearise a non-state. The frame part of the state is taken as it is: the frame is linear,
  /// so its stiffness does not depend on the state, and the loads are not checked because a
  /// reglage's state carries its own adjusted load amplitudes.
  static std::expected<TangentState, AnalysisError> of_cable_state(const model::Model& model,
                                                                   const CableStaticResults& state,
                                                                   const CableSolverOptions& element_options);

  /// @brief A saved construction stage with the frame stiffness of its staged working model.
  /// Refuses, in order: another model's fingerprint, support overrides, an open hinge, active
  /// cables.
  static std::expected<TangentState, AnalysisError> of_snapshot(const model::Model& model,
                                                                const PhasingSnapshot& snapshot);

  /// The model the operator belongs to: `model` itself for a whole-model tangent without
  /// rebinding, else a new model (the staged restriction, or a copy) with the rebindings.
  using WorkingModel = std::variant<const model::Model*, model::Model>;
  WorkingModel working_model(const model::Model& model) const;

  /// @brief The axial force of each working-model bar's member in the state, tension positive:
  /// its mean internal axial force (`mean_axial_force`) with `tendons`' share (one value per
  /// bar of the full model; empty for none), found by bar id among the full model's bars. A
  /// tendon inside its member deflects with it, so this is what its geometric stiffness takes.
  static std::expected<std::vector<double>, AnalysisError> state_bar_forces(std::span<const model::Bar> model_bars,
                                                                            std::span<const model::Bar> working_bars,
                                                                            const CaseResults& state,
                                                                            std::span<const double> tendons);

  /// @brief The provenance gate: the presented model's fingerprint, then `converged`, then
  /// `regularized`.
  std::expected<void, AnalysisError> gate(const model::Model& model) const;
};

/// The model of a `TangentState::WorkingModel`.
const model::Model& model_of(const TangentState::WorkingModel& working);

/// @brief The influence line of `effect` on the structure the tangent was saved on (its working
/// model re-assembled, not the saved operator). Refuses a cable-aware tangent first, then
/// applies the gate; `influence_line`'s own outcome comes back unchanged.
std::expected<InfluenceLine, AnalysisError> influence_line_about(const model::Model& model,
                                                                 const TangentState& tangent,
                                                                 const InfluenceEffect& effect,
                                                                 std::span<const std::int64_t> load_nodes,
                                                                 std::uint64_t load_comp);

}  // namespace ksn::analysis
