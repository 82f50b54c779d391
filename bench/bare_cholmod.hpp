// The bare CHOLMOD reference of the benchmarks allocates as the library does by default.
#pragma once

#include <cholmod.h>

#include <cstdlib>

namespace ksn::bench {

/// Routes CHOLMOD's allocations to the C allocator, without the system's huge-page advice, as
/// a user calling the library gets them. Called after the system's first call context.
inline void use_default_cholmod_allocator() {
  SuiteSparse_config.malloc_func = std::malloc;
  SuiteSparse_config.calloc_func = std::calloc;
  SuiteSparse_config.realloc_func = std::realloc;
  SuiteSparse_config.free_func = std::free;
}

}  // namespace ksn::bench
