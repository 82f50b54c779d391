// The one place that includes the interpreter's headers: the stable (abi3) subset of
// CPython 3.11, so the module loads in any CPython 3.11 or later.
#pragma once

#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x030B0000
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>
