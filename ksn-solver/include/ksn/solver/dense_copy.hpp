// The dense copy of a compressed-sparse-column matrix, for the dense eigen solvers and
// integrators that work on whole free-DOF matrices, and the storage of such matrices.
#pragma once

#include <Eigen/Dense>
#include <cstddef>

#include "ksn/solver/csc_matrix.hpp"

namespace ksn::solver {

/// @brief `a` as a dense column-major `nrows` x `ncols` matrix; entries not stored are 0.
/// @throws std::bad_alloc when the n^2 storage cannot be had
Eigen::MatrixXd to_dense(const CscMatrix& a);

/// @brief An uninitialised `rows` x `cols` matrix whose storage is backed by huge pages where
/// the kernel offers them (`advise_huge_pages`).
/// @throws std::bad_alloc when the storage cannot be had
Eigen::MatrixXd dense_storage(Eigen::Index rows, Eigen::Index cols);

/// @brief Asks the kernel to back the whole 2 MiB pages inside [p, p + bytes) by huge pages,
/// before they are first written. A fresh n x n block of tens of megabytes otherwise costs
/// one page fault per 4 KiB, which on a virtual machine takes as long as the dense arithmetic
/// on it; results do not depend on it. Does nothing below 4 MiB or where not supported.
void advise_huge_pages(void* p, std::size_t bytes);

}  // namespace ksn::solver
