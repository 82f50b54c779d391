// Solves of a symmetric positive semi-definite system that tell a system with no solution (a
// right-hand side with work on a zero mode) from one with many: the contact faces of
// compression-only supports.
#pragma once

#include <Eigen/Dense>

namespace ksn::analysis::nonlinear {

/// A step on a semi-definite system: a solution, or a zero mode on which the right-hand side
/// works.
struct SemidefiniteStep {
  Eigen::VectorXd p;
  /// True when `p` is a zero mode z with rhsᵀz > 0: the system has no solution, and along z
  /// the energy ½pᵀAp − rhsᵀp falls without bound.
  bool free_motion = false;
};

/// @brief Solves A p = rhs by LDLᵀ with symmetric pivoting on the largest remaining share of
/// each unknown's own diagonal; a pivot below 1e-11 of it counts as zero.
///
/// When the pivots run out before the last unknown, the remaining ones span zero modes z_j
/// (unknown j at one). If the work c_j of rhs on some z_j exceeds `tol` times the mode's size
/// (1 + the 1-norm of its other entries), the step is Σ c_j z_j; otherwise a particular
/// solution, the remaining unknowns at zero.
SemidefiniteStep solve_semidefinite(Eigen::MatrixXd a, const Eigen::VectorXd& rhs, double tol);

}  // namespace ksn::analysis::nonlinear
