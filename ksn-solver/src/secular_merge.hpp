// One merge of the divide and conquer of a symmetric tridiagonal, as LAPACK's dlaed1 runs it,
// with a poll for an interrupt per root of its secular equation and per block of columns of
// its eigenvector product.
#pragma once

namespace ksn::solver::detail {

/// Floating-point operations of one block of the merge's eigenvector product: tens of
/// milliseconds on any kernel.
inline constexpr double kMergeBlockFlops = 1e9;

/// @brief The eigensystem of an n-row part from those of its halves of `cut` and n - `cut` rows,
/// as `dlaed1`: `d`, `q`, `indxq` and the coupling `rho` in and out as dlaed1 takes them, `work`
/// of 4 n + n^2 entries and `iwork` of 4 n; the eigenvector product is taken in blocks of
/// columns of at most `block_flops` operations (at least 24 columns).
/// @return false when a root of the secular equation is not found
bool merge_halves(int n, double* d, double* q, int ldq, int* indxq, double* rho, int cut, double* work, int* iwork,
                  double block_flops);

}  // namespace ksn::solver::detail
