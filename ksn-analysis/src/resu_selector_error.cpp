// Display texts of the presentation-table and citation refusals.
#include "ksn/analysis/resu_selector_error.hpp"

#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

using text::format;

std::string ResuSelectorError::message() const {
  return std::visit(
      Overloaded{
          [](const UnknownNode& e) { return format("RESU: unknown node {}", e.node); },
          [](const UnknownBar& e) { return format("RESU: unknown bar {}", e.bar); },
          [](const CaseOutOfRange& e) {
            return format("RESU: load case {} out of range (have {} case(s))", e.index, e.count);
          },
          [](const UnknownSelector& e) {
            return format("RESU: unknown component/DOF selector '{}'", e.text);
          },
          [](const UncitedClause& e) {
            return format(
                "REPORT: refusing to cite '{}' — no held clause text was supplied (v1 presents "
                "held citations only; it does not mint clause numbers)",
                e.code);
          },
      },
      value);
}

}  // namespace ksn::analysis
