// `_declared_domains()`: every numeric domain the module's callables declare on their
// parameters, so that the tests can hold each one against a written review of why it stays;
// `_number_parameters()`: every parameter that holds a number, so that the tests can hold the
// public API's sweep of non-finite numbers against the parameters that take one.
#include "kestrane/declared_domains.hpp"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/declare.hpp"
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

constexpr FunctionDef declared_domains_def = function<"_declared_domains()", declared_domains>("");
constexpr FunctionDef number_parameters_def = function<"_number_parameters()", number_parameters>("");

void add_private(PyObject* module, PyMethodDef& record) {
  Ref module_name = Ref::steal(PyObject_GetAttrString(module, "__name__"));
  if (!module_name) throw_current();
  Ref function = Ref::steal(PyCFunction_NewEx(&record, module, module_name.get()));
  if (!function) throw_current();
  if (PyObject_SetAttrString(module, record.ml_name, function.get()) != 0) throw_current();
}

}  // namespace

void add_declared_domains(PyObject* module) {
  static PyMethodDef declared{"_declared_domains", declared_domains_def.entry(), declared_domains_def.flags,
                              "The (callable, parameter, domain) triples of every numeric "
                              "parameter whose domain the module checks before the call's body runs."};
  static PyMethodDef numbers{"_number_parameters", number_parameters_def.entry(), number_parameters_def.flags,
                             "The (Class.method, parameter) pairs of every parameter holding a number, "
                             "a constructor named by its class."};
  add_private(module, declared);
  add_private(module, numbers);
}

}  // namespace ksn::py
