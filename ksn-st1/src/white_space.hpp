// Unicode white space (the White_Space property) as the deck reader and the script emitter
// trim it.
#pragma once

#include <string_view>

namespace ksn::st1 {

/// True for the code points with the Unicode White_Space property.
bool is_unicode_space(char32_t c);

/// `s` without its trailing white space; a malformed byte is never taken for white space.
std::string_view trim_end(std::string_view s);

}  // namespace ksn::st1
