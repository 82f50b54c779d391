// JSON reader: whitespace, positions, scalars (numbers, strings, literals), the found-value
// texts of invalid-type errors, and the skipping of unknown values.
#include "ksn/io/json_reader.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"
#include "json_scan.hpp"

namespace ksn::io {

/// A scanned number: its text and both readings of it.
struct JsonReader::Number {
  // A view into the reader's text, sign included, so error messages can repeat the number exactly
  // as written.
  std::string_view text;
  /// No fraction and no exponent.
  bool integer = false;
  // The sign as written: "-0" is negative with a magnitude of 0, which the unsigned reads accept.
  bool negative = false;
  /// `magnitude` holds the integer's absolute value exactly.
  bool fits_u64 = false;
  // Meaningful only while fits_u64 is set; beyond 64 bits from_chars leaves it at 0.
  std::uint64_t magnitude = 0;
  // The double reading, set for integers too; above 2^53 it may be rounded, so integer reads go by
  // the magnitude.
  double value = 0.0;
};

namespace {

using json_scan::is_digit;

// Returns -1 for a byte that is no hex digit, which hex4 turns into its error.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Picks the UTF-8 length by the size of the code point. U+20AC takes three bytes: 0xE0 | 2, 0x80 |
// 0x02 and 0x80 | 0x2C, so E2 82 AC. Surrogates are not checked here; escape() refuses or combines
// them first.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

/// Decimal exponent of the first significant digit of a number text that from_chars found
/// out of range: negative means the value underflows towards zero, otherwise it overflows.
long long leading_exponent(std::string_view text) {
  // The result counts from the first nonzero digit. For "0.001e5" there is one digit before the
  // point and the first nonzero digit has index 3, so 5 + 1 - 1 - 3 = 2, which matches 100 = 1e2.
  long long digits_before_point = 0;
  long long first_significant = -1;  // index among all mantissa digits
  long long index = 0;
  bool after_point = false;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      after_point = true;
      continue;
    }
    if (!after_point) ++digits_before_point;
    if (first_significant < 0 && text[i] != '0') first_significant = index;
    ++index;
  }
  long long exponent = 0;
  if (i < text.size()) {
    // The text has passed scan_number, so at least one digit follows the exponent letter and its
    // optional sign.
    ++i;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    for (; i < text.size(); ++i) {
      // Far beyond any double's range; stop growing so the sum below cannot overflow.
      if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // An all-zero mantissa is zero whatever its exponent, so it must land on the underflow side.
  if (first_significant < 0) return -1;
  return exponent + digits_before_point - 1 - first_significant;
}

/// A found string as invalid-type messages show it: quoted, with quotes, backslashes and
/// control characters escaped by a backslash.
std::string quoted_found(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out += hex[c >> 4];
          out += hex[c & 0xF];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

JsonError JsonReader::error_after(std::size_t consumed, std::string text) const {
  const std::size_t n = consumed < text_.size() ? consumed : text_.size();
  JsonError e{std::move(text), 1, n};
  for (std::size_t i = 0; i < n; ++i) {
    if (text_[i] == '\n') {
      ++e.line;
      e.column = n - (i + 1);
    }
  }
  return e;
}

// For errors found after consuming the offending byte: the column is that of the last byte before
// pos_.
JsonError JsonReader::error(std::string text) const { return error_after(pos_, std::move(text)); }

// For errors about a byte that is still unread: it counts as consumed, so the column points at it.
// At the end of the text this gives the same position as error().
JsonError JsonReader::peek_error(std::string text) const {
  return error_after(pos_ + 1, std::move(text));
}

// A '\0' can mean the end or a real zero byte in the text, so callers that must tell them apart
// ask at_end().
char JsonReader::skip_ws_run() {
  pos_ = json_scan::skip_layout(text_.data(), text_.size(), pos_);
  return at_end() ? '\0' : text_[pos_];
}

// Matches the rest of a literal whose first letter the caller has already consumed. Each byte is
// consumed before it is compared, so a mismatch is reported at the wrong byte itself.
JsonReader::Result<void> JsonReader::ident(std::string_view rest) {
  for (const char expected : rest) {
    if (at_end()) return std::unexpected(error("EOF while parsing a value"));
    if (text_[pos_++] != expected) return std::unexpected(error("expected ident"));
  }
  return {};
}

// Checks the number against the JSON grammar without computing its value, and returns true if it
// has neither fraction nor exponent. The caller must have seen a byte at pos_, because the first
// read has no bounds check. What follows the number is left to the next read: "12x" succeeds and
// stops at the x.
JsonReader::Result<bool> JsonReader::scan_number() {
  // On locals, as in `skip_ws`; `pos_` is set before each error, which it positions.
  const char* s = text_.data();
  const std::size_t n = text_.size();
  std::size_t i = pos_;
  if (s[i] == '-') ++i;
  if (i >= n) return fail_at(i, false, "EOF while parsing a value");
  const char first = s[i++];
  if (first == '0') {
    // A leading zero must stand alone, so "01" is refused at the 1, while "0" and "0.5" go on.
    if (i < n && is_digit(s[i])) return fail_at(i, true, "invalid number");
  } else if (is_digit(first)) {
    while (i < n && is_digit(s[i])) ++i;
  } else {
    return fail_at(i, false, "invalid number");
  }
  bool integer = true;
  if (i < n && s[i] == '.') {
    integer = false;
    ++i;
    if (i >= n) return fail_at(i, true, "EOF while parsing a value");
    if (!is_digit(s[i])) return fail_at(i, true, "invalid number");
    while (i < n && is_digit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    integer = false;
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n) return fail_at(i, false, "EOF while parsing a value");
    // The byte is consumed before the test, so this error is not a peeking one, unlike that for a
    // missing digit after the point.
    if (!is_digit(s[i++])) return fail_at(i, false, "invalid number");
    while (i < n && is_digit(s[i])) ++i;
  }
  pos_ = i;
  return integer;
}

// Writes the local position back to pos_ before building the error, since error() and peek_error()
// both read pos_.
std::unexpected<JsonError> JsonReader::fail_at(std::size_t at, bool peeking, const char* text) {
  pos_ = at;
  return std::unexpected(peeking ? peek_error(text) : error(text));
}

// On failure pos_ stays at the start of the number, so the caller can scan it again by the full
// grammar. At least one byte must remain at pos_.
std::optional<double> JsonReader::plain_number() {
  double value = 0.0;
  const char* const stop = json_scan::plain_number(text_.data() + pos_, text_.data() + text_.size(), value);
  if (!stop) return std::nullopt;
  pos_ = static_cast<std::size_t>(stop - text_.data());
  return value;
}

// Converts the text from start to pos_, which scan_number must just have accepted.
JsonReader::Result<double> JsonReader::number_value(std::size_t start) {
  const std::string_view text = text_.substr(start, pos_ - start);
  double value = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports overflow and underflow with the same code, so the decimal exponent decides.
  // "1e400" gives 400 and is an error; "-1e-400" gives -400 and becomes -0.0, keeping its sign.
  if (r.ec == std::errc::result_out_of_range) {
    if (leading_exponent(text) >= 0) return std::unexpected(error("number out of range"));
    value = text.front() == '-' ? -0.0 : 0.0;
  }
  return value;
}

// Gathers both readings, so the integer reads can test the exact range and still print a
// floating-point value in their errors. An integer too large even for a double fails here already.
JsonReader::Result<JsonReader::Number> JsonReader::number() {
  const std::size_t start = pos_;
  const auto integer = scan_number();
  if (!integer) return std::unexpected(integer.error());
  Number n;
  n.text = text_.substr(start, pos_ - start);
  n.negative = n.text.front() == '-';
  n.integer = *integer;
  if (n.integer) {
    // The unsigned from_chars takes no minus sign, so the sign is cut off and kept in negative.
    const auto digits = n.text.substr(n.negative ? 1 : 0);
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n.magnitude);
    n.fits_u64 = r.ec == std::errc{};
  }
  const auto value = number_value(start);
  if (!value) return std::unexpected(value.error());
  n.value = *value;
  return n;
}

JsonReader::Result<std::uint16_t> JsonReader::hex4() {
  // pos_ never exceeds the text size, so the subtraction cannot wrap. Too few bytes move pos_ to
  // the end, where the error is then placed.
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return std::unexpected(error("EOF while parsing a string"));
  }
  std::uint16_t v = 0;
  bool valid = true;
  for (int i = 0; i < 4; ++i) {
    const int h = hex_value(text_[pos_ + i]);
    if (h < 0) valid = false;
    v = static_cast<std::uint16_t>(v * 16 + (h < 0 ? 0 : h));
  }
  // All four bytes are consumed before a bad digit is reported, so the error stands at the last of
  // them whichever was wrong.
  pos_ += 4;
  if (!valid) return std::unexpected(error("invalid escape"));
  return v;
}

// Decodes one escape, with pos_ just after the backslash. Without keep the checks are the same,
// but nothing is written to scratch_.
JsonReader::Result<void> JsonReader::escape(bool keep) {
  if (at_end()) return std::unexpected(error("EOF while parsing a string"));
  char decoded;
  switch (text_[pos_++]) {
    case '"':
      decoded = '"';
      break;
    case '\\':
      decoded = '\\';
      break;
    case '/':
      decoded = '/';
      break;
    case 'b':
      decoded = '\b';
      break;
    case 'f':
      decoded = '\f';
      break;
    case 'n':
      decoded = '\n';
      break;
    case 'r':
      decoded = '\r';
      break;
    case 't':
      decoded = '\t';
      break;
    case 'u': {
      const auto high = hex4();
      if (!high) return std::unexpected(high.error());
      std::uint32_t cp = *high;
      // A low surrogate cannot come first; it is valid only as the second half of a pair.
      if (cp >= 0xDC00 && cp <= 0xDFFF)
        return std::unexpected(error("lone leading surrogate in hex escape"));
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        // A high surrogate must be followed at once by the "\u" escape of a low one.
        for (const char expected : {'\\', 'u'}) {
          if (at_end()) return std::unexpected(error("EOF while parsing a string"));
          if (text_[pos_++] != expected)
            return std::unexpected(error("unexpected end of hex escape"));
        }
        const auto low = hex4();
        if (!low) return std::unexpected(low.error());
        if (*low < 0xDC00 || *low > 0xDFFF)
          return std::unexpected(error("lone leading surrogate in hex escape"));
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00u);
      }
      if (keep) append_utf8(scratch_, cp);
      return {};
    }
    default:
      return std::unexpected(error("invalid escape"));
  }
  if (keep) scratch_ += decoded;
  return {};
}

// Reads a string with pos_ on its opening quote and returns a view, not a copy. Without escapes
// the view points into the text; otherwise it points into scratch_ and lasts only until the next
// kept string with an escape overwrites it. Without keep only success or failure counts, as
// scratch_ is not filled.
JsonReader::Result<std::string_view> JsonReader::string_body(bool keep) {
  ++pos_;  // the opening quote
  const std::size_t start = pos_;
  bool escaped = false;
  for (;;) {
    // A run of plain bytes up to a quote, a backslash or a control character, on locals
    // as in `skip_ws`.
    const char* s = text_.data();
    const std::size_t n = text_.size();
    std::size_t i = pos_;
    while (i < n) {
      // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
      // control characters.
      const auto c = static_cast<unsigned char>(s[i]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i;
    }
    if (escaped && keep) scratch_.append(s + pos_, i - pos_);
    pos_ = i;
    if (at_end()) return std::unexpected(error("EOF while parsing a string"));
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      const auto body = escaped ? std::string_view(scratch_) : text_.substr(start, pos_ - start);
      ++pos_;
      return body;
    }
    if (c == '\\') {
      // The first escape switches from viewing to copying. For ab\ncd, scratch_ takes "ab" here,
      // escape() adds the line break, and the next run appends "cd".
      if (!escaped && keep) scratch_.assign(text_.substr(start, pos_ - start));
      escaped = true;
      ++pos_;
      if (auto r = escape(keep); !r) return std::unexpected(r.error());
      continue;
    }
    // The control character is consumed first, so the error points at it.
    ++pos_;
    return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
  }
}

// Reads the value that is there in order to name it. A malformed value therefore yields its own
// syntax error instead of the type error. Scalars are consumed, so the message stands after them;
// for a list or an object pos_ stays before the bracket.
JsonError JsonReader::invalid_type(std::string_view expected) {
  std::string found;
  switch (peek()) {
    case 'n':
      ++pos_;
      if (auto r = ident("ull"); !r) return r.error();
      found = "null";
      break;
    case 't':
      ++pos_;
      if (auto r = ident("rue"); !r) return r.error();
      found = "boolean `true`";
      break;
    case 'f':
      ++pos_;
      if (auto r = ident("alse"); !r) return r.error();
      found = "boolean `false`";
      break;
    case '"': {
      const auto s = string_body(true);
      if (!s) return s.error();
      found = "string " + quoted_found(*s);
      break;
    }
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default: {
      if (peek() != '-' && !is_digit(peek())) return peek_error("expected value");
      const auto n = number();
      if (!n) return n.error();
      // An integer is shown as written, a floating-point number as formatted from its double
      // value.
      found = n->integer ? text::format("integer `{}`", n->text)
                         : text::format("floating point `{}`", text::json_number(n->value));
    }
  }
  return error(text::format("invalid type: {}, expected {}", found, expected));
}

JsonReader::Result<double> JsonReader::read_f64() {
  // The common case first: a plain number, read without the checks of other values.
  const char first = skip_ws();
  // If the quick read fails, pos_ is still at the number, and the full path below either reads it
  // or reports what is wrong.
  if (is_digit(first) || first == '-')
    if (const auto v = plain_number(); v) return *v;
  const auto c = peek_value_start();
  if (!c) return std::unexpected(c.error());
  if (*c != '-' && !is_digit(*c)) return std::unexpected(invalid_type("f64"));
  // The value alone: an integer text needs no exact reading here.
  const std::size_t start = pos_;
  if (auto r = scan_number(); !r) return std::unexpected(r.error());
  return number_value(start);
}

JsonReader::Result<std::int64_t> JsonReader::read_i64() {
  const auto c = peek_value_start();
  if (!c) return std::unexpected(c.error());
  if (*c != '-' && !is_digit(*c)) return std::unexpected(invalid_type("i64"));
  const auto n = number();
  if (!n) return std::unexpected(n.error());
  // The form decides, not the value: "1.0" and "1e3" are refused although they are whole.
  if (!n->integer)
    return std::unexpected(error(text::format("invalid type: floating point `{}`, expected i64",
                                              text::json_number(n->value))));
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The negative range reaches one further: 9223372036854775808 is accepted only with a minus
  // sign.
  if (n->fits_u64 && n->magnitude <= max + (n->negative ? 1 : 0)) {
    // Two's complement negation of the magnitude also covers the minimum, 2^63.
    return n->negative ? static_cast<std::int64_t>(0 - n->magnitude)
                       : static_cast<std::int64_t>(n->magnitude);
  }
  return std::unexpected(error(text::format("invalid value: integer `{}`, expected i64", n->text)));
}

JsonReader::Result<std::uint32_t> JsonReader::read_u32() {
  const auto c = peek_value_start();
  if (!c) return std::unexpected(c.error());
  if (*c != '-' && !is_digit(*c)) return std::unexpected(invalid_type("u32"));
  const auto n = number();
  if (!n) return std::unexpected(n.error());
  if (!n->integer)
    return std::unexpected(error(text::format("invalid type: floating point `{}`, expected u32",
                                              text::json_number(n->value))));
  // A magnitude of 0 passes with either sign, so "-0" reads as 0; other negative numbers are
  // refused.
  if (n->fits_u64 && (n->magnitude == 0 ||
                      (!n->negative && n->magnitude <= std::numeric_limits<std::uint32_t>::max())))
    return static_cast<std::uint32_t>(n->magnitude);
  return std::unexpected(error(text::format("invalid value: integer `{}`, expected u32", n->text)));
}

JsonReader::Result<std::uint64_t> JsonReader::read_u64() {
  const auto c = peek_value_start();
  if (!c) return std::unexpected(c.error());
  if (*c != '-' && !is_digit(*c)) return std::unexpected(invalid_type("u64"));
  const auto n = number();
  if (!n) return std::unexpected(n.error());
  // Beyond 64 bits the literal is a floating-point value, refused by its type.
  if (!n->integer || !n->fits_u64)
    return std::unexpected(error(text::format("invalid type: floating point `{}`, expected u64",
                                              text::json_number(n->value))));
  if (n->negative && n->magnitude != 0)
    return std::unexpected(error(text::format("invalid value: integer `{}`, expected u64", n->text)));
  return n->magnitude;
}

// Returns false, without an error, for a value that does not start with n, and leaves pos_ on it
// so the caller can read it by its real type.
JsonReader::Result<bool> JsonReader::read_null() {
  const auto c = peek_value_start();
  if (!c) return std::unexpected(c.error());
  if (*c != 'n') return false;
  ++pos_;
  if (auto r = ident("ull"); !r) return std::unexpected(r.error());
  return true;
}

JsonReader::Result<std::string> JsonReader::read_string() {
  const auto c = peek_value_start();
  if (!c) return std::unexpected(c.error());
  if (*c != '"') return std::unexpected(invalid_type("a string"));
  const auto s = string_body(true);
  if (!s) return std::unexpected(s.error());
  // Copied, because the view may lie in scratch_, which later strings overwrite.
  return std::string(*s);
}

JsonReader::Result<bool> JsonReader::read_bool() {
  const auto c = peek_value_start();
  if (!c) return std::unexpected(c.error());
  if (*c != 't' && *c != 'f') return std::unexpected(invalid_type("a boolean"));
  ++pos_;
  if (auto r = ident(*c == 't' ? "rue" : "alse"); !r) return std::unexpected(r.error());
  return *c == 't';
}

JsonReader::Result<void> JsonReader::colon() {
  const char c = skip_ws();
  if (at_end()) return std::unexpected(peek_error("EOF while parsing an object"));
  if (c != ':') return std::unexpected(peek_error("expected `:`"));
  ++pos_;
  return {};
}

// Checks and passes over one value of any type without storing it. Nesting is kept in a vector
// rather than in recursive calls, so deep input does not use up the call stack.
JsonReader::Result<void> JsonReader::skip_value() {
  // Open containers, innermost last: '[' or '{'.
  std::vector<char> open;
  for (;;) {
    // A value is due here.
    const auto c = peek_value_start();
    if (!c) return std::unexpected(c.error());
    // True only just inside a new container, where the closing bracket or a first element may
    // follow without a comma.
    bool opened = false;
    switch (*c) {
      case 'n':
      case 't':
      case 'f': {
        ++pos_;
        const auto r = ident(*c == 'n' ? "ull" : *c == 't' ? "rue" : "alse");
        if (!r) return std::unexpected(r.error());
        break;
      }
      case '"':
        if (auto r = string_body(false); !r) return std::unexpected(r.error());
        break;
      case '[':
      case '{':
        // Skipped containers are not in depth_, so the ones open here are added, plus the one
        // about to open.
        if (count_skipped_depth_ && depth_ + open.size() + 1 > kJsonDepthLimit)
          return std::unexpected(peek_error("recursion limit exceeded"));
        ++pos_;
        open.push_back(*c);
        opened = true;
        break;
      default:
        if (*c != '-' && !is_digit(*c)) return std::unexpected(peek_error("expected value"));
        if (auto r = scan_number(); !r) return std::unexpected(r.error());
    }
    // After a value, or just inside a new container: close containers until the next
    // value is due.
    for (;;) {
      // Nothing is open any more, so the skipped value is complete and pos_ is just past it.
      if (open.empty()) return {};
      const char top = open.back();
      const char closer = top == '[' ? ']' : '}';
      const char d = skip_ws();
      if (at_end())
        return std::unexpected(
            peek_error(top == '[' ? "EOF while parsing a list" : "EOF while parsing an object"));
      if (d == closer) {
        ++pos_;
        open.pop_back();
        // The closed container now counts as a finished value of its parent, so a comma or the
        // parent's bracket must come next.
        opened = false;
        continue;
      }
      if (!opened) {
        if (d != ',')
          return std::unexpected(
              peek_error(top == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
        ++pos_;
        const char e = skip_ws();
        if (at_end()) return std::unexpected(peek_error("EOF while parsing a value"));
        if (e == closer) return std::unexpected(peek_error("trailing comma"));
      }
      // In an object the key and its colon are consumed here, so the outer loop meets a plain
      // value, just as in a list. In {"a":[1]} the key is passed here and the inner list is opened
      // there.
      if (top == '{') {
        const char k = skip_ws();
        if (k != '"') return std::unexpected(peek_error("key must be a string"));
        if (auto r = string_body(false); !r) return std::unexpected(r.error());
        if (auto r = colon(); !r) return std::unexpected(r.error());
      }
      break;
    }
  }
}

// To be called after the outermost value: only whitespace may remain.
JsonReader::Result<void> JsonReader::finish() {
  skip_ws();
  if (!at_end()) return std::unexpected(peek_error("trailing characters"));
  return {};
}

}  // namespace ksn::io
