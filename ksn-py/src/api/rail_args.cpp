// Parsing of the rail keyword and train-number arguments.
#include "api/rail_args.hpp"

#include <string>

#include "core/error.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/keyword.hpp"

namespace ksn::py {

// The comparison uses the lowered copy, so "Careful" matches but " careful" does not.
analysis::Maintenance parse_maintenance(std::string_view text) {
  const std::string word = text::ascii_lower(text);
  if (word == "careful") return analysis::Maintenance::Careful;
  if (word == "standard") return analysis::Maintenance::Standard;
  raise_value_error(text::format("maintenance must be 'standard' or 'careful', got '{}'", word));
}

std::size_t hslm_a_index(std::uint8_t k) {
  // `k` is unsigned, so `k < 1` catches only 0. Unrefused, 0 would give −1 below and wrap to a
  // huge index.
  if (k < 1 || k > 10) raise_value_error(text::format("HSLM-A universal train index must be 1..=10 (got {})", k));
  return static_cast<std::size_t>(k - 1);
}

}  // namespace ksn::py
