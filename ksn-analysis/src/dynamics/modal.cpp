// Modal analysis: the dense stiffness and consistent mass of the free DOFs, nodal masses
// added on top, and every eigenpair of the pencil.
#include "ksn/analysis/modal.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "dense_system.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

constexpr const char* kModalWhat = "modal analysis (consistent-mass eigenproblem)";
constexpr const char* kModalFullWhat = "modal analysis (full-block consistent-mass eigenproblem)";

using detail::unsupported;

std::expected<detail::DenseSystem, AnalysisError> modal_system(const model::Model& model, const char* what) {
  // Refused before validation: a catenary has no place in a linear eigenproblem.
  if (!model.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CablesRejected{what, kModalCablesLiftedBy}));
  }
  return detail::dense_system(model);
}

std::expected<std::size_t, AnalysisError> node_position(const model::ModelIndex& index, model::Id node) {
  const auto it = index.nodes.find(node);
  if (it == index.nodes.end()) {
    return std::unexpected(unsupported(text::format("modal: nodal mass on missing node {}", node)));
  }
  return it->second;
}

}  // namespace

namespace detail {

std::expected<void, AnalysisError> add_nodal_masses(const model::ModelIndex& index, const assembly::DofMap& dofs,
                                                    Eigen::MatrixXd& m, std::span<const NodalMass> nodal_masses) {
  for (const NodalMass& mass : nodal_masses) {
    auto p = node_position(index, mass.node);
    if (!p) return std::unexpected(std::move(p.error()));
    for (std::size_t k = 0; k < 6; ++k) {
      if (!std::isfinite(mass.masses[k])) {
        return std::unexpected(unsupported(text::format("nodal mass on node {}: entry {} is non-finite, got {}",
                                                        mass.node, k, mass.masses[k])));
      }
    }
    for (std::size_t k = 0; k < 6; ++k) {
      const auto& e = dofs.eq[dofs.dofs_per_node * *p + k];
      if (e) m(static_cast<Eigen::Index>(*e), static_cast<Eigen::Index>(*e)) += mass.masses[k];
    }
  }
  return {};
}

std::expected<ModalResult, AnalysisError> modal_modes(std::span<const model::Node> nodes, const assembly::DofMap& dofs,
                                                      const Eigen::MatrixXd& k, const Eigen::MatrixXd& m) {
  std::optional<EigenPairs> pairs = generalized_eigenpairs(k, m);
  if (!pairs) return std::unexpected(unsupported("modal: mass matrix not positive-definite (define ρ or nodal mass)"));
  return assemble_modal_result(nodes, dofs, m, *pairs);
}

std::expected<std::vector<double>, AnalysisError> modal_omegas(const Eigen::MatrixXd& k, const Eigen::MatrixXd& m) {
  std::optional<std::vector<double>> lambdas = generalized_eigenvalues(k, m);
  if (!lambdas) return std::unexpected(unsupported("modal: mass matrix not positive-definite (define ρ on materials)"));
  return angular_frequencies(*lambdas);
}

}  // namespace detail

std::expected<ModalResult, AnalysisError> modal_analysis(const model::Model& model,
                                                         std::span<const NodalMass> nodal_masses) {
  auto sys = modal_system(model, kModalWhat);
  if (!sys) return std::unexpected(std::move(sys.error()));
  auto added = detail::add_nodal_masses(sys->base.index, sys->base.dofs, sys->m, nodal_masses);
  if (!added) return std::unexpected(std::move(added.error()));
  return detail::modal_modes(model.nodes, sys->base.dofs, sys->k, sys->m);
}

std::expected<ModalResult, AnalysisError> modal_analysis_full(const model::Model& model,
                                                              std::span<const NodalMassBlock> nodal_blocks) {
  auto sys = modal_system(model, kModalFullWhat);
  if (!sys) return std::unexpected(std::move(sys.error()));
  for (const NodalMassBlock& block : nodal_blocks) {
    auto p = node_position(sys->base.index, block.node);
    if (!p) return std::unexpected(std::move(p.error()));
    const std::size_t base = sys->base.dofs.dofs_per_node * *p;
    for (std::size_t r = 0; r < 6; ++r) {
      const auto& er = sys->base.dofs.eq[base + r];
      if (!er) continue;
      for (std::size_t c = 0; c < 6; ++c) {
        const auto& ec = sys->base.dofs.eq[base + c];
        if (ec) sys->m(static_cast<Eigen::Index>(*er), static_cast<Eigen::Index>(*ec)) += block.block[r][c];
      }
    }
  }
  return detail::modal_modes(model.nodes, sys->base.dofs, sys->k, sys->m);
}

std::expected<std::vector<double>, AnalysisError> modal_frequencies(const model::Model& model) {
  auto sys = modal_system(model, kModalWhat);
  if (!sys) return std::unexpected(std::move(sys.error()));
  return detail::modal_omegas(sys->k, sys->m);
}

}  // namespace ksn::analysis
