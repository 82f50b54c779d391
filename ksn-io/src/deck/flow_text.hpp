// The characters of flow content as libyaml's reader and scanner take them: line breaks
// (of one, two or three bytes), blanks, UTF-8 decoding and what the reader refuses, and the
// character classes of names, tags and quoted text.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ksn::io::deck {

inline bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
inline bool is_break(char c) { return c == '\n' || c == '\r'; }
inline bool is_opener(char c) { return c == '[' || c == '{'; }
inline bool is_closer(char c) { return c == ']' || c == '}'; }
inline bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
inline bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
/// libyaml's anchor and alias name characters.
inline bool is_name_char(char c) { return is_alnum(c) || c == '_' || c == '-'; }
inline bool is_byte_order_mark(std::string_view text, std::size_t i) {
  return text.substr(i).starts_with("\xEF\xBB\xBF");
}

/// A character decoded from UTF-8, with its length in bytes.
struct Decoded {
  char32_t code;
  std::size_t length;
};

std::size_t break_length(std::string_view text, std::size_t i);

bool blank_at(std::string_view text, std::size_t i);

bool line_start(std::string_view text, std::size_t i);

bool breaks_line(std::string_view text, std::size_t from, std::size_t to);

std::optional<Decoded> decode(std::string_view text, std::size_t i);

bool reader_refuses(std::string_view text, std::size_t i);

std::size_t text_char_length(std::string_view text, std::size_t i);

/// The anchor or alias name written from `at` (libyaml's name characters: letters, digits,
/// `_` and `-`); empty when none is.
std::string_view anchor_name_at(std::string_view text, std::size_t at);

}  // namespace ksn::io::deck
