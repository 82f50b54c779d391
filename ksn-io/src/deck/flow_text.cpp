// The characters of flow content as libyaml takes them.
#include "flow_text.hpp"

#include <algorithm>

namespace ksn::io::deck {

// Classifies the bytes at an offset for the lexing and blanking of flow content. `break_length` is
// the base for `blank_at` and `breaks_line`, and `decode` the base for `reader_refuses` and
// `text_char_length`. Nothing here keeps state: offsets and lengths count bytes, not characters.
std::size_t break_length(std::string_view text, std::size_t i) {
  const std::string_view rest = text.substr(std::min(i, text.size()));
  // CR LF must be tried before the single-byte case below, which would give 1 and split the pair.
  if (rest.starts_with("\r\n") || rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  return !rest.empty() && is_break(rest[0]) ? 1 : 0;
}

bool blank_at(std::string_view text, std::size_t i) {
  return i < text.size() && (text[i] == ' ' || text[i] == '\t' || break_length(text, i) != 0);
}

// Also true between the CR and LF of one pair, as only what precedes `i` is examined.
bool line_start(std::string_view text, std::size_t i) {
  if (i == 0 || is_break(text[i - 1])) return true;
  const std::string_view before = text.substr(0, i);
  return before.ends_with("\xC2\x85") || before.ends_with("\xE2\x80\xA8") || before.ends_with("\xE2\x80\xA9");
}

bool breaks_line(std::string_view text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (break_length(text, i) != 0) return true;
  }
  return false;
}

// `i` must be below `text.size()`, since the lead byte is read unchecked.
std::optional<Decoded> decode(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return Decoded{lead, 1};
  const std::size_t length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || i + length > text.size()) return std::nullopt;
  // The mask keeps the lead's payload bits: E2 80 A8 gives 2, then 0x80, then 0x2028.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (c & 0x3F);
  }
  // Indexed by length, this rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return std::nullopt;
  return Decoded{code, length};
}

bool reader_refuses(std::string_view text, std::size_t i) {
  const std::optional<Decoded> d = decode(text, i);
  if (!d) return true;
  const char32_t c = d->code;
  return !(c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || c == 0x85 ||
           (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF));
}

// Line breaks give 0 although the reader accepts them, so a run of text ends there.
std::size_t text_char_length(std::string_view text, std::size_t i) {
  const std::optional<Decoded> d = decode(text, i);
  if (!d) return 0;
  const char32_t c = d->code;
  const bool taken = c == '\t' || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF && c != 0x2028 && c != 0x2029) ||
                     (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
  return taken ? d->length : 0;
}

// The result views into `text` and must not outlive its buffer.
std::string_view anchor_name_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return {};
  std::size_t end = at;
  while (end < text.size() && is_name_char(text[end])) ++end;
  return text.substr(at, end - at);
}

}  // namespace ksn::io::deck
