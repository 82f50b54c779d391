// Binding of a call's positional and keyword arguments to a callable's parameters.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/python.hpp"

namespace ksn::py {

/// Parameter names and the count of leading required ones of one callable.
struct ArgumentDescription {
  /// Owning class; empty for module functions.
  std::string_view owner;
  /// Python name of the callable ("__new__" for constructors).
  std::string_view name;
  std::span<const std::string_view> params;
  std::size_t required;

  /// "Model.add_node()" or "solve_yaml()", as the binding's messages show the callable.
  std::string display_name() const;
  /// The name a refusal of an argument's value starts with: the callable's own name, or
  /// the class's for a constructor ("add_node", "Concrete").
  std::string_view callable() const { return name == "__new__" ? owner : name; }
};

/// Fills `slots` (one per parameter, initially null) with the arguments lent by `args`
/// and `kwargs`; throws TypeError when they do not fit the description.
void bind_arguments(const ArgumentDescription& desc, PyObject* args, PyObject* kwargs, PyObject** slots);

struct OutsideDomain;
/// "{callable}: {parameter}{where} must be {domain}, got {value}", the refusal of an argument
/// (or an element of it) outside its parameter's domain.
std::string outside_domain_text(const ArgumentDescription& desc, std::string_view param, const OutsideDomain& e);
/// The same refusal, worded by a body whose check depends on another argument.
std::string outside_domain_text(std::string_view callable, std::string_view param, const OutsideDomain& e);

}  // namespace ksn::py
