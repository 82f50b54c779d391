// The stages of LAPACK's symmetric eigen decomposition that grow as n^3, each run as LAPACK runs
// it but one of its own blocks per call, with a poll for an interrupt between blocks: the same
// bits as the single calls, and a stop heard within one block. Callers hold the BLAS lock.
#pragma once

#include "secular_merge.hpp"

namespace ksn::solver::detail {

/// @brief The Householder reduction of the symmetric n x n `a` (lower triangle) to tridiagonal
/// form, as `dsytrd` with uplo 'L': panel by panel (`dlatrd`'s steps column by column, then
/// `dsyr2k` on the rest), the last columns unblocked. `d` gets the diagonal, `e` and `tau` the
/// n - 1 subdiagonal entries and reflector scales; the reflectors overwrite `a` below its
/// subdiagonal.
void tridiagonalize_lower(int n, double* a, int lda, double* d, double* e, double* tau);

/// @brief Every eigenvalue (into `d`, ascending) and orthonormal eigenvector (the columns of the
/// n x n `z`) of the tridiagonal with diagonal `d` and subdiagonal `e`, as `dstedc` with compz
/// 'I': split where the subdiagonal is negligible, each part of more than the smallest size by
/// divide and conquer (`dsteqr` on the leaves, `dlaed1`'s stages on each merge, whose
/// eigenvector products are taken in blocks of columns of at most `block_flops` operations).
/// @return false when a leaf or a merge does not converge
bool tridiagonal_eigenvectors(int n, double* d, double* e, double* z, int ldz, double block_flops = kMergeBlockFlops);

/// @brief `c` (n x cols) overwritten by Q c, Q the orthogonal factor that `tridiagonalize_lower`
/// left in `a` and `tau`, as `dormtr` ('L', 'L', 'N') with its queried workspace: one block of
/// reflectors (`dlarft`, `dlarfb`) at a time, the last block first.
void apply_tridiagonal_q(int n, const double* a, int lda, const double* tau, double* c, int ldc, int cols);

}  // namespace ksn::solver::detail
