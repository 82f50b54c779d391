// Scalar spellings and their descriptions in messages.
#include "scalar_forms.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"

namespace ksn::io::deck {
namespace {

// Turns the text of a YAML scalar into typed values and into the wording that messages use for it.
// A tag is first sorted into a class; the class, or for an untagged plain scalar the first form
// that fits, selects the parser. The parsers return nothing when the text is not of their form,
// which lets callers try the next one. The describing functions run the same parsers and print the
// result, and scalar_fault wraps that in a complete message. Nothing here keeps state between
// calls.
constexpr std::string_view kCorePrefix = "tag:yaml.org,2002:";

// For bases up to ten the bound is exclusive: base 8 gives '8', so '0' to '7' pass.
bool is_digit_of(char c, int base) {
  if (base == 16) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  return c >= '0' && c < static_cast<char>('0' + base);
}

// Expects a character that is_digit_of has accepted; for others the result is meaningless.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Digits come out lowest first and are put in front of the text. Zero needs its own case because
// the loop would leave the text empty.
std::string u128_text(unsigned __int128 v) {
  if (v == 0) return "0";
  std::string out;
  while (v != 0) {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return out;
}

/// Decimal exponent of the leading significant digit of a valid float text, used to tell
/// an overflow from an underflow.
long long leading_exponent(std::string_view s) {
  std::size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  long long exp10 = 0;
  const std::size_t e_pos = s.find_first_of("eE");
  if (e_pos != std::string_view::npos) {
    std::string_view e = s.substr(e_pos + 1);
    bool neg = false;
    if (!e.empty() && (e[0] == '+' || e[0] == '-')) {
      neg = e[0] == '-';
      e.remove_prefix(1);
    }
    for (char c : e) {
      // Stops adding digits once the exponent reaches 100000, so a long exponent cannot overflow
      // the integer; its size already settles the direction.
      if (exp10 < 100000) exp10 = exp10 * 10 + (c - '0');
    }
    if (neg) exp10 = -exp10;
  }
  const std::string_view mantissa = s.substr(i, e_pos == std::string_view::npos ? s.npos : e_pos - i);
  const std::size_t point = mantissa.find('.');
  const std::size_t int_len = point == std::string_view::npos ? mantissa.size() : point;
  for (std::size_t k = 0; k < mantissa.size(); ++k) {
    const char c = mantissa[k];
    if (c == '.' || c == '0') continue;
    // Counts as if the number were written 0.d times a power of ten: 123 gives 3, 0.5 gives 0 and
    // 0.001 gives -2. With its exponent, 1e400 gives 401 and 1e-400 gives -399.
    const long long pos = k < int_len ? static_cast<long long>(int_len - k)
                                      : -static_cast<long long>(k - int_len - 1);
    return pos + exp10;
  }
  // A mantissa of zeros has no leading digit; the lowest value keeps the caller from taking it for
  // an overflow.
  return std::numeric_limits<long long>::min();
}

// Checked before std::from_chars, which would also accept words such as inf and nan and would stop
// quietly at trailing text. Passes 1., .5 and +1e3; refuses a lone point, 1e and 1.5x.
bool valid_float_text(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

/// Printable in a message as itself: everything but control, format and separator code
/// points that would hide or break the text.
bool printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0xad) return false;
  if ((c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) ||
      (c >= 0x2060 && c <= 0x2064) || c == 0xfeff) {
    return false;
  }
  return !(c >= 0xfff9 && c <= 0xfffb);
}

/// Decodes one UTF-8 code point at `i` (the text is valid UTF-8: libyaml checked it).
char32_t decode(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int extra = b < 0x80 ? 0 : b < 0xe0 ? 1 : b < 0xf0 ? 2 : 3;
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1f) : extra == 2 ? (b & 0x0f) : (b & 0x07);
  ++i;
  for (; extra > 0 && i < s.size(); --extra, ++i) {
    c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3f);
  }
  return c;
}

}  // namespace

// Expects the tag as libyaml resolves it, with !!int already expanded to the long prefix. Tags
// that neither have that prefix nor start with '!' count as other standard ones.
TagClass classify_tag(std::string_view tag) {
  if (tag.empty()) return TagClass::None;
  if (tag.starts_with(kCorePrefix)) {
    const std::string_view name = tag.substr(kCorePrefix.size());
    if (name == "null") return TagClass::Null;
    if (name == "bool") return TagClass::Bool;
    if (name == "int") return TagClass::Int;
    if (name == "float") return TagClass::Float;
    return TagClass::OtherStandard;
  }
  return tag.front() == '!' ? TagClass::Local : TagClass::OtherStandard;
}

// Call only for a tag classified as local: substr(1) throws on an empty one. !unit gives unit, and
// the lone ! stays as it is.
std::string local_tag_name(std::string_view tag) {
  return tag == "!" ? std::string("!") : std::string(tag.substr(1));
}

// Empty text is not among the spellings; the callers for untagged plain scalars test for it
// themselves.
bool is_null_spelling(std::string_view t) {
  return t == "~" || t == "null" || t == "Null" || t == "NULL";
}

std::optional<bool> parse_bool(std::string_view t) {
  if (t == "true" || t == "True" || t == "TRUE") return true;
  if (t == "false" || t == "False" || t == "FALSE") return false;
  return std::nullopt;
}

std::optional<std::int64_t> IntSpelling::as_i64() const {
  if (!fits_128) return std::nullopt;
  constexpr auto max = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (magnitude > max) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  // The negative side reaches one further, to 2^63, so -9223372036854775808 fits. The sign is
  // applied in 128 bits because 2^63 itself does not fit the result type.
  if (magnitude > max + 1) return std::nullopt;
  return static_cast<std::int64_t>(-static_cast<__int128>(magnitude));
}

std::optional<std::uint64_t> IntSpelling::as_u64() const {
  // A negative sign gives nothing even for -0, which callers must handle themselves or pass on to
  // as_i64.
  if (!fits_128 || negative) return std::nullopt;
  if (magnitude > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return static_cast<std::uint64_t>(magnitude);
}

// Takes an optional sign, then 0x, 0o, 0b or decimal digits: +0x1f is 31. A sign or prefix without
// digits is no integer.
std::optional<IntSpelling> parse_int(std::string_view s) {
  IntSpelling out;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    out.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    return std::nullopt;  // leading zero
  }
  if (s.empty()) return std::nullopt;
  constexpr unsigned __int128 max = ~static_cast<unsigned __int128>(0);
  for (char c : s) {
    if (!is_digit_of(c, base)) return std::nullopt;
    const auto d = static_cast<unsigned>(digit_value(c));
    // Tests before multiplying, since the product would wrap. With a limit of 255, 25 followed by
    // 6 is caught because 25 exceeds 249 / 10 = 24, while 25 followed by 5 passes. The loop goes
    // on after an overflow so that a later bad character still makes the text no integer.
    if (out.fits_128 && out.magnitude > (max - d) / static_cast<unsigned>(base)) out.fits_128 = false;
    if (out.fits_128) out.magnitude = out.magnitude * static_cast<unsigned>(base) + d;
  }
  return out;
}

// True for 007 and -007, false for 0, 0x10 and 00.5, since only digits may follow the sign.
bool has_leading_zero(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return s.size() >= 2 && s[0] == '0' && all_digits(s);
}

std::optional<double> parse_number(std::string_view s) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (s == ".inf" || s == ".Inf" || s == ".INF" || s == "+.inf" || s == "+.Inf" || s == "+.INF") {
    return inf;
  }
  if (s == "-.inf" || s == "-.Inf" || s == "-.INF") return -inf;
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  if (!valid_float_text(s)) return std::nullopt;
  const bool negative = s[0] == '-';
  // std::from_chars does not accept a plus sign, so the sign is cut off here and applied to the
  // result.
  std::string_view body = (s[0] == '+' || s[0] == '-') ? s.substr(1) : s;
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Out of range is reported for both directions: 1e400 is refused, while 1e-400 becomes a zero
    // that keeps its sign.
    if (leading_exponent(s) > 0) return std::nullopt;  // overflow
    return negative ? -0.0 : 0.0;
  }
  if (ec != std::errc{} || ptr != body.data() + body.size()) return std::nullopt;
  return negative ? -value : value;
}

std::string describe_string(std::string_view s) {
  std::string out = "string \"";
  // The step is missing from the loop header because decode advances i.
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = decode(s, i);
    switch (c) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    if (!printable(c)) {
      static constexpr char kHex[] = "0123456789abcdef";
      std::string hex;
      for (char32_t v = c; v != 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), kHex[v & 0xf]);
      out += "\\u{" + hex + "}";
      continue;
    }
    // Re-encode the code point as UTF-8.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xe0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  out += '"';
  return out;
}

std::string describe_float(double value) {
  std::string t = text::real(value);
  // A finite value printed without a point gets ".0", so that it does not read as an integer;
  // infinities and NaN are left alone.
  if (std::isfinite(value) && t.find('.') == std::string::npos) t += ".0";
  return text::format("floating point `{}`", t);
}

namespace {

/// Description of an integer spelling, or nothing when it is beyond 128 bits.
std::optional<std::string> describe_int(const IntSpelling& v) {
  if (!v.fits_128) return std::nullopt;
  if (auto u = v.as_u64()) return text::format("integer `{}`", *u);
  if (auto i = v.as_i64()) return text::format("integer `{}`", *i);
  if (!v.negative) return text::format("integer `{}` as u128", u128_text(v.magnitude));
  constexpr unsigned __int128 i128_min_magnitude = static_cast<unsigned __int128>(1) << 127;
  // The lowest signed 128-bit number has magnitude 2^127; a negative number beyond it gets no
  // integer description even if its magnitude fits 128 bits.
  if (v.magnitude <= i128_min_magnitude) {
    return text::format("integer `-{}` as i128", u128_text(v.magnitude));
  }
  return std::nullopt;
}

/// Description of an untagged plain scalar by the first core-schema type it spells.
std::string describe_plain(std::string_view t) {
  if (t.empty() || is_null_spelling(t)) return "unit value";
  if (auto b = parse_bool(t)) return text::format("boolean `{}`", *b);
  if (auto i = parse_int(t)) {
    // Without a description the integer falls through and is described as a float.
    if (auto d = describe_int(*i)) return *d;
  }
  if (!has_leading_zero(t)) {
    if (auto x = parse_number(t)) return describe_float(*x);
  }
  return describe_string(t);
}

}  // namespace

ScalarDescription describe_scalar(const Event& e) {
  const std::string_view t = e.value;
  const auto invalid = [&](std::string_view expected) {
    return ScalarDescription{
        text::format("invalid value: {}, expected {}", describe_string(t), expected), true};
  };
  switch (classify_tag(e.tag)) {
    case TagClass::Null:
      return is_null_spelling(t) ? ScalarDescription{"unit value"} : invalid("null");
    case TagClass::Bool:
      if (auto b = parse_bool(t)) return {text::format("boolean `{}`", *b)};
      return invalid("a boolean");
    case TagClass::Int:
      if (auto i = parse_int(t)) {
        if (auto d = describe_int(*i)) return {*d};
      }
      return invalid("an integer");
    case TagClass::Float:
      if (auto x = parse_number(t)) return {describe_float(*x)};
      return invalid("a float");
    case TagClass::OtherStandard: return {describe_string(t)};
    // A local tag does not change the description; style and text decide as for an untagged
    // scalar.
    case TagClass::Local:
    case TagClass::None: break;
  }
  if (e.style != ScalarStyle::Plain) return {describe_string(t)};
  return {describe_plain(t)};
}

std::string scalar_fault(const Event& scalar, std::string_view expected) {
  ScalarDescription d = describe_scalar(scalar);
  // This text already names what its tag expects, so the caller's expectation is left out.
  if (d.invalid_value) return std::move(d.text);
  return text::format("invalid type: {}, expected {}", d.text, expected);
}

}  // namespace ksn::io::deck
