// Keyword folding shared by every engine parser: ASCII letters lowercased, every other
// byte (spaces, digits, UTF-8 sequences) kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace ksn::text {

/// @brief A copy of `word` with the ASCII letters A..Z lowercased; nothing is trimmed.
std::string ascii_lower(std::string_view word);

}  // namespace ksn::text
