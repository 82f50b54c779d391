// Failures inside a call: Python exceptions carried through C++ unwinding to the call
// guard, internal failures (panics) and the process-wide `PanicException` class.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/python.hpp"

namespace ksn::py {

/// A Python exception taken out of the interpreter's error state, carried as a C++
/// exception until the call guard raises it again. Copying needs the interpreter lock.
class PyErr {
 public:
  /// An exception of `type` whose single argument is `message`.
  PyErr(PyObject* type, std::string_view message);
  PyErr(const PyErr& other);
  PyErr& operator=(const PyErr&) = delete;
  ~PyErr();

  /// Appends `text` to the exception's notes (`add_note`).
  void add_note(const std::string& text);
  /// Sets the attribute `name` of the exception to `value` (a new reference, taken over).
  void set_attribute(const char* name, PyObject* value);
  /// Makes this exception the interpreter's current one; this object is left empty.
  void restore();
  /// True when the exception is an instance of `type`.
  bool matches(PyObject* type) const;

 private:
  friend PyErr fetch_error();
  PyErr(PyObject* type, PyObject* value, PyObject* tb) : type_(type), value_(value), tb_(tb) {}
  void normalize();
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* tb_ = nullptr;
};

/// An internal failure: a broken invariant, ending the call with `PanicException`.
class Panic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Takes the interpreter's current exception (a SystemError when none is set). A
/// `PanicException` raised by Python code run during the call is reported on stderr and
/// continued as an internal failure with its text (thrown as `Panic`).
PyErr fetch_error();
/// Throws the interpreter's current exception (see `fetch_error`).
[[noreturn]] void throw_current();
[[noreturn]] void raise(PyObject* type, std::string_view message);
[[noreturn]] void raise_value_error(std::string_view message);
[[noreturn]] void panic(std::string message);

/// Checks a result object the interpreter was asked to create: on null a MemoryError is
/// carried on, with a text saying the result's objects could not be created; any other error goes to the unraisable hook and the call panics with
/// "PyObject pointer is null".
PyObject* checked(PyObject* created);

/// The `PanicException` class, created on first use; null with an error set on failure.
PyObject* panic_exception_type();
/// Raises `PanicException(text)`; ends the process if the class cannot be created.
void raise_panic(const std::string& text) noexcept;

/// `__qualname__` of the type of `o`, or "<failed to extract type name>".
std::string type_qualname(PyObject* o);
/// TypeError "'{}' object is not an instance of '{}'" (or the `None` form) for `o`.
PyErr not_an_instance(PyObject* o, std::string_view expected);

}  // namespace ksn::py
