// The warning about OpenBLAS's generic kernel, given once per process.
#include "core/blas_warning.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace ksn::py {

namespace {

// The factorisation count the warning waits to see exceeded; none once it has been decided.
// Read and written only with the interpreter lock held.
std::optional<std::uint64_t> due_after = 0;
std::optional<solver::BlasKernelReport> faked;

}  // namespace

PyObject* after_call(PyObject* result) noexcept {
  if (!due_after || solver::factorisation_count() <= *due_after) return result;
  due_after.reset();
  std::optional<std::string> text;
  try {
    text = solver::generic_kernel_warning(faked ? *faked : solver::blas_kernel_report());
  } catch (...) {
    // Out of memory for a few bytes of text: the call's outcome matters more than the advice.
    return result;
  }
  if (!text) return result;
  if (result == nullptr) {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (PyErr_WarnEx(PyExc_RuntimeWarning, text->c_str(), 1) != 0) PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    return nullptr;
  }
  if (PyErr_WarnEx(PyExc_RuntimeWarning, text->c_str(), 1) != 0) {
    Py_DECREF(result);
    return nullptr;
  }
  return result;
}

void fake_blas_kernel_report(solver::BlasKernelReport report) {
  faked = std::move(report);
  due_after = solver::factorisation_count();
}

}  // namespace ksn::py
