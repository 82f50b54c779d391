// Python literal forms of the script emitter.
#include "ksn/st1/literal.hpp"

#include <cmath>
#include <string>

#include "ksn/model/text_escape.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::st1 {
namespace {

// Turns values into pieces of Python source. Text is decoded one code point at a time, with
// model::decode_utf8 moving the index forward, and each code point is written back raw, escaped or
// blanked, depending on whether it will stand in a quoted string, a triple-quoted string or a
// comment. The list and dictionary builders join elements made by the scalar functions, so number
// and string rules are each decided in one place.
bool needs_escape(char32_t c) {
  return c < 0x20 || c == 0x7f || c == 0x85 || c == 0x2028 || c == 0x2029;
}

/// "\x" and two hex digits, or "\u" and four digits above U+00FF.
void append_hex_escape(std::string& out, char32_t c) {
  static constexpr char hex[] = "0123456789abcdef";
  const bool wide = c > 0xff;
  out += wide ? "\\u" : "\\x";
  for (int shift = wide ? 12 : 4; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xf];
}

// The result holds no raw line break, so it fits a one-line literal. Line feed, carriage return
// and tab are tested before needs_escape, which would otherwise claim them and give them the hex
// form.
void append_escaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = model::decode_utf8(text, i);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (needs_escape(c)) {
      append_hex_escape(out, c);
    } else {
      model::append_utf8(out, c);
    }
  }
}

}  // namespace

std::string float_literal(double x) {
  // Infinities take this branch as well as NaN, since Python has no bare literal for either.
  if (!std::isfinite(x)) return "float('nan')";
  return text::real(x);
}

std::string int_literal(std::int64_t value) { return text::format("{}", value); }

std::string dict_literal(std::span<const DictEntry> entries) {
  std::string out = "{";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ", ";
    out += string_literal(entries[i].key);
    out += ": ";
    // The value is inserted verbatim and must already be Python source; only the key is quoted and
    // escaped here.
    out += entries[i].value;
  }
  return out + "}";
}

std::string float_list_literal(std::span<const double> values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += float_literal(values[i]);
  }
  return out + "]";
}

std::string string_literal(std::string_view text) {
  std::string out = "\"";
  append_escaped(out, text);
  return out + "\"";
}

// Same escapes as string_literal but without the quotes, which the caller has to supply.
std::string docstring_text(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

std::string triple_quoted_literal(std::string_view text) {
  std::string out = "\"\"\"";
  out.reserve(text.size() + 6);
  int quotes_in_row = 0;
  // A deck's printed output runs to tens of megabytes: an interrupt is looked for every 64 KiB.
  std::size_t next_poll = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i >= next_poll) {
      poll_interrupt();
      next_poll = i + (std::size_t{1} << 16);
    }
    const char32_t c = model::decode_utf8(text, i);
    if (c == '"') {
      // A third quote in a row, or a quote just before the closing ones, would end the literal.
      if (++quotes_in_row == 3 || i == text.size()) {
        out += "\\\"";
        quotes_in_row = 0;
      } else {
        out += '"';
      }
      continue;
    }
    quotes_in_row = 0;
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      // Python reads a raw carriage return in source as a line feed, so only the escape preserves
      // it.
      out += "\\r";
    } else if (c != '\n' && c != '\t' && (c < 0x20 || (c >= 0x7f && c <= 0x9f))) {
      append_hex_escape(out, c);
    } else {
      model::append_utf8(out, c);
    }
  }
  return out + "\"\"\"";
}

std::string comment_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = model::decode_utf8(text, i);
    // A line break would end the comment and leave the rest of the text to be run as code. Each
    // such character becomes one space, so CR LF gives two.
    const bool breaks = c == '\r' || c == '\n' || c == 0x0b || c == 0x0c ||
                        (c >= 0x1c && c <= 0x1e) || c == 0x85 || c == 0x2028 || c == 0x2029 ||
                        c == 0;
    if (breaks) out += ' ';
    else model::append_utf8(out, c);
  }
  return out;
}

// Negative ids get a prefix in place of the sign, which a Python name cannot hold: -5 gives "m5".
std::string id_name(std::int64_t id) {
  if (id >= 0) return int_literal(id);
  // The magnitude of the most negative id does not fit a signed integer.
  return text::format("m{}", std::uint64_t{0} - static_cast<std::uint64_t>(id));
}

std::string py_pair_list_literal(std::span<const std::pair<std::size_t, double>> pairs) {
  std::string out = "[";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += ", ";
    out += "(" + std::to_string(pairs[i].first) + ", " + float_literal(pairs[i].second) + ")";
  }
  return out + "]";
}

}  // namespace ksn::st1
