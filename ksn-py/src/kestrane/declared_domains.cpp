// Every numeric domain the module's callables declare on their parameters, listed for the test
// module (through the module's state), so that the tests can hold each one against a written
// review of why it stays.
#include "kestrane/declared_domains.hpp"

#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "core/convert.hpp"
#include "core/declare.hpp"
#include "core/error.hpp"
#include "core/guard.hpp"
#include "core/module_hooks.hpp"
#include "kestrane/order.hpp"

namespace ksn::py {

namespace {

using Declared = std::vector<std::tuple<std::string, std::string, std::string>>;

void append(Declared& out, std::string_view callable, DomainLister lister) {
  if (lister == nullptr) return;
  DeclaredDomains found;
  lister(found);
  for (const auto& [param, domain] : found) {
    // "Any number" refuses nothing: such a parameter takes what the engine says it may hold.
    if (domain != domain::Any::text) out.emplace_back(callable, param, domain);
  }
}

/// (callable, parameter, domain text), the callable named as a refusal of the value names it:
/// the method's or function's own name, the class's for a constructor.
Declared declared_domains() {
  Declared out;
  for (const Entry& e : registration_order()) {
    if (e.kind == EntryKind::Class && e.cls != nullptr) {
      append(out, e.cls->name, e.cls->ctor_domains);
      for (const Member& m : e.cls->members) append(out, m.name, m.domains);
    } else if (e.kind == EntryKind::Function && e.function != nullptr) {
      append(out, e.function->name, e.function->domains);
    }
  }
  return out;
}

/// `declared_domains()` as a Python list, the failure left as the interpreter's error.
PyObject* declared_domains_list() noexcept {
  try {
    return to_python(declared_domains());
  } catch (...) {
    raise_in_flight();
    return nullptr;
  }
}

}  // namespace

void install_declared_domains(PyObject* module) {
  void* state = PyModule_GetState(module);
  if (state == nullptr) throw_current();
  // The interpreter hands the state over zeroed and never reads it.
  new (state) ModuleHooks{&declared_domains_list};
}

}  // namespace ksn::py
