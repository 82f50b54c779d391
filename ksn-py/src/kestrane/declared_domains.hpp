// The module's private listing of the numeric domains its callables declare (not in `__all__`).
#pragma once

#include "core/python.hpp"

namespace ksn::py {

/// Sets `_declared_domains` on the module without naming it in `__all__`.
void add_declared_domains(PyObject* module);

}  // namespace ksn::py
