// The dense Cholesky factorisation of one supernode's block, in BLAS and LAPACK calls of bounded
// work with a poll for an interrupt between them.
#pragma once

#include <cstddef>
#include <optional>

#include "blas.hpp"

namespace ksn::solver {

/// Factors the column-major block `a` (m rows, leading dimension m, nc <= m columns) in place:
/// the lower triangle of its leading square by its Cholesky factor, the rows below solved
/// against it; the part above the diagonal is not touched. A block whose work stays within
/// `call_flops` is one LAPACK factorisation and one triangular solve; a larger one goes by
/// panels of columns (each factored, the rows below solved, the columns to its right updated),
/// in calls within `call_flops` (a panel's own triangle and square at the least), so its bits
/// depend on its shape alone. Polls for an interrupt
/// between calls. Returns the first column refused (where the factorisation stopped); a NaN
/// pivot is not caught. Callers hold the BLAS lock.
std::optional<std::size_t> block_cholesky(double* a, std::size_t m, std::size_t nc,
                                          double call_flops = blas::kCallFlops);

}  // namespace ksn::solver
