// Capture, re-raise and conversion of failures; the `PanicException` class.
#include "core/error.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/object.hpp"

namespace ksn::py {

namespace {

// Created on first use and kept for the life of the process. Its creation can run
// Python code, so it is checked, built and published without a lock or magic static.
PyObject* panic_type = nullptr;

constexpr const char* panic_doc =
    "Raised when the kestrane module's own code fails internally (a broken invariant).\n\n"
    "Like SystemExit it derives from BaseException rather than Exception, so that it\n"
    "normally propagates through the whole stack and ends the interpreter.";

/// The `str` of an exception; none when it cannot be read.
std::optional<std::string> text_of(PyObject* value) {
  if (value == nullptr) return std::nullopt;
  Ref s = Ref::steal(PyObject_Str(value));
  if (!s) return std::nullopt;
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(s.get(), &n);
  if (p == nullptr) return std::nullopt;
  return std::string(p, static_cast<std::size_t>(n));
}

}  // namespace

PyErr::PyErr(PyObject* type, std::string_view message) {
  value_ = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  if (value_ == nullptr) {
    // The message itself could not be made: carry that failure instead.
    PyErr_Fetch(&type_, &value_, &tb_);
    return;
  }
  Py_INCREF(type);
  type_ = type;
}

PyErr::PyErr(const PyErr& other) : type_(other.type_), value_(other.value_), tb_(other.tb_) {
  Py_XINCREF(type_);
  Py_XINCREF(value_);
  Py_XINCREF(tb_);
}

PyErr::~PyErr() {
  Py_XDECREF(type_);
  Py_XDECREF(value_);
  Py_XDECREF(tb_);
}

void PyErr::normalize() { PyErr_NormalizeException(&type_, &value_, &tb_); }

void PyErr::add_note(const std::string& text) {
  normalize();
  if (value_ == nullptr) return;
  Ref note = Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  Ref method = Ref::steal(PyUnicode_FromString("add_note"));
  Ref r;
  if (note && method) r = Ref::steal(PyObject_CallMethodObjArgs(value_, method.get(), note.get(), nullptr));
  // An exception without notes is raised as it is.
  if (!r) PyErr_Clear();
}

void PyErr::set_attribute(const char* name, PyObject* value) {
  Ref held = Ref::steal(value);
  normalize();
  if (value_ == nullptr) return;
  if (PyObject_SetAttrString(value_, name, held.get()) != 0) throw_current();
}

void PyErr::restore() {
  PyErr_Restore(type_, value_, tb_);
  type_ = value_ = tb_ = nullptr;
}

bool PyErr::matches(PyObject* type) const {
  return type_ != nullptr && PyErr_GivenExceptionMatches(type_, type);
}

PyErr fetch_error() {
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  if (type == nullptr) return PyErr(PyExc_SystemError, "error return without exception set");
  PyErr err(type, value, tb);
  if (panic_type != nullptr && err.matches(panic_type)) {
    err.normalize();
    // An empty text is a text; only one that cannot be read is replaced.
    std::string text = text_of(err.value_).value_or("Unwrapped panic from Python code");
    if (PyErr_Occurred()) PyErr_Clear();
    PySys_WriteStderr("--- PanicException raised by Python code during a kestrane call ---\n");
    PySys_WriteStderr("--- it is continued as an internal failure; its traceback follows ---\n");
    err.restore();
    PyErr_PrintEx(0);
    throw Panic(text);
  }
  return err;
}

void throw_current() { throw fetch_error(); }

void raise(PyObject* type, std::string_view message) { throw PyErr(type, message); }

void raise_value_error(std::string_view message) { throw PyErr(PyExc_ValueError, message); }

void panic(std::string message) { throw Panic(message); }

PyObject* checked(PyObject* created) {
  if (created == nullptr) {
    // The interpreter ran out of memory for the object: an allocation failure, not a fault,
    // said in words (the interpreter's own MemoryError carries none).
    if (PyErr_ExceptionMatches(PyExc_MemoryError)) {
      PyErr_Clear();
      raise(PyExc_MemoryError, "out of memory: the interpreter could not create the result's objects");
    }
    PyErr_WriteUnraisable(nullptr);
    throw Panic("PyObject pointer is null");
  }
  return created;
}

PyObject* panic_exception_type() {
  if (panic_type != nullptr) return panic_type;
  PyObject* created =
      PyErr_NewExceptionWithDoc("kestrane_runtime.PanicException", panic_doc, PyExc_BaseException, nullptr);
  if (created == nullptr) return nullptr;
  if (panic_type == nullptr) {
    panic_type = created;
  } else {
    Py_DECREF(created);
  }
  return panic_type;
}

void raise_panic(const std::string& text) noexcept {
  PyObject* type = panic_exception_type();
  if (type == nullptr) {
    std::fputs("kestrane: the PanicException class could not be created\n", stderr);
    std::abort();
  }
  PyObject* message = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (message == nullptr) {
    // Not valid UTF-8: keep the exception, with the undecodable bytes replaced.
    PyErr_Clear();
    message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (message == nullptr) return;  // the MemoryError stays set
  }
  PyErr_SetObject(type, message);
  Py_DECREF(message);
}

std::string type_qualname(PyObject* o) {
  Ref name = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(o)), "__qualname__"));
  if (name && PyUnicode_Check(name.get())) {
    Py_ssize_t n = 0;
    if (const char* p = PyUnicode_AsUTF8AndSize(name.get(), &n)) return std::string(p, static_cast<std::size_t>(n));
  }
  PyErr_Clear();
  return "<failed to extract type name>";
}

PyErr not_an_instance(PyObject* o, std::string_view expected) {
  std::string text;
  if (o == Py_None) {
    text = "'None' is not an instance of '";
  } else {
    text = "'" + type_qualname(o) + "' object is not an instance of '";
  }
  text += expected;
  text += "'";
  return PyErr(PyExc_TypeError, text);
}

}  // namespace ksn::py
