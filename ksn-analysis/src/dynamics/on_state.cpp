// Modal analysis and linear buckling about a saved tangent: the saved stiffness stands for the
// structure's, softened (or stiffened) by the geometric stiffness of the state's axial forces.
#include "ksn/analysis/on_state.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "dense_system.hpp"
#include "ksn/analysis/dense_eigen.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/assembly/mass.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/solver/blas_buffer.hpp"
#include "ksn/solver/dense_copy.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

using detail::unsupported;

/// Only exact zeros leave the saved stiffness as it is; a NaN counts as a force.
bool all_zero(const std::vector<double>& n) {
  // An empty list counts as zero too, so a state without bar forces keeps K_T, and an added load
  // without them is refused by the buckling analysis.
  return std::ranges::all_of(n, [](double v) { return v == 0.0; });
}

/// K_T as a dense matrix, less KG(N_state) when the state carries an axial force.
std::expected<Eigen::MatrixXd, AnalysisError> stiffness_about_state(
    const TangentState& tangent, const model::Model& model, const model::Model& working,
    std::span<const assembly::BarElement> elements, const assembly::DofMap& dofs, const assembly::SupportFrames& frames) {
  auto n_state = TangentState::state_bar_forces(model.bars, working.bars, tangent.state, tangent.tendon_axial);
  if (!n_state) return std::unexpected(std::move(n_state.error()));
  Eigen::MatrixXd k = solver::to_dense(tangent.op);
  // Skipping the assembly for a state without axial force leaves K_T exactly as it was saved.
  if (!all_zero(*n_state)) {
    auto kg = assembly::assemble_geometric_stiffness(elements, dofs, *n_state, frames);
    if (!kg) return std::unexpected(AnalysisError(std::move(kg.error())));
    // The minus sign fixes the convention for both uses: forces with a positive KG soften the
    // structure. The buckling pencil below relies on the same sign.
    k -= solver::to_dense(*kg);
  }
  return k;
}

}  // namespace

// Prepares what both modal entry points share: the working model with its numbering, the stiffness
// about the state and the element mass. The gate comes before any other work, and the room for
// dense matrices is checked before one is built.
std::expected<ModalStateSetup, AnalysisError> modal_state_setup(const model::Model& model,
                                                                const TangentState& tangent) {
  if (auto gate = tangent.gate(model); !gate) return std::unexpected(std::move(gate.error()));
  // Mapped first, the BLAS work buffer of the decomposition leaves the room the matrices are sized against.
  solver::reserve_blas_buffer();
  detail::require_dense_room(tangent.op.n(), detail::kDenseMatricesHeld);
  TangentState::WorkingModel working_model = tangent.working_model(model);
  const model::Model& working = model_of(working_model);
  // A cable-state tangent carries its cables' stiffness in K_T (and they carry no mass here).
  if (!std::holds_alternative<TangentSource::CableState>(tangent.source.value) && !working.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CablesRejected{
        "modal analysis about a saved tangent (consistent-mass eigenproblem)",
        "TangentState::of_cable_state — the cable-aware coupled tangent"}));
  }
  auto numbered = detail::numbered_model(working);
  if (!numbered) return std::unexpected(std::move(numbered.error()));
  auto& [index, dofs] = *numbered;
  // K_T comes from the saved tangent, while KG and M are built on the numbering made here. The
  // sizes must agree before the matrices are combined.
  if (dofs.n_free != tangent.op.n()) {
    return std::unexpected(unsupported(text::format(
        "on-state analysis: the saved tangent has {} free DOFs but the rebuilt working model has {} — the tangent "
        "does not belong to this provenance",
        tangent.op.n(), dofs.n_free)));
  }
  assembly::SupportFrames frames = assembly::support_frames(working, index);
  auto elements = assembly::element_stiffnesses(working, index, frames);
  if (!elements) return std::unexpected(AnalysisError(std::move(elements.error())));
  auto k = stiffness_about_state(tangent, model, working, *elements, dofs, frames);
  if (!k) return std::unexpected(std::move(k.error()));
  // This is the mass of the elements alone; nodal masses are added by the caller, directly into
  // the setup's matrix.
  Eigen::MatrixXd m = assembly::assemble_mass(*elements, dofs, frames);
  // The moves come last because the assembly above still reads the working model, the numbering
  // and the frames. Callers get the model back through model_of on the stored copy.
  return ModalStateSetup{std::move(working_model), std::move(index), std::move(dofs), std::move(frames), std::move(*k),
                         std::move(m)};
}

// Nodal masses must be in the matrix before the eigenproblem is solved. The nodes are taken from
// the working model, not from the model passed in, because the DOF map was numbered on it.
std::expected<ModalResult, AnalysisError> modal_analysis_on_state(const model::Model& model,
                                                                  const TangentState& tangent,
                                                                  std::span<const NodalMass> nodal_masses) {
  auto setup = modal_state_setup(model, tangent);
  if (!setup) return std::unexpected(std::move(setup.error()));
  auto added = detail::add_nodal_masses(setup->index, setup->dof_map, setup->frames, setup->mass, nodal_masses);
  if (!added) return std::unexpected(std::move(added.error()));
  return detail::modal_modes(model_of(setup->working_model).nodes, setup->dof_map, setup->frames, setup->stiffness,
                             setup->mass);
}

// Solves the pencil that modal_analysis_on_state has with no nodal masses, for the angular
// frequencies alone, so no shapes or participation are formed.
std::expected<std::vector<double>, AnalysisError> modal_frequencies_on_state(const model::Model& model,
                                                                             const TangentState& tangent) {
  auto setup = modal_state_setup(model, tangent);
  if (!setup) return std::unexpected(std::move(setup.error()));
  return detail::modal_omegas(model_of(setup->working_model).nodes, setup->dof_map, setup->stiffness,
                              setup->mass);
}

// Looks for the factors f at which K_T - KG(state) - f KG(added) becomes singular: the state stays
// locked in and only the added load is scaled. That load is solved as a linear case on the working
// model, and just its axial forces enter the pencil.
std::expected<std::vector<BucklingMode>, AnalysisError> buckling_modes_on_state(
    const model::Model& model, const TangentState& tangent, std::span<const model::Load> add_loads) {
  if (auto gate = tangent.gate(model); !gate) return std::unexpected(std::move(gate.error()));
  // Mapped first, the BLAS work buffer of the decomposition leaves the room the matrices are sized against.
  solver::reserve_blas_buffer();
  detail::require_dense_room(tangent.op.n(), detail::kDenseMatricesHeld);
  const TangentState::WorkingModel working_model = tangent.working_model(model);
  const model::Model& working = model_of(working_model);
  // Cables are refused here whatever the source of the tangent, whereas modal_state_setup lets a
  // cable-state tangent pass.
  if (!working.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CablesRejected{
        "the staged buckling pencil (K_T, KG)",
        "a cable-aware geometric stiffness on a converged solve_cable_static state"}));
  }
  // The working model's own loads are dropped because the state's forces already enter through
  // KG(state). Left in, they would be amplified together with the added load.
  model::Model added = working.without_loads();
  added.load_cases.push_back(
      model::LoadCase{.id = 1, .name = std::nullopt, .loads = std::vector<model::Load>(add_loads.begin(), add_loads.end())});
  // The caller's loads are new to this model, so it is validated again, and the index from that
  // validation feeds the linear system.
  auto index = added.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  auto sys = prepare_linear_system(added, std::move(*index));
  if (!sys) return std::unexpected(std::move(sys.error()));
  if (tangent.op.n() != sys->dof_map.n_free) {
    return std::unexpected(unsupported(text::format(
        "buckling-on-state: the saved tangent has {} free DOFs but the rebuilt working model has {} — the tangent "
        "does not belong to this provenance",
        tangent.op.n(), sys->dof_map.n_free)));
  }
  auto solved = solve_all_cases(*sys, added, added.load_cases);
  if (!solved) return std::unexpected(std::move(solved.error()));
  // Exactly one load case was put in above, so the front result belongs to the added load.
  const std::vector<double> n_add = mean_axial_forces(solved->front());
  if (all_zero(n_add)) {
    return std::unexpected(unsupported(
        "buckling-on-state: the additional load produces zero axial force in every active bar — there is no "
        "geometric stiffness to amplify (NOTE: the legacy solver substitutes a uniform unit compression here; "
        "kestrane rejects by design — pass an explicit non-zero additional load)"));
  }
  auto b = stiffness_about_state(tangent, model, working, sys->elements, sys->dof_map, sys->frames);
  if (!b) return std::unexpected(std::move(b.error()));
  auto kg_add = assembly::assemble_geometric_stiffness(sys->elements, sys->dof_map, n_add, sys->frames);
  if (!kg_add) return std::unexpected(AnalysisError(std::move(kg_add.error())));
  // The pencil is solved as KG(added) x = mu B x with B = K_T - KG(state), since the matrix on the
  // right must be positive definite and KG(added) is in general indefinite. The load factor is the
  // reciprocal: mu = 0.25 means the added load can grow fourfold.
  std::optional<EigenPairs> pairs = generalized_eigenpairs(solver::to_dense(*kg_add), *b);
  if (!pairs) {
    return std::unexpected(unsupported(
        "buckling-on-state: K − KG(state) is not positive-definite — the structure is already unstable under the "
        "locked-in stage state alone"));
  }
  std::vector<BucklingMode> modes = collect_buckling_modes(pairs->values, pairs->vectors, sys->dof_map);
  // The order is by signed value, so a negative factor, which belongs to the reversed load, would
  // come before the positive ones. Equal factors keep the order in which they were collected.
  std::stable_sort(modes.begin(), modes.end(),
                   [](const BucklingMode& a, const BucklingMode& c) { return a.factor < c.factor; });
  return modes;
}

}  // namespace ksn::analysis
