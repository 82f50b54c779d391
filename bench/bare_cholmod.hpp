// The bare CHOLMOD reference of the benchmarks: the library's default control values (AMD as
// the one ordering, a supernodal factor) and its default allocation, on the calling thread.
#pragma once

#include <cholmod.h>

#include <cstdlib>
#include <stdexcept>

#include "cholmod_session.hpp"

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

/// A CHOLMOD call context as a user starts one: the library's defaults, except that AMD is the
/// only ordering tried (the ordering the comparisons name) and the factor is supernodal; its
/// OpenMP loops stay on the calling thread, as a single-thread call runs.
class DefaultCholmodSession {
 public:
  DefaultCholmodSession() {
    solver::keep_openmp_on_calling_thread();
    if (!cholmod_l_start(&common_)) throw std::runtime_error("CHOLMOD could not start");
    common_.nmethods = 1;
    common_.method[0].ordering = CHOLMOD_AMD;
    common_.supernodal = CHOLMOD_SUPERNODAL;
  }
  ~DefaultCholmodSession() { cholmod_l_finish(&common_); }
  DefaultCholmodSession(const DefaultCholmodSession&) = delete;
  DefaultCholmodSession& operator=(const DefaultCholmodSession&) = delete;

  cholmod_common* get() { return &common_; }

 private:
  cholmod_common common_;
};

}  // namespace ksn::bench
