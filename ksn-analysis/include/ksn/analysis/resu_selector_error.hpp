// The refusal of the presentation tables and of the report citation guard: an unknown node or
// bar, a case index past the end, a table family the selection cannot serve, or a clause
// quoted without held text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace ksn::analysis {

/// Why a presentation table (or a citation) was refused. `message()` is the text the user sees.
struct ResuSelectorError {
  struct UnknownNode {
    std::int64_t node = 0;
  };
  struct UnknownBar {
    std::int64_t bar = 0;
  };
  /// `index` is the requested case position, `count` the number of cases held.
  struct CaseOutOfRange {
    std::size_t index = 0;
    std::size_t count = 0;
  };
  /// `text` explains which selector was refused; it is quoted inside the message.
  struct UnknownSelector {
    std::string text;
  };
  /// `code` is the clause that was to be cited without a held text.
  struct UncitedClause {
    std::string code;
  };

  using Variant =
      std::variant<UnknownNode, UnknownBar, CaseOutOfRange, UnknownSelector, UncitedClause>;
  Variant value;

  /// e.g. "RESU: unknown node 99".
  std::string message() const;
};

}  // namespace ksn::analysis
