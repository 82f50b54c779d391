// The module's private listings of the numeric domains its callables declare and of the parameters
// holding numbers (not in `__all__`).
#pragma once

#include "core/python.hpp"

namespace ksn::py {

/// Sets `_declared_domains` and `_number_parameters` on the module without naming them in `__all__`.
void add_declared_domains(PyObject* module);

}  // namespace ksn::py
