// Normalising keyword texts before they are looked up: ASCII letters lowered (every other
// byte kept), and for the free-form traffic keywords also blanks, hyphens and underscores
// dropped, so that "Fasc-61 B" and "fasc61b" name the same thing.
#pragma once

#include <string>
#include <string_view>

namespace ksn::text {

/// A copy of `word` with A-Z lowered.
std::string ascii_lower(std::string_view word);

/// A copy of `word` with a-z raised.
std::string ascii_upper(std::string_view word);

/// `ascii_lower` of `word` without any ' ', '-' or '_'.
std::string squeeze_keyword(std::string_view word);

}  // namespace ksn::text
