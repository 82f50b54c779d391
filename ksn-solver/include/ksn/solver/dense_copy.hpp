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

/// @brief A `rows` x `cols` matrix of zeros on `dense_storage`, zeroed a block of columns (a few
/// megabytes) at a time with a poll for an interrupt between blocks: the first touch of the pages
/// of an n x n block of hundreds of megabytes takes a second on a busy machine.
/// @throws std::bad_alloc when the storage cannot be had
Eigen::MatrixXd dense_zeros(Eigen::Index rows, Eigen::Index cols);

/// @brief A copy of `a` on `dense_storage`, taken a block of columns at a time with a poll for an
/// interrupt between blocks.
/// @throws std::bad_alloc when the storage cannot be had
Eigen::MatrixXd dense_copy(const Eigen::Ref<const Eigen::MatrixXd>& a);

/// @brief An uninitialised `rows` x `cols` matrix whose storage is backed by huge pages where
/// the kernel offers them (`advise_huge_pages`): a fresh n x n block of tens of megabytes
/// otherwise costs one page fault per 4 KiB, as long as the dense arithmetic on it here.
/// @throws std::bad_alloc when the storage cannot be had
Eigen::MatrixXd dense_storage(Eigen::Index rows, Eigen::Index cols);

}  // namespace ksn::solver
