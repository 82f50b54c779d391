// Preparation of a model for linear solves: numbering, element records, springs,
// stiffness and its factor, in that order, stopping at the first failure.
#include "ksn/analysis/prepared_system.hpp"

#include <utility>
#include <variant>

#include "equation_place.hpp"
#include "ksn/assembly/node_graph.hpp"
#include "ksn/assembly/stiffness.hpp"

namespace ksn::analysis {

// Turns a model into the bundle that load-case solves and recovery read. The support frames go
// into the element records; these records, the numbering and the springs then give both the
// stiffness and the node graph, and the factorisation takes those two. The index is taken by value
// because it ends up inside the result.
std::expected<PreparedSystem, AnalysisError> prepare_linear_system(const model::Model& model,
                                                                   model::ModelIndex index) {
  // Checked before any work: an exact catenary has no place in a linear stiffness.
  if (!model.cables.empty()) {
    return std::unexpected(AnalysisError(
        AnalysisError::CablesRejected{kLinearPipelineDriver, kLinearPipelineCablesLiftedBy}));
  }
  auto dofs = assembly::DofMap::build(model, index);
  if (!dofs) return std::unexpected(AnalysisError(std::move(dofs.error())));
  assembly::SupportFrames frames = assembly::support_frames(model, index);
  auto elements = assembly::element_stiffnesses(model, index, frames);
  if (!elements) return std::unexpected(AnalysisError(std::move(elements.error())));
  auto springs = assembly::support_spring_triplets(model, index);
  if (!springs) return std::unexpected(AnalysisError(std::move(springs.error())));
  auto stiffness = assembly::assemble_stiffness(*elements, *dofs, *springs);
  if (!stiffness) return std::unexpected(AnalysisError(std::move(stiffness.error())));
  // Built from the same elements, numbering and springs as the matrix, so a change to the inputs
  // of one must reach the other.
  solver::NodeGraph nodes = assembly::stiffness_node_graph(*elements, *dofs, *springs);
  auto factor = solver::SparseLlt::factorize(*stiffness, nodes);
  if (!factor) {
    solver::SolverError e = std::move(factor.error());
    // Only a failed pivot that carries an equation number can be traced to a node; other solver
    // errors pass on unchanged. The numbering and index are still intact here.
    if (auto* pivot = std::get_if<solver::SolverError::NotPositiveDefinite>(&e.value); pivot && pivot->equation) {
      pivot->place = equation_place(*dofs, index, *pivot->equation);
    }
    return std::unexpected(AnalysisError(std::move(e)));
  }
  // Moving comes last, since the steps above read these locals by reference.
  return PreparedSystem{std::move(*dofs),      std::move(frames),    std::move(*elements),
                        std::move(*springs),   std::move(*stiffness), std::move(*factor),
                        std::move(index),      std::move(nodes)};
}

}  // namespace ksn::analysis
