// `_declared_domains()`: every numeric domain the module's callables declare on their
// parameters, so that the tests can hold each one against a written review of why it stays.
#include "kestrane/declared_domains.hpp"

#include <string>
#include <tuple>
#include <vector>

#include "core/declare.hpp"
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

constexpr FunctionDef declared_domains_def = function<"_declared_domains()", declared_domains>("");

}  // namespace

void add_declared_domains(PyObject* module) {
  static PyMethodDef record{"_declared_domains", declared_domains_def.entry(), declared_domains_def.flags,
                            "The (callable, parameter, domain) triples of every numeric "
                            "parameter whose domain the module checks before the call's body runs."};
  Ref module_name = Ref::steal(PyObject_GetAttrString(module, "__name__"));
  if (!module_name) throw_current();
  Ref function = Ref::steal(PyCFunction_NewEx(&record, module, module_name.get()));
  if (!function) throw_current();
  if (PyObject_SetAttrString(module, "_declared_domains", function.get()) != 0) throw_current();
}

}  // namespace ksn::py
