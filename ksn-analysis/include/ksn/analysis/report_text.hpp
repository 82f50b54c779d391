// Column alignment of the presentation tables; the numbers themselves print through
// ksn::text::report_number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ksn::analysis {

/// `text` right-aligned in a field of `width` bytes (UTF-8 bytes, not characters); a text of
/// `width` bytes or more is never cut and is written after a single space instead.
std::string pad_to_width(std::string_view text, std::size_t width);

}  // namespace ksn::analysis
