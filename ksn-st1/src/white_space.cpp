// Unicode white space of the deck reader and the script emitter.
#include "white_space.hpp"

#include "ksn/model/text_escape.hpp"

namespace ksn::st1 {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

std::string_view trim_end(std::string_view s) {
  // Walk back over whole characters: a continuation byte belongs to the character before it.
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80) --start;
    std::size_t probe = start;
    if (!is_unicode_space(model::decode_utf8(s, probe)) || probe != end) break;
    end = start;
  }
  return s.substr(0, end);
}

}  // namespace ksn::st1
