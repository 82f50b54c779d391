// The eigenvalues of a real square matrix: Eigen's reduction to Hessenberg form, then the Francis
// double-shift QR for the eigenvalues alone, each sweep updating only the block not yet deflated
// (about half the work of a full Schur form), with no BLAS, so the roots do not depend on the
// thread or the kernel.
#pragma once

#include <Eigen/Core>
#include <complex>
#include <optional>
#include <vector>

namespace ksn::analysis::detail {

/// The eigenvalues of the upper Hessenberg `h` (its entries below the subdiagonal are read as
/// zero; `h` is overwritten), each real one once and each complex pair as two conjugates, in the
/// order deflation leaves them along the diagonal.
/// @return none where the QR does not converge within 30 sweeps an eigenvalue (times 10 at least)
std::optional<std::vector<std::complex<double>>> hessenberg_eigenvalues(Eigen::MatrixXd& h);

/// The eigenvalues of the square `a`, as `hessenberg_eigenvalues` gives them, after Eigen's
/// Householder reduction to Hessenberg form, both on `a` scaled exactly (by a power of two) to
/// a largest entry near 1, so that neither meets overflow or underflow before the eigenvalues do.
/// @return none where an entry is not finite or the QR does not converge
std::optional<std::vector<std::complex<double>>> dense_eigenvalues(Eigen::MatrixXd a);

}  // namespace ksn::analysis::detail
