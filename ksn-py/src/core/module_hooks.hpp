// The C-level hooks a module keeps in its state for the test module: reached through the module
// object under no Python name, so that the module's namespace holds its registered names alone.
#pragma once

#include "core/python.hpp"

namespace ksn::py {

struct ModuleHooks {
  /// A new list of the (callable, parameter, domain) triples of every numeric parameter whose
  /// domain the module checks before the call's body runs; nullptr with the error set on failure.
  PyObject* (*declared_domains)() noexcept = nullptr;
  /// A new list of the ("Class.method", parameter) pairs of every parameter holding a number, a
  /// constructor named by its class; nullptr with the error set on failure.
  PyObject* (*number_parameters)() noexcept = nullptr;
};

}  // namespace ksn::py
