// The one RuntimeWarning about OpenBLAS's generic kernel: given at the end of the first call in
// which the engine factorised, when OpenBLAS runs its generic kernel on a CPU whose vector units
// a faster kernel would use. Every other call costs one relaxed read of a counter.
#pragma once

#include "core/python.hpp"
#include "ksn/solver/blas_kernel.hpp"

namespace ksn::py {

/// After a call that returned `result` (null: failed, its exception set), gives the warning
/// when it is due. Returns `result`; when a warnings filter turns the warning into an error,
/// releases `result` and returns null with that error set. A failed call keeps its own error.
PyObject* after_call(PyObject* result) noexcept;

/// Test seam: the next warning is drawn from `report` instead of this process's own report,
/// and is due at the first factorisation from now on.
void fake_blas_kernel_report(solver::BlasKernelReport report);

}  // namespace ksn::py
