// Representation texts of optional labels.
#include "api/debug_text.hpp"

#include <cstddef>
#include <string_view>

// The model's canonical text escapes strings the same way; its routine is reused so that
// labels print alike in both.
#include "ksn/model/text_escape.hpp"

namespace ksn::py {

std::string optional_text_repr(const std::optional<std::string>& text) {
  if (!text) return "None";
  std::string out = "Some(\"";
  const std::string_view s = *text;
  for (std::size_t i = 0; i < s.size();) {
    model::append_escaped_char(out, model::decode_utf8(s, i), '"');
  }
  out += "\")";
  return out;
}

}  // namespace ksn::py
