// Additions to a module object and the guarded execution step.
#include "core/module.hpp"

#include <string>

#include "core/error.hpp"
#include "core/guard.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::py {

namespace {

// Only an AttributeError counts as a missing `__all__`; an error of another type from the lookup
// is passed on. The new list is set on the module before it is returned, so the caller's append
// reaches the list the module holds.
Ref all_list(PyObject* module) {
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_current();
    PyErr_Clear();
    all = Ref::steal(checked(PyList_New(0)));
    if (PyObject_SetAttrString(module, "__all__", all.get()) != 0) throw_current();
    return all;
  }
  if (!PyList_Check(all.get())) throw not_an_instance(all.get(), "list");
  return all;
}

}  // namespace

void add_name(PyObject* module, std::string_view name, Ref value) {
  Ref text = Ref::steal(checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()))));
  Ref all = all_list(module);
  // The interpreter's error is cleared first because the Panic replaces it, and `raise_in_flight`
  // later sets the exception built from the Panic.
  if (PyList_Append(all.get(), text.get()) != 0) {
    PyErr_Clear();
    throw Panic("could not append __name__ to __all__: " + std::string(name));
  }
  if (PyObject_SetAttr(module, text.get(), value.get()) != 0) throw_current();
}

void add_class(PyObject* module, const ClassDef& def) {
  PyTypeObject* type = class_type_object(def);
  add_name(module, def.name, Ref::borrow(reinterpret_cast<PyObject*>(type)));
}

void add_function(PyObject* module, const FunctionDef& def, PyMethodDef*& record) {
  if (record == nullptr) {
    // Name and docstring live as long as the record, that is until the process ends.
    auto* name = new std::string(def.name);
    // CPython reads a leading `name(params)\n--\n\n` as the function's `__text_signature__` and
    // leaves it out of `__doc__`: name `f` with params `x, y` gives `f(x, y)\n--\n\n` before the
    // text.
    auto* doc = new std::string(std::string(def.name) + "(" + std::string(def.params) + ")\n--\n\n" +
                                std::string(def.doc));
    record = new PyMethodDef{name->c_str(), def.entry(), def.flags, doc->c_str()};
  }
  Ref module_name = Ref::steal(PyObject_GetAttrString(module, "__name__"));
  if (!module_name) throw_current();
  // The module is passed as the function's self, and its name becomes the function's `__module__`.
  Ref function = Ref::steal(PyCFunction_NewEx(record, module, module_name.get()));
  if (!function) throw_current();
  Ref fname = Ref::steal(PyObject_GetAttrString(function.get(), "__name__"));
  if (!fname) throw_current();
  if (!PyUnicode_Check(fname.get())) throw not_an_instance(fname.get(), "str");
  Py_ssize_t n = 0;
  // `p` points into the buffer of `fname`, which must therefore outlive the `add_name` call.
  const char* p = PyUnicode_AsUTF8AndSize(fname.get(), &n);
  if (p == nullptr) throw_current();
  add_name(module, std::string_view(p, static_cast<std::size_t>(n)), std::move(function));
}

int run_exec_step(PyObject* module, void (*fill)(PyObject*)) noexcept {
  try {
    if (!PyModule_Check(module)) throw not_an_instance(module, "PyModule");
    set_interrupt_check(python_signal_pending);
    fill(module);
    return 0;
  } catch (...) {
    // Must be called inside the catch block, since it rethrows the exception in flight to find its
    // type.
    raise_in_flight();
    return -1;
  }
}

}  // namespace ksn::py
