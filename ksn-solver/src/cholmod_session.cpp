// CHOLMOD call contexts: AMD ordering with dense-row parameter 10 and aggressive absorption,
// the automatic simplicial/supernodal choice at 40 operations per entry, relaxed amalgamation
// (4, any), (16, 0.8), (48, 0.1), (larger, 0.05), an LL^T factor and no regularisation.
#include "cholmod_session.hpp"

#include <omp.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "ksn/solver/huge_pages.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::solver {

namespace {

// The library's allocations go through the system allocator, with huge-page advice for
// large blocks: the factor is written in full right after it is allocated.
void* library_malloc(std::size_t bytes) {
  void* block = std::malloc(bytes);
  advise_huge_pages(block, bytes);
  return block;
}

void* library_calloc(std::size_t count, std::size_t size) {
  void* block = std::calloc(count, size);
  if (size != 0 && count <= SIZE_MAX / size) advise_huge_pages(block, count * size);
  return block;
}

void* library_realloc(void* old, std::size_t bytes) {
  void* block = std::realloc(old, bytes);
  advise_huge_pages(block, bytes);
  return block;
}

/// Routes the library's allocations through the functions above, once per process, before
/// its first call.
void install_library_allocator() {
  static std::once_flag once;
  std::call_once(once, [] {
    SuiteSparse_config.malloc_func = library_malloc;
    SuiteSparse_config.calloc_func = library_calloc;
    SuiteSparse_config.realloc_func = library_realloc;
    SuiteSparse_config.free_func = std::free;
  });
}

}  // namespace

CholmodSession::CholmodSession() {
  install_library_allocator();
  keep_openmp_on_calling_thread();
  if (!cholmod_l_start(&common_)) throw std::logic_error("CHOLMOD could not start");
  common_.print = 0;
  common_.nmethods = 1;
  common_.method[0].ordering = CHOLMOD_AMD;
  common_.method[0].prune_dense = 10.0;
  common_.method[0].aggressive = 1;
  common_.postorder = 1;
  common_.supernodal = CHOLMOD_AUTO;
  common_.supernodal_switch = 40.0;
  common_.nrelax[0] = 4;
  common_.nrelax[1] = 16;
  common_.nrelax[2] = 48;
  common_.zrelax[0] = 0.8;
  common_.zrelax[1] = 0.1;
  common_.zrelax[2] = 0.05;
  common_.final_ll = 1;
  common_.dbound = 0.0;
  common_.quick_return_if_not_posdef = 0;
}

CholmodSession::~CholmodSession() { cholmod_l_finish(&common_); }

void keep_openmp_on_calling_thread() { omp_set_max_active_levels(0); }

std::uint64_t analysis_bytes(const CscMatrix& a) {
  const std::uint64_t words = memory::plus(memory::bytes(a.nnz(), 6), memory::bytes(a.n(), 20));
  return memory::bytes(words, sizeof(SuiteSparse_long));
}

cholmod_sparse symmetric_view(const CscMatrix& a) {
  cholmod_sparse s{};
  s.nrow = a.nrows();
  s.ncol = a.ncols();
  s.nzmax = a.nnz();
  // CHOLMOD reads through non-const pointers but does not write its input; size_t and its
  // signed 64-bit index type may alias each other.
  // A matrix without entries has no index or value storage, which CHOLMOD takes for a missing
  // array; it is given a placeholder that is never read.
  static std::size_t no_row = 0;
  static double no_value = 0.0;
  s.p = const_cast<std::size_t*>(a.col_ptrs().data());
  s.i = a.nnz() > 0 ? const_cast<std::size_t*>(a.row_indices().data()) : &no_row;
  s.nz = nullptr;
  s.x = a.nnz() > 0 ? const_cast<double*>(a.values().data()) : &no_value;
  s.z = nullptr;
  s.stype = 1;
  s.itype = CHOLMOD_LONG;
  s.xtype = CHOLMOD_REAL;
  s.dtype = CHOLMOD_DOUBLE;
  s.sorted = 1;
  s.packed = 1;
  return s;
}

cholmod_dense dense_view(double* x, std::size_t nrows, std::size_t ncols) {
  cholmod_dense d{};
  d.nrow = nrows;
  d.ncol = ncols;
  d.nzmax = nrows * ncols;
  d.d = nrows;
  d.x = x;
  d.xtype = CHOLMOD_REAL;
  d.dtype = CHOLMOD_DOUBLE;
  return d;
}

cholmod_factor* analyze(cholmod_sparse& view, const NodeGraph* nodes, CholmodSession& session) {
  cholmod_common* common = session.get();
  if (nodes == nullptr) return cholmod_l_analyze(&view, common);
  const auto perm = node_ordering(*nodes, view.ncol);
  if (!perm) {
    common->status = perm.error() == NodeOrderingFailure::OutOfMemory ? CHOLMOD_OUT_OF_MEMORY : CHOLMOD_TOO_LARGE;
    return nullptr;
  }
  std::vector<SuiteSparse_long> given(perm->begin(), perm->end());
  common->method[0].ordering = CHOLMOD_GIVEN;
  return cholmod_l_analyze_p(&view, given.data(), nullptr, 0, common);
}

void free_factor(cholmod_factor* factor) {
  if (factor == nullptr) return;
  CholmodSession session;
  cholmod_l_free_factor(&factor, session.get());
}

}  // namespace ksn::solver
