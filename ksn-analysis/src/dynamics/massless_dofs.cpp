// Static condensation of the DOFs without mass out of the modal pencil, and the recovery of
// their shapes.
#include "massless_dofs.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "dense_system.hpp"
#include "ksn/solver/symmetric_eigen.hpp"
#include "ksn/text/format.hpp"
#include "ordered_product.hpp"

namespace ksn::analysis::detail {

namespace {

// "node 3 rx, node 3 ry, … (12 in all)": the first few DOFs of a list of equations.
std::string dof_list(std::span<const model::Node> nodes, const assembly::DofMap& dofs,
                     const std::vector<Index>& equations) {
  static constexpr const char* kDofNames[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};
  std::vector<std::size_t> place(dofs.n_free, 0);
  for (std::size_t i = 0; i < dofs.eq.size(); ++i) {
    if (dofs.eq[i]) place[*dofs.eq[i]] = i;
  }
  constexpr std::size_t kShown = 6;
  std::string out;
  for (std::size_t j = 0; j < equations.size() && j < kShown; ++j) {
    const std::size_t i = place[static_cast<std::size_t>(equations[j])];
    const std::size_t position = i / dofs.dofs_per_node;
    const model::Id id = position < nodes.size() ? nodes[position].id : static_cast<model::Id>(position);
    out += text::format("{}node {} {}", j == 0 ? "" : ", ", id, kDofNames[i % dofs.dofs_per_node]);
  }
  if (equations.size() > kShown) out += text::format(", … ({} in all)", equations.size());
  return out;
}

Eigen::MatrixXd block(const Eigen::MatrixXd& a, const std::vector<Index>& rows, const std::vector<Index>& cols) {
  Eigen::MatrixXd out(static_cast<Index>(rows.size()), static_cast<Index>(cols.size()));
  for (std::size_t c = 0; c < cols.size(); ++c) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      out(static_cast<Index>(r), static_cast<Index>(c)) = a(rows[r], cols[c]);
    }
  }
  return out;
}

/// @brief The DOFs of `massless` that the null space of their stiffness K_zz moves: those with
/// no stiffness of their own, alone or together (a mechanism among them), and not the stiff
/// DOFs beside them, whose pivots the failed factor could not tell apart. Eigenvalues within
/// 1e-10 of the largest are rounding of zero; a DOF is moved when its part of those modes is
/// above 1e-6 of a unit mode.
std::vector<Index> stiffless(const Eigen::MatrixXd& k_zz, const std::vector<Index>& massless) {
  std::optional<solver::SymmetricEigen> e = solver::symmetric_eigen(k_zz);
  if (!e) return massless;
  const Index n = e->values.size();
  const double largest = std::max(std::abs(e->values(0)), std::abs(e->values(n - 1)));
  Index null = 0;
  while (null < n && e->values(null) <= 1e-10 * largest) ++null;
  null = std::max<Index>(null, 1);
  std::vector<Index> out;
  for (Index r = 0; r < n; ++r) {
    if (e->vectors.row(r).head(null).norm() > 1e-6) out.push_back(massless[static_cast<std::size_t>(r)]);
  }
  return out;
}

}  // namespace

std::expected<CondensedPencil, AnalysisError> condense_massless(std::span<const model::Node> nodes,
                                                                const assembly::DofMap& dofs,
                                                                const Eigen::MatrixXd& k,
                                                                const Eigen::MatrixXd& m,
                                                                const char* no_mass_text) {
  const auto not_definite = [] { return unsupported(kMassNotDefinite); };
  CondensedPencil p;
  for (Index i = 0; i < m.rows(); ++i) {
    if (m(i, i) > 0.0) {
      p.massed.push_back(i);
      continue;
    }
    if (!(m(i, i) == 0.0)) return std::unexpected(not_definite());
    for (Index j = 0; j < m.cols(); ++j) {
      if (m(i, j) != 0.0 || m(j, i) != 0.0) return std::unexpected(not_definite());
    }
    p.massless.push_back(i);
  }
  if (p.massed.empty()) return std::unexpected(unsupported(no_mass_text));
  const Eigen::MatrixXd k_zz = block(k, p.massless, p.massless);
  std::optional<Eigen::MatrixXd> l = dense_cholesky(k_zz);
  if (!l) {
    return std::unexpected(unsupported(text::format(
        "modal: the DOFs without mass ({}) have no stiffness of their own to follow the masses statically; "
        "give them mass or restrain them",
        dof_list(nodes, dofs, stiffless(k_zz, p.massless)))));
  }
  p.l_zz = std::move(*l);
  p.x = forward_substitute_columns(p.l_zz, block(k, p.massless, p.massed));
  p.k = block(k, p.massed, p.massed);
  const Index ns = p.k.rows();
  const Index nz = p.x.rows();
  // K_ss - X^T X over the lower triangle, mirrored: the eigen solver reads the lower one.
  PackBuffers buffers;
  ordered_update({p.k.data(), ns}, ns, ns, nz, {p.x.data(), nz, 1}, {p.x.data(), 1, nz}, true, buffers);
  for (Index c = 0; c < ns; ++c) {
    for (Index r = c + 1; r < ns; ++r) p.k(c, r) = p.k(r, c);
  }
  p.m = block(m, p.massed, p.massed);
  return p;
}

std::string idle_dofs(std::span<const model::Node> nodes, const assembly::DofMap& dofs, const Eigen::MatrixXd& k,
                      const Eigen::MatrixXd& m) {
  // K and M are semi-definite: a motion of one node's DOFs that neither block of that node
  // feels has no mass and no stiffness anywhere. Each block is scaled by its own largest
  // diagonal, so the sum weighs inertia and stiffness alike.
  std::vector<Index> idle;
  for (std::size_t node = 0; node * dofs.dofs_per_node < dofs.eq.size(); ++node) {
    std::vector<Index> eqs;
    for (std::size_t c = 0; c < dofs.dofs_per_node; ++c) {
      if (const auto& e = dofs.eq[node * dofs.dofs_per_node + c]) eqs.push_back(static_cast<Index>(*e));
    }
    if (eqs.empty()) continue;
    const Eigen::MatrixXd kb = block(k, eqs, eqs);
    const Eigen::MatrixXd mb = block(m, eqs, eqs);
    const double ks = kb.diagonal().cwiseAbs().maxCoeff();
    const double ms = mb.diagonal().cwiseAbs().maxCoeff();
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(kb.rows(), kb.cols());
    if (ks > 0.0) a += kb / ks;
    if (ms > 0.0) a += mb / ms;
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> e(a);
    const Eigen::VectorXd& values = e.eigenvalues();
    const double largest = std::max(values.cwiseAbs().maxCoeff(), 1.0);
    for (std::size_t r = 0; r < eqs.size(); ++r) {
      double part = 0.0;
      for (Index c = 0; c < values.size(); ++c) {
        const double share = e.eigenvectors()(static_cast<Index>(r), c);
        if (std::abs(values(c)) <= 1e-10 * largest) part += share * share;
      }
      if (part > 1e-12) idle.push_back(eqs[r]);
    }
  }
  std::sort(idle.begin(), idle.end());
  return idle.empty() ? std::string{} : dof_list(nodes, dofs, idle);
}

EigenPairs expand_condensed(const CondensedPencil& p, const EigenPairs& condensed) {
  const Index n = static_cast<Index>(p.massed.size() + p.massless.size());
  const Index modes = condensed.vectors.cols();
  Eigen::MatrixXd full = Eigen::MatrixXd::Zero(n, modes);
  // -X phi_s, then phi_z = L^-T (-X phi_s).
  const Index nz = p.x.rows();
  const Index ns = p.x.cols();
  Eigen::MatrixXd minus_x_phi = Eigen::MatrixXd::Zero(nz, modes);
  PackBuffers buffers;
  ordered_update({minus_x_phi.data(), nz}, nz, modes, ns, {p.x.data(), 1, nz},
                 {condensed.vectors.data(), 1, ns}, false, buffers);
  const Eigen::MatrixXd z = back_substitute_columns(p.l_zz, minus_x_phi);
  for (Index c = 0; c < modes; ++c) {
    for (std::size_t r = 0; r < p.massed.size(); ++r) {
      full(p.massed[r], c) = condensed.vectors(static_cast<Index>(r), c);
    }
    for (std::size_t r = 0; r < p.massless.size(); ++r) full(p.massless[r], c) = z(static_cast<Index>(r), c);
  }
  return EigenPairs{condensed.values, std::move(full)};
}

}  // namespace ksn::analysis::detail
