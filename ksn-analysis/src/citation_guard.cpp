// The citation guard: a clause is quoted only when its held text is supplied and not blank.
#include <cstddef>
#include <cstdint>

#include "ksn/analysis/report.hpp"

namespace ksn::analysis {

namespace {

bool is_unicode_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Decodes the UTF-8 sequence at `i` and advances past it; a malformed sequence yields a code
// point that is not white space, so it counts as held text.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  std::size_t len = 1;
  std::uint32_t cp = b0;
  if (b0 >= 0xC0 && b0 < 0xE0) {
    len = 2;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 < 0xF0) {
    len = 3;
    cp = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 < 0xF8) {
    len = 4;
    cp = b0 & 0x07u;
  } else if (b0 >= 0x80) {
    ++i;
    return 0xFFFD;
  }
  if (i + len > s.size()) {
    i = s.size();
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) {
      i += k;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  i += len;
  // An overlong form does not spell the character it decodes to.
  constexpr std::uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  return cp < kLeast[len] ? 0xFFFD : cp;
}

bool has_text(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!is_unicode_space(next_code_point(s, i))) return true;
  }
  return false;
}

}  // namespace

std::expected<std::string, ResuSelectorError> require_citation(
    std::string_view code, std::optional<std::string_view> held) {
  if (held && has_text(*held)) return std::string(*held);
  return std::unexpected(ResuSelectorError{ResuSelectorError::UncitedClause{std::string(code)}});
}

}  // namespace ksn::analysis
