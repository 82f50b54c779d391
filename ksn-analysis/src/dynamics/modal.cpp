// Modal analysis: the dense stiffness and consistent mass of the free DOFs, nodal masses
// added on top, and every eigenpair of the pencil (over the DOFs with mass when some have
// none).
#include "ksn/analysis/modal.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include <Eigen/Eigenvalues>

#include "dense_system.hpp"
#include "massless_dofs.hpp"
#include "wide_spectrum.hpp"
#include "ksn/solver/blas_buffer.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

constexpr const char* kModalWhat = "modal analysis (consistent-mass eigenproblem)";
constexpr const char* kModalFullWhat = "modal analysis (full-block consistent-mass eigenproblem)";
constexpr const char* kNoMassModes = "modal: mass matrix not positive-definite (define ρ or nodal mass)";
constexpr const char* kNoMassFrequencies = "modal: mass matrix not positive-definite (define ρ on materials)";

using detail::unsupported;

constexpr const char* kMassEntryNames[6] = {"mx", "my", "mz", "Ix", "Iy", "Iz"};

/// Why a full nodal block is no inertia: an entry that is not finite, a negative diagonal entry,
/// or a block that is not positive semi-definite (some motion of the node would carry negative
/// kinetic energy). The test reads the symmetric part, which is all the kinetic energy sees.
std::optional<AnalysisError> bad_block(const NodalMassBlock& block) {
  Eigen::Matrix<double, 6, 6> b;
  for (std::size_t r = 0; r < 6; ++r) {
    for (std::size_t c = 0; c < 6; ++c) {
      const double v = block.block[r][c];
      if (!std::isfinite(v)) {
        return unsupported(
            text::format("nodal mass block on node {}: entry ({}, {}) is non-finite, got {}", block.node, r, c, v));
      }
      b(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) = v;
    }
  }
  for (std::size_t k = 0; k < 6; ++k) {
    if (block.block[k][k] < 0.0) {
      return unsupported(text::format("nodal mass block on node {}: diagonal entry ({}, {}) is negative, got {} "
                                      "(a mass or rotary inertia is >= 0)",
                                      block.node, k, k, block.block[k][k]));
    }
  }
  const Eigen::Matrix<double, 6, 6> sym = 0.5 * (b + b.transpose());
  const double largest = sym.diagonal().maxCoeff();
  if (largest == 0.0) return std::nullopt;
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<double, 6, 6>> eig(sym, Eigen::EigenvaluesOnly);
  // A block built from a point mass off the node (rank 3) has zero eigenvalues that rounding
  // leaves a few ulps of its diagonal on either side.
  if (eig.eigenvalues().minCoeff() < -1e-10 * largest) {
    return unsupported(text::format("nodal mass block on node {}: the block is not positive semi-definite (some motion "
                                    "of the node would carry negative kinetic energy)",
                                    block.node));
  }
  return std::nullopt;
}

std::expected<detail::DenseSystem, AnalysisError> modal_system(const model::Model& model, const char* what) {
  // Refused before validation: a catenary has no place in a linear eigenproblem.
  if (!model.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CablesRejected{what, kModalCablesLiftedBy}));
  }
  // The decomposition's LAPACK maps the BLAS work buffer: mapped first, the dense matrices are
  // sized against the room it leaves.
  solver::reserve_blas_buffer();
  return detail::dense_system(model);
}

std::expected<std::size_t, AnalysisError> node_position(const model::ModelIndex& index, model::Id node) {
  const auto it = index.nodes.find(node);
  if (it == index.nodes.end()) {
    return std::unexpected(unsupported(text::format("modal: nodal mass on missing node {}", node)));
  }
  return it->second;
}

/// A mass that does not factor over the DOFs with mass: named where a node moves in a direction
/// with neither mass nor stiffness (turned by released bar ends alone, off the global axes).
AnalysisError mass_refusal(std::span<const model::Node> nodes, const assembly::DofMap& dofs, const Eigen::MatrixXd& k,
                           const Eigen::MatrixXd& m) {
  const std::string idle = detail::idle_dofs(nodes, dofs, k, m);
  if (idle.empty()) return unsupported(detail::kMassNotDefinite);
  return unsupported(text::format(
      "modal: the DOFs ({}) carry a motion with neither mass nor stiffness; give them mass or restrain them", idle));
}

}  // namespace

namespace detail {

void add_nodal_block(const assembly::DofMap& dofs, const assembly::SupportFrames& frames, std::size_t position,
                     const std::array<std::array<double, 6>, 6>& block, Eigen::MatrixXd& m) {
  std::array<std::array<double, 6>, 6> b = block;
  // A block is given in global axes; the DOFs of a node with a support frame S are frame
  // components, where the same inertia reads S^T B S.
  if (position < frames.size() && frames[position]) {
    const elements::Mat6& s = *frames[position];
    std::array<std::array<double, 6>, 6> bs{};
    for (std::size_t r = 0; r < 6; ++r) {
      for (std::size_t c = 0; c < 6; ++c) {
        double sum = 0.0;
        for (std::size_t q = 0; q < 6; ++q) sum += block[r][q] * s(q, c);
        bs[r][c] = sum;
      }
    }
    for (std::size_t r = 0; r < 6; ++r) {
      for (std::size_t c = 0; c < 6; ++c) {
        double sum = 0.0;
        for (std::size_t q = 0; q < 6; ++q) sum += s(q, r) * bs[q][c];
        b[r][c] = sum;
      }
    }
  }
  const std::size_t base = dofs.dofs_per_node * position;
  for (std::size_t r = 0; r < 6; ++r) {
    const auto& er = dofs.eq[base + r];
    if (!er) continue;
    for (std::size_t c = 0; c < 6; ++c) {
      const auto& ec = dofs.eq[base + c];
      if (ec) m(static_cast<Eigen::Index>(*er), static_cast<Eigen::Index>(*ec)) += b[r][c];
    }
  }
}

std::expected<void, AnalysisError> add_nodal_masses(const model::ModelIndex& index, const assembly::DofMap& dofs,
                                                    const assembly::SupportFrames& frames, Eigen::MatrixXd& m,
                                                    std::span<const NodalMass> nodal_masses) {
  for (const NodalMass& mass : nodal_masses) {
    auto p = node_position(index, mass.node);
    if (!p) return std::unexpected(std::move(p.error()));
    for (std::size_t k = 0; k < 6; ++k) {
      if (!std::isfinite(mass.masses[k])) {
        return std::unexpected(unsupported(text::format("nodal mass on node {}: entry {} is non-finite, got {}",
                                                        mass.node, k, mass.masses[k])));
      }
      // A negative mass lowers the inertia of the bars it sits on, which no matter does: it
      // raises frequencies and turns seismic forces, and any larger one breaks the factor of M.
      if (mass.masses[k] < 0.0) {
        return std::unexpected(unsupported(text::format("nodal mass on node {}: entry {} ({}) is negative, got {} "
                                                        "(a mass or rotary inertia is >= 0)",
                                                        mass.node, k, kMassEntryNames[k], mass.masses[k])));
      }
    }
    if (*p < frames.size() && frames[*p]) {
      std::array<std::array<double, 6>, 6> block{};
      for (std::size_t k = 0; k < 6; ++k) block[k][k] = mass.masses[k];
      add_nodal_block(dofs, frames, *p, block, m);
      continue;
    }
    for (std::size_t k = 0; k < 6; ++k) {
      const auto& e = dofs.eq[dofs.dofs_per_node * *p + k];
      if (e) m(static_cast<Eigen::Index>(*e), static_cast<Eigen::Index>(*e)) += mass.masses[k];
    }
  }
  return {};
}

std::expected<ModalResult, AnalysisError> modal_modes(std::span<const model::Node> nodes, const assembly::DofMap& dofs,
                                                      const assembly::SupportFrames& frames, const Eigen::MatrixXd& k,
                                                      const Eigen::MatrixXd& m) {
  if (std::optional<EigenPairs> pairs = modal_eigenpairs(k, m)) {
    return assemble_modal_result(nodes, dofs, frames, m, *pairs);
  }
  auto pencil = condense_massless(nodes, dofs, k, m, kNoMassModes);
  if (!pencil) return std::unexpected(std::move(pencil.error()));
  std::optional<EigenPairs> pairs = modal_eigenpairs(pencil->k, pencil->m);
  if (!pairs) return std::unexpected(mass_refusal(nodes, dofs, k, m));
  return assemble_modal_result(nodes, dofs, frames, m, expand_condensed(*pencil, *pairs));
}

std::expected<std::vector<double>, AnalysisError> modal_omegas(std::span<const model::Node> nodes,
                                                               const assembly::DofMap& dofs, const Eigen::MatrixXd& k,
                                                               const Eigen::MatrixXd& m) {
  if (std::optional<std::vector<double>> lambdas = modal_eigenvalues(k, m)) {
    return angular_frequencies(*lambdas);
  }
  auto pencil = condense_massless(nodes, dofs, k, m, kNoMassFrequencies);
  if (!pencil) return std::unexpected(std::move(pencil.error()));
  std::optional<std::vector<double>> lambdas = modal_eigenvalues(pencil->k, pencil->m);
  if (!lambdas) return std::unexpected(mass_refusal(nodes, dofs, k, m));
  return angular_frequencies(*lambdas);
}

}  // namespace detail

std::expected<ModalResult, AnalysisError> modal_analysis(const model::Model& model,
                                                         std::span<const NodalMass> nodal_masses) {
  auto sys = modal_system(model, kModalWhat);
  if (!sys) return std::unexpected(std::move(sys.error()));
  auto added = detail::add_nodal_masses(sys->base.index, sys->base.dofs, sys->base.frames, sys->m, nodal_masses);
  if (!added) return std::unexpected(std::move(added.error()));
  return detail::modal_modes(model.nodes, sys->base.dofs, sys->base.frames, sys->k, sys->m);
}

std::expected<ModalResult, AnalysisError> modal_analysis_full(const model::Model& model,
                                                              std::span<const NodalMassBlock> nodal_blocks) {
  auto sys = modal_system(model, kModalFullWhat);
  if (!sys) return std::unexpected(std::move(sys.error()));
  for (const NodalMassBlock& block : nodal_blocks) {
    auto p = node_position(sys->base.index, block.node);
    if (!p) return std::unexpected(std::move(p.error()));
    if (auto bad = bad_block(block)) return std::unexpected(std::move(*bad));
    detail::add_nodal_block(sys->base.dofs, sys->base.frames, *p, block.block, sys->m);
  }
  return detail::modal_modes(model.nodes, sys->base.dofs, sys->base.frames, sys->k, sys->m);
}

std::expected<std::vector<double>, AnalysisError> modal_frequencies(const model::Model& model) {
  auto sys = modal_system(model, kModalWhat);
  if (!sys) return std::unexpected(std::move(sys.error()));
  return detail::modal_omegas(model.nodes, sys->base.dofs, sys->k, sys->m);
}

}  // namespace ksn::analysis
