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

/// Routes CHOLMOD's allocations to the C allocator while it lives and gives the previous
/// functions back after: the bare call and the system's calls may take turns in one process,
/// each with its own allocation.
class DefaultCholmodAllocator {
 public:
  DefaultCholmodAllocator()
      : malloc_(SuiteSparse_config.malloc_func),
        calloc_(SuiteSparse_config.calloc_func),
        realloc_(SuiteSparse_config.realloc_func),
        free_(SuiteSparse_config.free_func) {
    use_default_cholmod_allocator();
  }
  ~DefaultCholmodAllocator() {
    SuiteSparse_config.malloc_func = malloc_;
    SuiteSparse_config.calloc_func = calloc_;
    SuiteSparse_config.realloc_func = realloc_;
    SuiteSparse_config.free_func = free_;
  }
  DefaultCholmodAllocator(const DefaultCholmodAllocator&) = delete;
  DefaultCholmodAllocator& operator=(const DefaultCholmodAllocator&) = delete;

 private:
  void* (*malloc_)(size_t);
  void* (*calloc_)(size_t, size_t);
  void* (*realloc_)(void*, size_t);
  void (*free_)(void*);
};

}  // namespace ksn::bench
