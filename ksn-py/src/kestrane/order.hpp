// The fixed registration order of the module's names and what each name is bound to.
#pragma once

#include <span>
#include <string_view>

#include "core/classdef.hpp"
#include "core/object.hpp"

namespace ksn::py {

enum class EntryKind : unsigned char { Class, Function, Constant };

/// One name of the module. `cls` or `function` is null while the subsystem that
/// provides it is not part of the build; constants are always present.
struct Entry {
  EntryKind kind;
  std::string_view name;
  const ClassDef* cls;
  const FunctionDef* function;
  Ref (*constant)();
};

/// All 284 names, in the order of `__all__`.
std::span<const Entry> registration_order();

}  // namespace ksn::py
