// Static descriptions of classes, their members and module functions. They are built as
// constants (no code runs at load) and turned into Python objects by the module's
// execution step.
#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/python.hpp"

namespace ksn::py {

enum class MemberKind : unsigned char { Method, StaticMethod, Getter };

struct Member;
/// (parameter, domain text) pairs: one per numeric domain a callable's parameters declare.
using DeclaredDomains = std::vector<std::pair<std::string_view, std::string_view>>;
/// Appends a callable's declared domains; null for a callable without parameters.
using DomainLister = void (*)(DeclaredDomains&);
/// Runs a getter's body for a receiver; the shared getter entry calls it under the guard.
using GetterBody = PyObject* (*)(PyObject*);

/// One entry of a class's member table.
struct Member {
  MemberKind kind;
  /// Class named by the declaration ("Model" in "Model.add_node(x, y, z)").
  std::string_view owner;
  std::string_view name;
  /// The parameter list as written between the parentheses (receiver excluded).
  std::string_view params;
  /// Description following the text signature; for a getter the whole docstring (may be empty: no doc).
  std::string_view doc;
  /// METH_* flags of methods and static methods.
  int flags;
  /// The entry: `noargs` for METH_NOARGS, `withargs` for METH_VARARGS | METH_KEYWORDS.
  PyCFunction noargs;
  PyCFunctionWithKeywords withargs;
  GetterBody getter;
  DomainLister domains = nullptr;

  PyCFunction entry() const {
    return withargs != nullptr ? reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(withargs)) : noargs;
  }
};

/// Where the process-wide type object of a class is kept once created.
struct TypeCell {
  PyTypeObject* type = nullptr;
};

/// A class: names, docstring, members, slots and instance layout.
struct ClassDef {
  std::string_view name;
  /// Module part of the type's full name; empty for "builtins".
  std::string_view module;
  /// Description; a constructor's text signature is put in front of it.
  std::string_view doc;
  std::span<const Member> members;
  /// Constructor text signature ("Model(option=\"spatiale\")") and entry; null entry when the class has none.
  std::string_view ctor_signature;
  newfunc ctor;
  DomainLister ctor_domains;
  reprfunc repr;
  reprfunc str;
  lenfunc len;
  int basicsize;
  destructor dealloc;
  TypeCell* cell;
};

/// A module function.
struct FunctionDef {
  std::string_view name;
  std::string_view params;
  std::string_view doc;
  int flags;
  PyCFunction noargs;
  PyCFunctionWithKeywords withargs;
  DomainLister domains = nullptr;

  PyCFunction entry() const {
    return withargs != nullptr ? reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(withargs)) : noargs;
  }
};

/// The type object of `def`, created on first request. Throws the creation error
/// (RuntimeError "An error occurred while initializing class {}" with the cause).
PyTypeObject* class_type_object(const ClassDef& def);
/// As `class_type_object`, for code that needs the type to do its work: a failure is
/// reported through the unraisable hook and panics "failed to create type object for `{}`".
PyTypeObject* type_for(const ClassDef& def);

}  // namespace ksn::py
