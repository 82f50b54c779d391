// Display texts of the assembly error.
#include "ksn/assembly/assembly_error.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::assembly {

// Picks the text by the alternative held in `value`, putting a fixed prefix before the detail that
// alternative carries.
std::string AssemblyError::message() const {
  // `std::visit` needs one return type from all handlers, hence the explicit `std::string` around
  // the bare literal.
  return std::visit(
      Overloaded{
          [](const BadReference& e) { return "bad reference: " + e.text; },
          [](const Unsupported& e) { return "unsupported: " + e.text; },
          [](const SparseBuild& e) { return "sparse build failed: " + e.text; },
          [](const NoFreeDofs&) { return std::string("no free DOFs after supports"); },
      },
      value);
}

}  // namespace ksn::assembly
