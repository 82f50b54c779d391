// The cable-aware operations about a saved tangent: one LDLT of the saved coupled operator per
// call, never cached.
#include "ksn/analysis/cable_about.hpp"

#include <utility>

#include "ksn/analysis/recovery.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/solver/sparse_ldlt.hpp"

namespace ksn::analysis {
namespace {

// Carries errors of the shared analysis steps, such as validation, assembly or factorisation,
// inside the suspension error type. Conditions detected by the functions here have alternatives of
// their own.
SuspensionError consumer(AnalysisError e) { return SuspensionError{SuspensionError::Consumer{std::move(e)}}; }

/// x = K_T^-1 rhs by a fresh factorisation of the saved operator; an indefinite operator is
/// accepted, only a zero or non-finite pivot fails.
std::expected<std::vector<double>, SuspensionError> solve_saved(const TangentState& tangent, std::vector<double> rhs) {
  auto symbolic = solver::LdltSymbolic::analyze(tangent.op);
  if (!symbolic) return std::unexpected(consumer(AnalysisError(std::move(symbolic.error()))));
  auto factor = solver::LdltFactor::factorize(*symbolic, tangent.op);
  if (!factor) return std::unexpected(consumer(AnalysisError(std::move(factor.error()))));
  // Overwrites the right-hand side with the solution, which is why rhs is taken by value and
  // returned.
  factor->solve(rhs.data(), rhs.size(), 1);
  return rhs;
}

}  // namespace

// Rebuilds what both operations need around the saved operator: the working model, its index, DOF
// map, support frames and element stiffnesses. The checks run first, so nothing is built for a
// tangent of another kind or one that its gate refuses for this model.
std::expected<CableTangentContext, SuspensionError> cable_tangent_context(const model::Model& model,
                                                                          const TangentState& tangent) {
  if (!std::holds_alternative<TangentSource::CableState>(tangent.source.value)) {
    return std::unexpected(SuspensionError{SuspensionError::NotCableTangent{}});
  }
  if (auto g = tangent.gate(model); !g) return std::unexpected(consumer(std::move(g.error())));
  TangentState::WorkingModel working = tangent.working_model(model);
  const model::Model& w = model_of(working);
  auto index = w.validate();
  if (!index) return std::unexpected(consumer(AnalysisError(std::move(index.error()))));
  auto dofs = assembly::DofMap::build(w, *index);
  if (!dofs) return std::unexpected(consumer(AnalysisError(std::move(dofs.error()))));
  // The operator and the vectors built from this DOF map must have the same length, or the later
  // solve would not fit.
  if (dofs->n_free != tangent.op.n()) {
    return std::unexpected(SuspensionError{SuspensionError::FreeDofMismatch{dofs->n_free, tangent.op.n()}});
  }
  assembly::SupportFrames frames = assembly::support_frames(w, *index);
  auto elements = assembly::element_stiffnesses(w, *index, frames);
  if (!elements) return std::unexpected(consumer(AnalysisError(std::move(elements.error()))));
  // The working model moves into the context, so w is not to be used from here on; callers get
  // their reference again through model_of.
  return CableTangentContext{std::move(working), std::move(*index), std::move(*dofs), std::move(frames),
                             std::move(*elements)};
}

// Finds the whole line with one solve. The operator is symmetric, so the response at the observed
// component to a unit load at any node equals that node's displacement under a unit load on the
// observed component. The number of load nodes therefore adds no further solves.
std::expected<InfluenceLine, SuspensionError> cable_influence_about(const model::Model& model,
                                                                    const TangentState& tangent, std::int64_t node,
                                                                    std::uint64_t comp,
                                                                    std::span<const std::int64_t> load_nodes,
                                                                    std::uint64_t load_comp) {
  if (comp >= 3 || load_comp >= 3) {
    return std::unexpected(
        SuspensionError{SuspensionError::BadOptions{"cable_influence_about: components must be translations 0..2"}});
  }
  if (load_nodes.empty()) {
    return std::unexpected(SuspensionError{SuspensionError::BadOptions{"cable_influence_about: empty load-node sweep"}});
  }
  auto ctx = cable_tangent_context(model, tangent);
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  const auto observed = ctx->index.node(node);
  if (!observed) return std::unexpected(SuspensionError{SuspensionError::MissingNode{node}});
  // All load nodes are resolved before the factorisation, so an unknown id fails early. Order and
  // duplicates are kept, which keeps values aligned with load_nodes.
  std::vector<std::size_t> positions;
  positions.reserve(load_nodes.size());
  for (const std::int64_t id : load_nodes) {
    const auto p = ctx->index.node(id);
    if (!p) return std::unexpected(SuspensionError{SuspensionError::MissingNode{id}});
    positions.push_back(*p);
  }
  // The adjoint load: the observed global component in the node's support frame.
  const assembly::DofMap& dofs = ctx->dof_map;
  std::vector<double> e(dofs.n_free, 0.0);
  bool any = false;
  const auto& frame = ctx->frames[*observed];
  for (std::size_t k = 0; k < 6; ++k) {
    // Without a support frame the row is that of the identity: comp = 2 gives 1 at k = 2 and 0
    // elsewhere. With a frame, one global component can spread over several local DOFs.
    const double coefficient = frame ? (*frame)(comp, k) : (k == comp ? 1.0 : 0.0);
    if (coefficient == 0.0) continue;
    // A restrained DOF has no equation and its share is dropped.
    if (const auto& q = dofs.eq[dofs.dofs_per_node * *observed + k]) {
      e[*q] = coefficient;
      any = true;
    }
  }
  // With no free DOF behind the observed component the load vector would be all zeros, so this is
  // reported instead of returning a line of zeros.
  if (!any) return std::unexpected(SuspensionError{SuspensionError::BlockedTarget{node}});
  auto lambda = solve_saved(tangent, std::move(e));
  if (!lambda) return std::unexpected(std::move(lambda.error()));
  const std::vector<double> full = expand_solution(dofs, ctx->frames, *lambda, {});
  const model::Model& w = model_of(ctx->model);
  auto abscissae = line_abscissae(w, load_nodes);
  if (!abscissae) return std::unexpected(consumer(std::move(abscissae.error())));
  InfluenceLine line;
  line.load_nodes.assign(load_nodes.begin(), load_nodes.end());
  line.x = std::move(*abscissae);
  // The full vector has six entries per node: position 3 with load_comp 2 reads entry 20.
  for (const std::size_t p : positions) line.values.push_back(full[6 * p + load_comp]);
  return line;
}

// First-order answer to the loads of one case about the saved state: a single solve with no
// iteration, so doubling the free load vector doubles the increment.
std::expected<std::vector<double>, SuspensionError> linearized_increment_about(const model::Model& model,
                                                                               const TangentState& tangent,
                                                                               const model::LoadCase& load_case) {
  auto ctx = cable_tangent_context(model, tangent);
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  auto loads = assembly::assemble_load_vector(load_case.loads, ctx->index, ctx->elements, ctx->dof_map, ctx->frames);
  if (!loads) return std::unexpected(consumer(AnalysisError(std::move(loads.error()))));
  // Only the free load vector enters the solve and the expansion below gets an empty imposed list,
  // so cases with imposed displacements are refused.
  if (!loads->imposed.empty()) return std::unexpected(SuspensionError{SuspensionError::SupportDisplacements{}});
  auto du = solve_saved(tangent, std::move(loads->free));
  if (!du) return std::unexpected(std::move(du.error()));
  return expand_solution(ctx->dof_map, ctx->frames, *du, {});
}

}  // namespace ksn::analysis
