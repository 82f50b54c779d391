// The numeric supernodal Cholesky factorisation on a given supernodal layout (the one the
// sparse library's analysis chooses), written into that layout's value blocks.
#pragma once

#include <cstddef>
#include <optional>

#include "ksn/solver/csc_matrix.hpp"
#include "supernodal_sweep.hpp"

namespace ksn::solver::supernodal_llt {

/// Factors P A P^T = L L^T, `perm[k]` the original index of permuted column k, into `values`
/// (the blocks of the layout `s` at its value offsets; `s.values` is not read). A is square with
/// both triangles stored and only its lower part under `perm` is read. Returns the permuted column
/// of the first pivot found not positive (where the factorisation stopped), the exact first one
/// up to rounding. NaN and infinite pivots pass: the caller checks the finished diagonal. An
/// entry of A outside the layout throws std::logic_error. Runs under the process-wide BLAS lock,
/// polling for an interrupt between BLAS calls of bounded work (`blas::kCallFlops`).
std::optional<std::size_t> factor(const sweep::Supernodes& s, const std::size_t* perm, const CscMatrix& a,
                                  double* values);

}  // namespace ksn::solver::supernodal_llt
