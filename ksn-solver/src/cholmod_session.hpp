// One CHOLMOD call context per factorisation or solve, with the system's control values and
// CHOLMOD's own OpenMP loops held on the calling thread.
#pragma once

#include <cholmod.h>

#include <cstdint>

#include "ksn/solver/blas_buffer.hpp"
#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/node_graph.hpp"
#include "ksn/util/polled_mutex.hpp"

namespace ksn::solver {

/// A started cholmod_common, finished (its workspace freed) on destruction.
class CholmodSession {
 public:
  CholmodSession();
  ~CholmodSession();
  CholmodSession(const CholmodSession&) = delete;
  CholmodSession& operator=(const CholmodSession&) = delete;

  cholmod_common* get() { return &common_; }

 private:
  cholmod_common common_;
};

/// Makes every OpenMP parallel region that CHOLMOD opens on this thread run on this thread
/// alone. Debian's CHOLMOD asks for a fixed team in its supernodal assembly loops, which
/// neither OMP_NUM_THREADS nor omp_set_num_threads can shrink; an active-level limit of zero
/// does.
void keep_openmp_on_calling_thread();

/// A CHOLMOD view of the symmetric matrix `a` (upper triangle read) that shares its arrays.
cholmod_sparse symmetric_view(const CscMatrix& a);

/// A CHOLMOD view of the column-major block `x` (`nrows` rows, `ncols` columns) that shares it.
cholmod_dense dense_view(double* x, std::size_t nrows, std::size_t ncols);

/// CHOLMOD's symbolic analysis of `view` in `session`: AMD on its entries, or, given the
/// node structure of the matrix, the node ordering (which CHOLMOD still postorders before it
/// chooses the layout). Null with the session's status set when it fails.
cholmod_factor* analyze(cholmod_sparse& view, const NodeGraph* nodes, CholmodSession& session);

/// What the symbolic analysis of `a` holds at once, about: the pattern of A + A^T, which the
/// ordering copies a few times over, and its tables of a few entries per equation.
std::uint64_t analysis_bytes(const CscMatrix& a);

/// Holds the process-wide BLAS lock. The serial OpenBLAS shares its work buffers between
/// calling threads, so two calls at once corrupt each other's results; every stretch of BLAS
/// or LAPACK calls runs under this lock. The first lock of the process maps the BLAS work buffer
/// (`reserve_blas_buffer`), so it may throw memory::NoRoom. Every BLAS and LAPACK call ends before
/// its caller polls for an interrupt, so the lock is given up while the poll runs the interrupt
/// check (whose handlers may call the engine again, on this thread or by letting another run);
/// waiting for it, a thread polls, so it may throw `Interrupt`.
PolledLock blas_lock();

/// Holds the BLAS lock when `factor` is supernodal (its numeric stage and solves run on BLAS
/// and LAPACK); simplicial factors use no BLAS.
PolledLock blas_lock_for(const cholmod_factor& factor);

/// Frees a CHOLMOD factor.
void free_factor(cholmod_factor* factor);

}  // namespace ksn::solver
