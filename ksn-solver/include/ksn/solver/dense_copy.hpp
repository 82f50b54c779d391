// The dense copy of a compressed-sparse-column matrix, for the dense eigen solvers and
// integrators that work on whole free-DOF matrices.
#pragma once

#include <Eigen/Dense>

#include "ksn/solver/csc_matrix.hpp"

namespace ksn::solver {

/// @brief `a` as a dense column-major `nrows` x `ncols` matrix; entries not stored are 0.
/// @throws std::bad_alloc when the n^2 storage cannot be had
Eigen::MatrixXd to_dense(const CscMatrix& a);

}  // namespace ksn::solver
