// The listings of the numeric domains the module's callables declare and of the parameters
// holding numbers, kept for the test module in the module's state (`ModuleHooks`), never under a
// name of the module.
#pragma once

#include "core/python.hpp"

namespace ksn::py {

/// Puts the listing in the module's state.
void install_declared_domains(PyObject* module);

}  // namespace ksn::py
