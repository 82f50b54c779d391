// Modal analysis of a model whose masses sit on some DOFs only (floor masses without
// rotational inertia): the DOFs without mass follow the others statically, so they are
// condensed out of the stiffness and the eigenproblem runs over the DOFs that carry mass.
#pragma once

#include <Eigen/Dense>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/dense_eigen.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/model/records.hpp"

namespace ksn::analysis::detail {

/// The refusal of a mass matrix that is not positive semi-definite over the free DOFs.
inline constexpr const char* kMassNotDefinite =
    "modal: mass matrix not positive-definite over the DOFs with mass (a negative mass, or a coupling "
    "term on a DOF without mass)";

/// The pencil over the DOFs with mass, K* = K_ss - K_sz K_zz^-1 K_zs and M_ss, with what
/// the shapes of the massless DOFs are recovered from.
struct CondensedPencil {
  std::vector<Eigen::Index> massed;
  std::vector<Eigen::Index> massless;
  Eigen::MatrixXd k;
  Eigen::MatrixXd m;
  /// Cholesky factor of K_zz and L^-1 K_zs.
  Eigen::MatrixXd l_zz;
  Eigen::MatrixXd x;
};

/// @brief Splits the free DOFs into those with mass (positive diagonal) and those without
/// (a zero row of M) and condenses the latter statically.
/// @return the pencil (M_ss is not checked: the eigen solve factors it); refused with
/// `no_mass_text` when no DOF carries mass, `kMassNotDefinite` when a row without diagonal
/// couples or a diagonal is negative, and naming the DOFs without mass when their stiffness
/// does not factor
std::expected<CondensedPencil, AnalysisError> condense_massless(std::span<const model::Node> nodes,
                                                                const assembly::DofMap& dofs,
                                                                const Eigen::MatrixXd& k,
                                                                const Eigen::MatrixXd& m,
                                                                const char* no_mass_text);

/// @brief The free DOFs of the nodes that move in a direction with neither mass nor stiffness (a
/// node turned by released bar ends alone), named "node 3 ry, node 3 rz"; empty when there are
/// none. K and M semi-definite; for the text of a refusal only.
std::string idle_dofs(std::span<const model::Node> nodes, const assembly::DofMap& dofs, const Eigen::MatrixXd& k,
                      const Eigen::MatrixXd& m);

/// @brief The eigenpairs of the full free-DOF problem from those of the condensed pencil:
/// phi_z = -K_zz^-1 K_zs phi_s; M-orthonormal as the condensed vectors are.
EigenPairs expand_condensed(const CondensedPencil& pencil, const EigenPairs& condensed);

}  // namespace ksn::analysis::detail
