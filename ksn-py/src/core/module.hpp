// Filling a module object: each addition appends the name to `__all__` and sets the
// attribute; classes, module functions and constants are the three kinds of value.
#pragma once

#include <string_view>

#include "core/classdef.hpp"
#include "core/object.hpp"
#include "core/python.hpp"

namespace ksn::py {

/// Appends `name` to the module's `__all__` (created on first use) and sets the attribute.
void add_name(PyObject* module, std::string_view name, Ref value);
/// Adds the class's type object (created on first request) under its name.
void add_class(PyObject* module, const ClassDef& def);
/// Adds a builtin function owned by the module. `record` is the function's process-wide
/// method record, built on first use (the interpreter keeps its address).
void add_function(PyObject* module, const FunctionDef& def, PyMethodDef*& record);

/// Runs an execution step: refuses a non-module argument, turns every failure into the
/// interpreter's error and returns 0 or -1.
int run_exec_step(PyObject* module, void (*fill)(PyObject*)) noexcept;

}  // namespace ksn::py
