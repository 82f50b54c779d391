// The eigen decomposition of a dense symmetric matrix by LAPACK on the serial OpenBLAS:
// Householder tridiagonalisation, eigenvalues by root-free QR, eigenvectors by divide and
// conquer, all on the calling thread under the process-wide BLAS lock.
#pragma once

#include <Eigen/Dense>
#include <optional>

namespace ksn::solver {

/// @brief Eigenvalues (ascending) and orthonormal eigenvectors (columns) of a symmetric matrix.
struct SymmetricEigen {
  Eigen::VectorXd values;
  Eigen::MatrixXd vectors;
};

/// @brief All eigenvalues and eigenvectors of the symmetric `c`, whose lower triangle alone is
/// read. The values are bit for bit those of `symmetric_eigenvalues(c)`; each vector belongs
/// to its value within the decomposition's rounding.
/// @return none when an entry of the lower triangle is not finite or the decomposition fails
std::optional<SymmetricEigen> symmetric_eigen(Eigen::MatrixXd c);

/// @brief The eigenvalues of the symmetric `c` alone (lower triangle read), ascending.
/// @return none as for `symmetric_eigen`
std::optional<Eigen::VectorXd> symmetric_eigenvalues(Eigen::MatrixXd c);

}  // namespace ksn::solver
