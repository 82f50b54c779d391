// Display texts of the optimiser's row labels and error.
#include "ksn/analysis/optim_records.hpp"

#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

using text::format;

// Turns optimiser failures into readable text: message() picks its wording by the error
// alternative held, and for an infeasible set it calls text() on each row origin. Indices are
// printed as stored, with no offset.
std::string RowOrigin::text() const {
  switch (kind) {
    case Kind::TargetEquality: return format("target {} (equality)", index);
    case Kind::TargetUpper: return format("target {} (upper range side)", index);
    case Kind::TargetLower: return format("target {} (lower range side)", index);
    case Kind::UnknownUpper: return format("unknown {} (upper bound)", index);
    case Kind::UnknownLower: return format("unknown {} (lower bound)", index);
    case Kind::CableTaut: return format("cable {} (in tension)", index);
  }
  // Reached only when kind matches no case above; the label is then empty.
  return {};
}

// std::visit needs a lambda for each alternative of value, all returning the same type, so a new
// alternative without one fails to compile.
std::string OptimError::message() const {
  return std::visit(
      Overloaded{
          [](const Infeasible& e) {
            std::string out = "infeasible constraint set; offending: ";
            for (std::size_t i = 0; i < e.origins.size(); ++i) {
              // An empty origins list leaves the text ending after "offending: ".
              if (i > 0) out += ", ";
              out += e.origins[i].text();
            }
            return out;
          },
          [](const PivotCap& e) { return format("{}: pivot cap hit after {} iterations", e.name, e.iterations); },
          [](const SingularKkt& e) { return format("singular KKT system in {}", e.name); },
          [](const KktViolated& e) {
            // A residual of 0.00125 prints as 1.250e-03, a tolerance of 1e-9 as 1.0e-09.
            return format(
                "KKT invariant violated at the candidate solution: {} residual {:.3e} > {:.1e} "
                "(solver bug — hard error by construction)",
                e.name, e.residual, e.tolerance);
          },
      },
      value);
}

}  // namespace ksn::analysis
