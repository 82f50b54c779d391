// The error of every assembly step: DOF numbering, element records, support springs,
// the sparse stiffness build and the load vectors.
#pragma once

#include <string>
#include <variant>

namespace ksn::assembly {

/// Why an assembly step failed (variants in this order).
struct AssemblyError {
  /// A record refers to something the model does not hold, e.g. "bar 3 node 7".
  struct BadReference { std::string text; };
  /// A feature the assembly cannot represent.
  struct Unsupported { std::string text; };
  /// The sparse library refused the triplets; `text` is its own description.
  struct SparseBuild { std::string text; };
  /// Every DOF is blocked: there is no system to assemble.
  struct NoFreeDofs {};

  using Variant = std::variant<BadReference, Unsupported, SparseBuild, NoFreeDofs>;
  Variant value;

  /// The text the user sees, e.g. "bad reference: bar 3 node 7".
  std::string message() const;
};

}  // namespace ksn::assembly
