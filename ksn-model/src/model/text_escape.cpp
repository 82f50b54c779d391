// Escaping of texts and characters in the canonical debug text of model records.

#include "ksn/model/text_escape.hpp"

#include <string>
#include <string_view>

namespace ksn::model {
namespace {

// Zero-width and formatting characters, controls, private-use and noncharacters print
// escaped: they would be invisible or ambiguous in a debug line.
bool is_printable(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) return false;
  // U+200C is missing from this test but sits in the combining-mark table below, so
  // append_escaped_char escapes it all the same.
  if (cp == 0xad || cp == 0x200b || (cp >= 0x200d && cp <= 0x200f)) return false;
  if (cp >= 0x2028 && cp <= 0x202e) return false;
  if (cp >= 0x2060 && cp <= 0x206f) return false;
  if (cp == 0xfeff || (cp >= 0xfff9 && cp <= 0xfffb)) return false;
  // Matches the last two code points of every plane, since the mask drops the plane bits: 0x1ffff
  // & 0xfffe gives 0xfffe.
  if ((cp & 0xfffe) == 0xfffe) return false;
  if (cp >= 0xe000 && cp <= 0xf8ff) return false;
  if (cp >= 0xf0000) return false;
  if (cp >= 0xd800 && cp <= 0xdfff) return false;
  return true;
}

// Combining marks that attach to the previous character; printed escaped so that a
// quote or separator never visually merges with them.
bool is_grapheme_extender(char32_t cp) {
  static constexpr char32_t ranges[][2] = {
      {0x0300, 0x036f}, {0x0483, 0x0489}, {0x0591, 0x05bd}, {0x0610, 0x061a},
      {0x064b, 0x065f}, {0x1ab0, 0x1aff}, {0x1dc0, 0x1dff}, {0x200c, 0x200c},
      {0x20d0, 0x20f0}, {0x302a, 0x302f}, {0x3099, 0x309a}, {0xfe00, 0xfe0f},
      {0xfe20, 0xfe2f}, {0xe0020, 0xe007f}, {0xe0100, 0xe01ef},
  };
  for (const auto& r : ranges) {
    if (cp >= r[0] && cp <= r[1]) return true;
  }
  return false;
}

// Writes lower-case hex without padding. The loop body runs once even for zero, which therefore
// prints as "0".
void append_hex(std::string& out, char32_t cp) {
  static constexpr char digits[] = "0123456789abcdef";
  // Eight nibbles hold any 32-bit value. They are produced lowest first, so the buffer is read
  // back in reverse.
  char buf[8];
  int n = 0;
  do {
    buf[n++] = digits[cp & 0xf];
    cp >>= 4;
  } while (cp != 0);
  while (n > 0) out += buf[--n];
}

}  // namespace

// Encodes without checking, so the caller must pass a valid code point; append_escaped_char gets
// here only after is_printable has ruled out surrogates and everything from 0xf0000 up. For
// example 0xe9 becomes the bytes 0xc3 0xa9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// Needs i < s.size() on entry and always moves i forward, so a loop over the text ends. Malformed
// input yields 0xfffd and consumes a single byte, so decoding resumes at the very next one.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xe0) == 0xc0) {
    len = 2, cp = b0 & 0x1f, min = 0x80;
  } else if ((b0 & 0xf0) == 0xe0) {
    len = 3, cp = b0 & 0x0f, min = 0x800;
  } else if ((b0 & 0xf8) == 0xf0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xfffd;
  }
  // Must come before the loop below, which reads up to s[i + len - 1].
  if (i + len > s.size()) {
    ++i;
    return 0xfffd;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xc0) != 0x80) {
      ++i;
      return 0xfffd;
    }
    cp = (cp << 6) | (b & 0x3f);
  }
  // Rejects overlong forms through min: 0xc0 0x80 decodes to 0, below 0x80, and so gives 0xfffd
  // instead of a hidden NUL.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
    ++i;
    return 0xfffd;
  }
  i += len;
  return cp;
}

void append_escaped_char(std::string& out, char32_t cp, char quote) {
  switch (cp) {
    case U'\\': out += "\\\\"; return;
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\0': out += "\\0"; return;
    default: break;
  }
  // Only the delimiter in use is escaped, so a double quote inside a single-quoted literal stays
  // as it is.
  if (cp == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
    return;
  }
  if (!is_printable(cp) || is_grapheme_extender(cp)) {
    out += "\\u{";
    append_hex(out, cp);
    out += '}';
    return;
  }
  append_utf8(out, cp);
}

void append_char_literal(std::string& out, char32_t cp) {
  out += '\'';
  append_escaped_char(out, cp, '\'');
  out += '\'';
}

}  // namespace ksn::model
