// Dense symmetric routines of the modal, buckling and time-history analyses: the lower
// Cholesky factor, triangular solves, the matrix-vector product and the symmetric-definite
// generalised eigenproblem reduced to standard form. Every sum of one entry runs in
// ascending index order, so results are reproducible bit for bit; only the symmetric
// eigen decomposition of the reduced matrix is delegated (to LAPACK, on the calling thread).
#pragma once

#include <Eigen/Dense>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ksn::analysis {

/// A read-only column-major view of a dense matrix (an `Eigen::MatrixXd` or a block of one).
using DenseView = Eigen::Ref<const Eigen::MatrixXd>;

/// @brief The eigenpairs of A x = mu B x.
struct EigenPairs {
  /// Eigenvalues mu, ascending.
  std::vector<double> values;
  /// Column i is the eigenvector of value i, B-orthonormal; no sign convention.
  Eigen::MatrixXd vectors;
};

/// @brief Lower Cholesky factor L (L L^T = A), column by column, left-looking.
///
/// Reads the diagonal and strict lower triangle of A only. A reduced pivot d <= 0 ends the
/// factorisation (a NaN pivot does not, and spreads into the factor).
/// @param[in] a square n x n
/// @return L with a zero upper triangle, or none on a non-positive pivot; 0 x 0 for n = 0
std::optional<Eigen::MatrixXd> dense_cholesky(DenseView a);

/// @brief y with L y = b (the first n entries of b are read).
std::vector<double> forward_substitute(DenseView l, std::span<const double> b);
/// @brief x with L^T x = y, reading only the lower triangle of L.
std::vector<double> back_substitute(DenseView l, std::span<const double> y);
/// @brief x with L L^T x = b: `forward_substitute` then `back_substitute`.
std::vector<double> cholesky_solve(DenseView l, std::span<const double> b);

/// @brief Column m of the result is `forward_substitute(l, b.col(m))`, bit for bit; the
/// columns are solved several at a time.
Eigen::MatrixXd forward_substitute_columns(DenseView l, DenseView b);
/// @brief Column m of the result is `back_substitute(l, y.col(m))`, bit for bit.
Eigen::MatrixXd back_substitute_columns(DenseView l, DenseView y);

/// @brief y = A x over the first k = x.size() columns of A: each y_i starts at 0.0 and adds
/// A(i, j) x_j for ascending j. All zeros when x is empty.
/// @param[in] a m x c with c >= x.size()
std::vector<double> dense_matvec(DenseView a, std::span<const double> x);

/// @brief All eigenvalues (ascending) and orthonormal eigenvectors (columns) of the
/// symmetric C, whose lower triangle is read; none when an entry read is not finite or the
/// decomposition does not converge. The values are bit for bit those the values-only
/// decomposition of `generalized_eigenvalues` gives.
std::optional<std::pair<Eigen::VectorXd, Eigen::MatrixXd>> dense_symmetric_eigen(DenseView c);

/// @brief The reduced matrix C = L^-1 A L^-T of A x = mu B x, L the Cholesky factor of B:
/// W = L^-1 A column by column, then C(i, j) for i >= j is entry j of the forward solution
/// of row i of W; the upper triangle mirrors the lower.
Eigen::MatrixXd reduce_to_standard(DenseView l, DenseView a);

/// @brief Every eigenpair of A x = mu B x (A symmetric, B symmetric positive-definite).
/// @return the pairs (empty for n = 0, B not examined), or none when B does not factor or
/// the decomposition fails
std::optional<EigenPairs> generalized_eigenpairs(DenseView a, DenseView b);

/// @brief The eigenvalues of A x = mu B x alone, ascending; none as for the pairs.
std::optional<std::vector<double>> generalized_eigenvalues(DenseView a, DenseView b);

}  // namespace ksn::analysis
