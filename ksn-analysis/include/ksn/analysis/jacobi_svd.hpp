// One-sided Jacobi (Hestenes) singular-value decomposition of a small dense matrix held by
// columns: the rank certificate of the form-finding Jacobian and of the reglage equality rows.
#pragma once

#include <cstddef>
#include <expected>
#include <vector>

namespace ksn::analysis {

/// Sweeps after which a decomposition that still rotates is reported unconverged.
inline constexpr std::size_t kJacobiMaxSweeps = 60;

/// The sweeps performed by a decomposition that did not converge.
struct JacobiSvdNotConverged {
  std::size_t sweeps = 0;
};

/// @brief Orthogonalises the columns of A by plane rotations until no pair needs one.
///
/// A pair is skipped when either column is within the rounding of the matrix (|a_k| <=
/// n eps |A|_F, a zero singular value) or sqrt(|a_i|² |a_j|²) 1e-13 >= |a_i · a_j|.
/// @param[in,out] a n columns (all of one length m), left as the columns sigma_j u_j
/// @param[out] v overwritten with n columns of length n, the right singular vectors
/// @return sigma_j = |a_j| in column order (unsorted), or the sweep count (60)
std::expected<std::vector<double>, JacobiSvdNotConverged> jacobi_svd(std::vector<std::vector<double>>& a,
                                                                     std::vector<std::vector<double>>& v);

}  // namespace ksn::analysis
