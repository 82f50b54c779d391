// The dense copy of a compressed-sparse-column matrix, for the dense eigen solvers and
// integrators that work on whole free-DOF matrices, and the storage of such matrices.
#pragma once

#include <Eigen/Dense>
#include <cstddef>

#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/huge_pages.hpp"

namespace ksn::solver {

/// @brief `a` as a dense column-major `nrows` x `ncols` matrix; entries not stored are 0.
/// @throws std::bad_alloc when the n^2 storage cannot be had
Eigen::MatrixXd to_dense(const CscMatrix& a);

/// @brief An uninitialised `rows` x `cols` matrix whose storage is backed by huge pages where
/// the kernel offers them (`advise_huge_pages`): a fresh n x n block of tens of megabytes
/// otherwise costs one page fault per 4 KiB, as long as the dense arithmetic on it here.
/// @throws std::bad_alloc when the storage cannot be had
Eigen::MatrixXd dense_storage(Eigen::Index rows, Eigen::Index cols);

}  // namespace ksn::solver
