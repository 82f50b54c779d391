// The call guard: the only path from the interpreter into a body. Every failure of the
// body ends here as a Python exception; no C++ exception reaches the interpreter.
#pragma once

#include "core/python.hpp"

namespace ksn::py {

using Body3 = PyObject* (*)(PyObject*, PyObject*, PyObject*);
using Body1 = PyObject* (*)(PyObject*);
using BodyLen = Py_ssize_t (*)(PyObject*);

/// Runs `body` with interrupt polling armed on this thread (`ksn/util/interrupt.hpp`); returns
/// its result, or null with the exception set. After the first call that factorises, it gives
/// the warning about OpenBLAS's generic kernel when due (`core/blas_warning.hpp`).
PyObject* call_guard(Body3 body, PyObject* self, PyObject* args, PyObject* kwargs) noexcept;
PyObject* call_guard(Body1 body, PyObject* self) noexcept;
/// The length form: -1 with the exception set on failure.
Py_ssize_t call_guard(BodyLen body, PyObject* self) noexcept;

/// Turns the exception in flight (inside a catch block) into the interpreter's error:
/// carried Python exceptions are raised, an engine `Interrupt` leaves the signal handler's
/// exception (KeyboardInterrupt), `std::bad_alloc` becomes MemoryError (with the text of a
/// `memory::NoRoom`, or one saying an allocation failed), anything else `PanicException` with
/// its text.
void raise_in_flight() noexcept;

/// The engine's interrupt check: runs the pending signal handlers (on the main thread, with
/// the interpreter lock held); true when one raised.
bool python_signal_pending();

}  // namespace ksn::py
