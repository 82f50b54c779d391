// A block of address space held back for the moment memory runs out, so that the refusal's
// text and its Python exception can still be made when the process has no room left at all.
#pragma once

namespace ksn::py {

/// Holds the reserve, when it is not held already and the process has room for it, and makes
/// the allocator's handler release it at the first allocation that fails: the allocation is then
/// tried once more, and, failing still, throws std::bad_alloc with the reserve's room left for
/// what its handlers allocate. Called at import and after each call that ran out of memory.
void hold_memory_reserve() noexcept;

}  // namespace ksn::py
