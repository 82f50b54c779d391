// The numeric stage of the sparse Cholesky factorisation on the library's symbolic analysis,
// shared by `SparseLlt` and the benchmarks that time it phase by phase.
#pragma once

#include <cholmod.h>

#include <cstddef>
#include <expected>
#include <optional>

#include "cholmod_session.hpp"
#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/solver_error.hpp"

namespace ksn::solver::detail {

/// Factors `k` (viewed by `view`) numerically on its analysis `l`: a simplicial analysis by the
/// library, a supernodal one by the system's own kernel into the library's value storage. Gives
/// the permuted column of the first pivot refused (not confirmed), or the library's memory and
/// index-range failures; the finished diagonal is not checked here.
std::expected<std::optional<std::size_t>, SolverError> numeric_factor(cholmod_sparse& view, cholmod_factor& l,
                                                                      const CscMatrix& k, CholmodSession& session);

}  // namespace ksn::solver::detail
