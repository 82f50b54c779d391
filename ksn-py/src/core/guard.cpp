// Call guard and the conversion of C++ failures into Python exceptions.
#include "core/guard.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "core/blas_warning.hpp"
#include "core/error.hpp"
#include "core/memory_reserve.hpp"
#include "ksn/util/interrupt.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::py {

namespace {

/// The text of an allocation that failed where nothing had sized it beforehand.
constexpr const char* kOutOfMemory = "out of memory: an allocation failed before the call could finish";

[[noreturn]] void abort_at_boundary() noexcept {
  std::fputs("uncaught panic at ffi boundary\n", stderr);
  std::abort();
}

template <class R, class F>
R guarded(R failure, F&& run) noexcept {
  R out = failure;
  try {
    const InterruptScope polled;
    out = run();
  } catch (...) {
    raise_in_flight();
  }
  // A call that ran out of memory released the reserve: the next one has it again.
  hold_memory_reserve();
  return out;
}

}  // namespace

bool python_signal_pending() { return PyErr_CheckSignals() != 0; }

void raise_in_flight() noexcept {
  try {
    try {
      throw;
    } catch (PyErr& e) {
      e.restore();
    } catch (const Interrupt&) {
      // The signal handler that asked for the stop has set its exception (KeyboardInterrupt).
      if (PyErr_Occurred() == nullptr) PyErr_SetNone(PyExc_KeyboardInterrupt);
    } catch (const memory::NoRoom& e) {
      PyErr_SetString(PyExc_MemoryError, e.what());
    } catch (const std::bad_alloc&) {
      PyErr_SetString(PyExc_MemoryError, kOutOfMemory);
    } catch (const std::exception& e) {
      raise_panic(e.what());
    } catch (...) {
      raise_panic("internal failure without a message");
    }
  } catch (...) {
    abort_at_boundary();
  }
}

PyObject* call_guard(Body3 body, PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
  return after_call(guarded<PyObject*>(nullptr, [&] { return body(self, args, kwargs); }));
}

PyObject* call_guard(Body1 body, PyObject* self) noexcept {
  return after_call(guarded<PyObject*>(nullptr, [&] { return body(self); }));
}

Py_ssize_t call_guard(BodyLen body, PyObject* self) noexcept {
  return guarded<Py_ssize_t>(-1, [&] { return body(self); });
}

}  // namespace ksn::py
