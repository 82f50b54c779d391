// Creation of plain result objects; the interpreter failing to create one is a panic.
#include "core/convert.hpp"

namespace ksn::py {

// Thin makers of Python objects for the result conversion, each handing its caller a reference to
// own. Containers start with empty places, which the setters fill one index at a time.
PyObject* new_float(double v) { return checked(PyFloat_FromDouble(v)); }
PyObject* new_int(long long v) { return checked(PyLong_FromLongLong(v)); }
PyObject* new_uint(unsigned long long v) { return checked(PyLong_FromUnsignedLongLong(v)); }
PyObject* new_bool(bool v) { return checked(PyBool_FromLong(v ? 1 : 0)); }
PyObject* new_str(std::string_view v) {
  return checked(PyUnicode_FromStringAndSize(v.data(), static_cast<Py_ssize_t>(v.size())));
}
// None is a shared object, so the caller is given a counted reference of its own.
PyObject* new_none() { return Ref::borrow(Py_None).release(); }
PyObject* new_list(std::size_t n) { return checked(PyList_New(static_cast<Py_ssize_t>(n))); }
PyObject* new_tuple(std::size_t n) { return checked(PyTuple_New(static_cast<Py_ssize_t>(n))); }

void list_set(PyObject* list, std::size_t i, PyObject* item) {
  // The list takes over the reference to item, even when the call fails, so the caller must not
  // release it.
  if (PyList_SetItem(list, static_cast<Py_ssize_t>(i), item) != 0) throw_current();
}

void tuple_set(PyObject* tuple, std::size_t i, PyObject* item) {
  if (PyTuple_SetItem(tuple, static_cast<Py_ssize_t>(i), item) != 0) throw_current();
}

}  // namespace ksn::py
