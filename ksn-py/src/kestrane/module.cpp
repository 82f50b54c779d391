// The module `kestrane`: its definition, handed to the interpreter by the only exported
// symbol, and the execution step that adds the classes, functions and constants in order.
#include <array>
#include <new>
#include <string>

#include "core/error.hpp"
#include "core/memory_reserve.hpp"
#include "core/module.hpp"
#include "core/module_hooks.hpp"
#include "kestrane/declared_domains.hpp"
#include "kestrane/order.hpp"

namespace ksn::py {

namespace {

/// Method records of the module functions, one per place in the order, built on first
/// use and kept for the life of the process.
std::array<PyMethodDef*, 284> function_records{};

/// The classes' type objects belong to the process, so the module lives in the main
/// interpreter only.
void refuse_subinterpreter() {
  PyInterpreterState* state = PyInterpreterState_Get();
  if (PyInterpreterState_GetID(state) != 0) {
    if (PyErr_Occurred()) throw_current();
    raise(PyExc_ImportError, "kestrane cannot be imported in a subinterpreter: its classes are shared by the whole process");
  }
}

void fill(PyObject* module) {
  refuse_subinterpreter();
  auto order = registration_order();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Entry& e = order[i];
    switch (e.kind) {
      case EntryKind::Class:
        if (e.cls == nullptr) break;
        if (e.cls->name != e.name) panic("class " + std::string(e.cls->name) + " registered as " + std::string(e.name));
        add_class(module, *e.cls);
        break;
      case EntryKind::Function:
        if (e.function == nullptr) break;
        if (e.function->name != e.name) {
          panic("function " + std::string(e.function->name) + " registered as " + std::string(e.name));
        }
        add_function(module, *e.function, function_records[i]);
        break;
      case EntryKind::Constant:
        add_name(module, e.name, e.constant());
        break;
    }
  }
  install_declared_domains(module);
  hold_memory_reserve();
}

int module_exec(PyObject* module) { return run_exec_step(module, fill); }

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "kestrane", "The `kestrane` Python module.", sizeof(ModuleHooks), nullptr, module_slots,
    nullptr, nullptr, nullptr,
};

}  // namespace

}  // namespace ksn::py

PyMODINIT_FUNC PyInit_kestrane() { return PyModuleDef_Init(&ksn::py::module_def); }
