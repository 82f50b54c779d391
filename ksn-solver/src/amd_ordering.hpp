// Approximate-minimum-degree ordering of a symmetric pattern (dense-row parameter 10,
// aggressive absorption).
#pragma once

#include <cstddef>
#include <expected>
#include <vector>

#include "ksn/solver/csc_matrix.hpp"

namespace ksn::solver {

/// Why the ordering could not be computed.
enum class OrderingFailure { IndexOverflow, OutOfMemory };

/// The fill-reducing order of the symmetric matrix `a`: element k is the original index of
/// the k-th pivot.
std::expected<std::vector<std::size_t>, OrderingFailure> amd_ordering(const CscMatrix& a);

}  // namespace ksn::solver
