// Display texts of the creep-chain and date-generator error.
#include <string>
#include <variant>

#include "ksn/model/hereditary.hpp"
#include "ksn/text/number.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::model {

// The visitor picks the lambda by the type held in kind. std::visit needs one common return type,
// so each lambda has to return std::string, and a new error alternative needs its own lambda here.
std::string HereditaryError::message() const {
  return std::visit(
      Overloaded{
          [](const DateSpanBackward& e) {
            return "date generator span goes backward: t_end " + text::real(e.end) + " < t_start " +
                   text::real(e.start) + " (days)";
          },
          [](const NonPositive& e) {
            // The what text names the refused quantity and opens the sentence, so callers pass a
            // noun phrase such as "aging seed increment d0".
            return e.what + " must be strictly positive, got " + text::real(e.value);
          },
          [](const BadGrid& e) {
            return e.name + " grid must be non-empty and strictly ascending";
          },
          [](const InfiniteGrid& e) { return e.name + " grid must hold finite values, got " + text::real(e.value); },
          [](const FitDegenerated&) {
            // Wrapped in std::string because a bare literal would give this lambda a different
            // return type from the others.
            return std::string(
                "Kelvin-chain fit degenerated: no non-negative Dirichlet series fits the "
                "compliance on the given retardation times");
          },
          [](const SpanTooLong& e) {
            // Worded to cover a NaN or infinite span as well as one that is merely too long.
            return "date generator span cannot be stepped: t_end " + text::real(e.end) + " - t_start " +
                   text::real(e.start) + " is not a finite span of at most " +
                   text::real(kMaxConstructionSpan) + " days";
          },
          [](const NonFiniteDate& e) {
            return "aging dates: " + e.name + " must be a finite date (days), got " + text::real(e.value);
          },
      },
      kind);
}

}  // namespace ksn::model
