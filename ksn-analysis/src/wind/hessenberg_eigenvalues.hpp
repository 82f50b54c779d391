// The eigenvalues of a real upper Hessenberg matrix by the Francis double-shift QR, eigenvalues
// alone: each sweep updates only the block not yet deflated, about half the work of a full Schur
// form, with no BLAS, so the roots do not depend on the thread or the kernel.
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

}  // namespace ksn::analysis::detail
