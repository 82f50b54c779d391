// The model preparation shared by the dense dynamic analyses.
#include "dense_system.hpp"
#include "ordered_product.hpp"

#include <cstdint>
#include <utility>

#include "ksn/assembly/mass.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/solver/dense_copy.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::analysis::detail {

// Takes a model in stages from validation and DOF numbering through element stiffnesses to dense K
// and M, each stage reading what the earlier ones produced. The first stage that returns an error
// ends the chain, and its error is handed on as an AnalysisError.
AnalysisError unsupported(std::string text) {
  return AnalysisError(assembly::AssemblyError{assembly::AssemblyError::Unsupported{std::move(text)}});
}

// Stops before any stiffness is computed, so a caller can learn n_free and size its matrices
// first, as the buckling solve does.
std::expected<std::pair<model::ModelIndex, assembly::DofMap>, AnalysisError> numbered_model(
    const model::Model& model) {
  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  auto dofs = assembly::DofMap::build(model, *index);
  if (!dofs) return std::unexpected(AnalysisError(std::move(dofs.error())));
  return std::pair{std::move(*index), std::move(*dofs)};
}

std::expected<ElementSystem, AnalysisError> element_system(const model::Model& model) {
  auto numbered = numbered_model(model);
  if (!numbered) return std::unexpected(std::move(numbered.error()));
  auto& [index, dofs] = *numbered;
  assembly::SupportFrames frames = assembly::support_frames(model, index);
  auto elements = assembly::element_stiffnesses(model, index, frames);
  if (!elements) return std::unexpected(AnalysisError(std::move(elements.error())));
  // The moves come last because the frames and element stiffnesses above are computed from index,
  // which is a reference into numbered.
  return ElementSystem{std::move(index), std::move(dofs), std::move(frames), std::move(*elements)};
}

// Counts n * n * held doubles: n = 1000 with held = 4 gives 32,000,000 bytes before the pack
// buffers. With no return value, a shortage cannot reach callers through their std::expected.
void require_dense_room(std::uint64_t n, std::uint64_t held) {
  // The matrices, and the pack buffers of the products that factor and reduce them.
  const std::uint64_t matrices = memory::bytes(memory::bytes(n, n), memory::bytes(held, sizeof(double)));
  memory::require_room(memory::plus(matrices, pack_bytes(n)),
                       text::format("the dense {} x {} matrices of {} free DOFs", n, n, n));
}

std::expected<DenseSystem, AnalysisError> dense_system(const model::Model& model) {
  auto base = element_system(model);
  if (!base) return std::unexpected(std::move(base.error()));
  // Needs n_free from the numbering, yet runs before K and M are assembled, so that work is not
  // begun for matrices that do not fit.
  require_dense_room(base->dofs.n_free, kDenseMatricesHeld);
  poll_interrupt();
  // Support springs join K only here; the element stiffnesses in base do not include them.
  auto springs = assembly::support_spring_triplets(model, base->index);
  if (!springs) return std::unexpected(AnalysisError(std::move(springs.error())));
  auto stiffness = assembly::assemble_stiffness(base->elements, base->dofs, *springs);
  if (!stiffness) return std::unexpected(AnalysisError(std::move(stiffness.error())));
  poll_interrupt();
  Eigen::MatrixXd k = solver::to_dense(*stiffness);
  Eigen::MatrixXd m = assembly::assemble_mass(base->elements, base->dofs, base->frames);
  poll_interrupt();
  // base is given up only now, since both assemblies read its elements and dofs.
  return DenseSystem{std::move(*base), std::move(k), std::move(m)};
}

}  // namespace ksn::analysis::detail
