// AMD through SuiteSparse's AMD package on the matrix's own index arrays.
#include "amd_ordering.hpp"

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

#include <amd.h>

namespace ksn::solver {

static_assert(sizeof(SuiteSparse_long) == sizeof(std::size_t));

std::expected<std::vector<std::size_t>, OrderingFailure> amd_ordering(const CscMatrix& a) {
  const std::size_t n = a.n();
  // AMD works on A + A^T with about 1.2 nnz + 8 n signed indices.
  constexpr std::size_t limit = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()) / 16;
  if (n >= limit || a.nnz() >= limit) return std::unexpected(OrderingFailure::IndexOverflow);
  try {
    std::vector<std::size_t> perm(n);
    double control[AMD_CONTROL];
    double info[AMD_INFO];
    amd_l_defaults(control);
    control[AMD_DENSE] = 10.0;
    control[AMD_AGGRESSIVE] = 1.0;
    // size_t and the signed 64-bit index type may alias each other.
    const int status = amd_l_order(static_cast<SuiteSparse_long>(n),
                                   reinterpret_cast<const SuiteSparse_long*>(a.col_ptrs().data()),
                                   reinterpret_cast<const SuiteSparse_long*>(a.row_indices().data()),
                                   reinterpret_cast<SuiteSparse_long*>(perm.data()), control, info);
    switch (status) {
      case AMD_OK:
      case AMD_OK_BUT_JUMBLED:
        return perm;
      case AMD_OUT_OF_MEMORY:
        return std::unexpected(OrderingFailure::OutOfMemory);
      default:
        throw std::logic_error("AMD refused a well-formed square pattern");
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(OrderingFailure::OutOfMemory);
  }
}

}  // namespace ksn::solver
