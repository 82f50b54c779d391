// The BLAS work buffer, mapped once per process before the first call that needs it.
#pragma once

namespace ksn::solver {

/// Maps the BLAS work buffer now, once per process, or throws memory::NoRoom naming it when the
/// process has no room for it. The serial OpenBLAS maps one buffer at its first level-3 call and
/// keeps it for the process; when that mapping fails it retries for ever, so the buffer is
/// sized against the room first. Calls made one at a time (under the lock) all share it. An
/// analysis that will call LAPACK maps it before it sizes its own blocks against the room left.
void reserve_blas_buffer();

}  // namespace ksn::solver
