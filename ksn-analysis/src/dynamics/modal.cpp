// Modal analysis: the dense stiffness and consistent mass of the free DOFs, nodal masses
// added on top, and every eigenpair of the pencil.
#include "ksn/analysis/modal.hpp"

#include <string>
#include <utility>

#include "ksn/assembly/mass.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/solver/dense_copy.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

constexpr const char* kModalWhat = "modal analysis (consistent-mass eigenproblem)";
constexpr const char* kModalFullWhat = "modal analysis (full-block consistent-mass eigenproblem)";

AnalysisError unsupported(std::string text) {
  return AnalysisError(assembly::AssemblyError{assembly::AssemblyError::Unsupported{std::move(text)}});
}

/// Everything the eigenproblem needs, before nodal masses.
struct ModalSystem {
  model::ModelIndex index;
  assembly::DofMap dofs;
  Eigen::MatrixXd k;
  Eigen::MatrixXd m;
};

std::expected<ModalSystem, AnalysisError> modal_system(const model::Model& model, const char* what) {
  // Refused before validation: a catenary has no place in a linear eigenproblem.
  if (!model.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CablesRejected{what, kModalCablesLiftedBy}));
  }
  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  auto dofs = assembly::DofMap::build(model, *index);
  if (!dofs) return std::unexpected(AnalysisError(std::move(dofs.error())));
  const assembly::SupportFrames frames = assembly::support_frames(model, *index);
  auto elements = assembly::element_stiffnesses(model, *index, frames);
  if (!elements) return std::unexpected(AnalysisError(std::move(elements.error())));
  auto springs = assembly::support_spring_triplets(model, *index);
  if (!springs) return std::unexpected(AnalysisError(std::move(springs.error())));
  auto stiffness = assembly::assemble_stiffness(*elements, *dofs, *springs);
  if (!stiffness) return std::unexpected(AnalysisError(std::move(stiffness.error())));
  Eigen::MatrixXd k = solver::to_dense(*stiffness);
  Eigen::MatrixXd m = assembly::assemble_mass(*elements, *dofs, frames);
  return ModalSystem{std::move(*index), std::move(*dofs), std::move(k), std::move(m)};
}

std::expected<std::size_t, AnalysisError> node_position(const model::ModelIndex& index, model::Id node) {
  const auto it = index.nodes.find(node);
  if (it == index.nodes.end()) {
    return std::unexpected(unsupported(text::format("modal: nodal mass on missing node {}", node)));
  }
  return it->second;
}

std::expected<ModalResult, AnalysisError> solve_modes(const model::Model& model, const ModalSystem& sys) {
  std::optional<EigenPairs> pairs = generalized_eigenpairs(sys.k, sys.m);
  if (!pairs) return std::unexpected(unsupported("modal: mass matrix not positive-definite (define ρ or nodal mass)"));
  return assemble_modal_result(model.nodes, sys.dofs, sys.m, *pairs);
}

}  // namespace

std::expected<ModalResult, AnalysisError> modal_analysis(const model::Model& model,
                                                         std::span<const NodalMass> nodal_masses) {
  auto sys = modal_system(model, kModalWhat);
  if (!sys) return std::unexpected(std::move(sys.error()));
  for (const NodalMass& mass : nodal_masses) {
    auto p = node_position(sys->index, mass.node);
    if (!p) return std::unexpected(std::move(p.error()));
    for (std::size_t k = 0; k < 6; ++k) {
      const auto& e = sys->dofs.eq[sys->dofs.dofs_per_node * *p + k];
      if (e) sys->m(static_cast<Eigen::Index>(*e), static_cast<Eigen::Index>(*e)) += mass.masses[k];
    }
  }
  return solve_modes(model, *sys);
}

std::expected<ModalResult, AnalysisError> modal_analysis_full(const model::Model& model,
                                                              std::span<const NodalMassBlock> nodal_blocks) {
  auto sys = modal_system(model, kModalFullWhat);
  if (!sys) return std::unexpected(std::move(sys.error()));
  for (const NodalMassBlock& block : nodal_blocks) {
    auto p = node_position(sys->index, block.node);
    if (!p) return std::unexpected(std::move(p.error()));
    const std::size_t base = sys->dofs.dofs_per_node * *p;
    for (std::size_t r = 0; r < 6; ++r) {
      const auto& er = sys->dofs.eq[base + r];
      if (!er) continue;
      for (std::size_t c = 0; c < 6; ++c) {
        const auto& ec = sys->dofs.eq[base + c];
        if (ec) sys->m(static_cast<Eigen::Index>(*er), static_cast<Eigen::Index>(*ec)) += block.block[r][c];
      }
    }
  }
  return solve_modes(model, *sys);
}

std::expected<std::vector<double>, AnalysisError> modal_frequencies(const model::Model& model) {
  auto sys = modal_system(model, kModalWhat);
  if (!sys) return std::unexpected(std::move(sys.error()));
  std::optional<std::vector<double>> lambdas = generalized_eigenvalues(sys->k, sys->m);
  if (!lambdas) return std::unexpected(unsupported("modal: mass matrix not positive-definite (define ρ on materials)"));
  return angular_frequencies(*lambdas);
}

}  // namespace ksn::analysis
