// The reader's two innermost scans, on bare pointers: the layout between tokens and a plain
// number read by from_chars. Shared by the reader's scalar reads and its number-list loop.
#pragma once

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace ksn::io::json_scan {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// The first byte at or after `i` that is not JSON whitespace (`n` at the end).
inline std::size_t skip_layout(const char* s, std::size_t n, std::size_t i) {
  constexpr std::uint64_t kSpaces = 0x2020202020202020;
  for (;;) {
    // Layout comes in line breaks and runs of spaces: a line break, then the spaces eight
    // bytes at a time, the run's end found within its last word at once.
    if (i < n && s[i] == '\n') ++i;
    while (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      const std::uint64_t differs = word ^ kSpaces;
      if (differs == 0) {
        i += 8;
        continue;
      }
      // The first byte in text order that is not a space: the lowest one when the words are
      // little-endian, the highest otherwise.
      if constexpr (std::endian::native == std::endian::little)
        i += static_cast<std::size_t>(std::countr_zero(differs)) / 8;
      else
        i += static_cast<std::size_t>(std::countl_zero(differs)) / 8;
      break;
    }
    if (i >= n) return n;
    const char c = s[i];
    // Every whitespace byte is at most a space: one comparison settles most bytes.
    if (c > ' ' || (c != ' ' && c != '\t' && c != '\n' && c != '\r')) return i;
    ++i;
  }
}

/// Reads the number at `begin` into `value` and returns its end, when from_chars reads it
/// exactly as JSON delimits it and within the double range; null otherwise (the caller then
/// scans it by the full grammar, which reports what is wrong).
inline const char* plain_number(const char* begin, const char* end, double& value) {
  const char* const digits = begin + (*begin == '-' ? 1 : 0);
  // A JSON number starts with a digit, and with a zero only before a non-digit.
  if (digits == end || !is_digit(*digits)) return nullptr;
  if (*digits == '0' && digits + 1 < end && is_digit(digits[1])) return nullptr;
  const auto [stop, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc{}) return nullptr;
  // Where JSON reads further, or would refuse a point without digits after it.
  if (stop != end && (*stop == '.' || *stop == 'e' || *stop == 'E')) return nullptr;
  const char* point = digits;
  while (point != stop && *point != '.') ++point;
  if (point != stop && (point + 1 == stop || !is_digit(point[1]))) return nullptr;
  return stop;
}

}  // namespace ksn::io::json_scan
