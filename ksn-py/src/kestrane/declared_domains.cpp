// The numeric domains the module's callables declare on their parameters, and every parameter
// that holds a number, listed for the test module (through the module's state): the tests hold
// each domain against a written review of why it stays, and the public API's sweep of non-finite
// numbers against the parameters that take one.
#include "kestrane/declared_domains.hpp"

#include <new>
#include <string>
#include <tuple>
#include <utility>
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

/// Calls `f(callable, qualified, lister)` for every constructor, method and function: the
/// callable named as a refusal of a value names it (the method's or function's own name, the
/// class's for a constructor), and qualified by its class ("Results.node_disp").
template <class F>
void for_each_lister(F f) {
  for (const Entry& e : registration_order()) {
    if (e.kind == EntryKind::Class && e.cls != nullptr) {
      f(e.cls->name, std::string(e.cls->name), e.cls->ctor_domains);
      for (const Member& m : e.cls->members) f(m.name, std::string(e.cls->name) + "." + std::string(m.name), m.domains);
    } else if (e.kind == EntryKind::Function && e.function != nullptr) {
      f(e.function->name, std::string(e.function->name), e.function->domains);
    }
  }
}

DeclaredDomains listed(DomainLister lister) {
  DeclaredDomains found;
  if (lister != nullptr) lister(found);
  return found;
}

/// (callable, parameter, domain text) of every domain other than "any number", which refuses nothing.
Declared declared_domains() {
  Declared out;
  for_each_lister([&](std::string_view callable, const std::string&, DomainLister lister) {
    for (const auto& [param, domain] : listed(lister)) {
      if (domain != domain::Any::text) out.emplace_back(callable, param, domain);
    }
  });
  return out;
}

/// (qualified callable, parameter) of every parameter holding a number, its elements' included.
std::vector<std::pair<std::string, std::string>> number_parameters() {
  std::vector<std::pair<std::string, std::string>> out;
  for_each_lister([&](std::string_view, const std::string& qualified, DomainLister lister) {
    std::string_view last;
    for (const auto& entry : listed(lister)) {
      // A parameter declaring several domains (a tuple of a positive and a plain number) is listed once.
      if (entry.first == last) continue;
      last = entry.first;
      out.emplace_back(qualified, entry.first);
    }
  });
  return out;
}

/// `listing()` as a Python list, the failure left as the interpreter's error.
template <auto listing>
PyObject* as_list() noexcept {
  try {
    return to_python(listing());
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
  new (state) ModuleHooks{&as_list<declared_domains>, &as_list<number_parameters>};
}

}  // namespace ksn::py
