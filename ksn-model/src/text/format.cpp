// Template walking of the message formatter: placeholder parsing, argument selection and the
// printing of each argument by its kind and spec.
#include "ksn/text/format.hpp"

#include <charconv>
#include <stdexcept>
#include <vector>

#include "ksn/text/number.hpp"

namespace ksn::text::detail {
namespace {

// Builds a message from a template with brace placeholders and a list of typed arguments. The walk
// copies plain text, turns doubled braces into single ones and resolves each placeholder to an
// argument, which is then printed in its plain form or by its spec. A mismatch between template
// and arguments found on the way throws std::logic_error quoting the template, so no partial text
// is returned.
[[noreturn]] void fail(std::string_view why, std::string_view fmt) {
  std::string msg = "message template ";
  msg += why;
  msg += ": \"";
  msg += fmt;
  msg += '"';
  throw std::logic_error(msg);
}

/// Reads a whole decimal number; returns false when `s` is empty or holds anything else.
bool parse_count(std::string_view s, int& value) {
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be consumed, so "3x" is refused, as is a value too large for int. A minus
  // sign does parse, which is why the callers also test for negative results.
  return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

double numeric_value(const FormatArg& a, std::string_view fmt) {
  switch (a.kind) {
    case FormatArg::Kind::Real: return a.d;
    case FormatArg::Kind::Signed: return static_cast<double>(a.i);
    case FormatArg::Kind::Unsigned: return static_cast<double>(a.u);
    default: fail("applies a precision to a non-numeric argument", fmt);
  }
}

void append_plain(std::string& out, const FormatArg& a) {
  // Enough for any 64-bit integer, which takes at most 20 characters with its sign.
  char buf[24];
  switch (a.kind) {
    case FormatArg::Kind::Signed: {
      const auto r = std::to_chars(buf, buf + sizeof buf, a.i);
      out.append(buf, r.ptr);
      break;
    }
    case FormatArg::Kind::Unsigned: {
      const auto r = std::to_chars(buf, buf + sizeof buf, a.u);
      out.append(buf, r.ptr);
      break;
    }
    case FormatArg::Kind::Real: append_real(out, a.d); break;
    case FormatArg::Kind::Bool: out += a.u != 0 ? "true" : "false"; break;
    case FormatArg::Kind::Char: out += static_cast<char>(a.u); break;
    case FormatArg::Kind::Text: out += a.s; break;
  }
}

void append_with_spec(std::string& out, const FormatArg& a, std::string_view spec,
                      std::string_view fmt) {
  if (spec.empty()) {
    append_plain(out, a);
  } else if (spec == "#018x") {
    // Signed values are printed by their two's complement bits, so -1 gives sixteen f digits.
    if (a.kind == FormatArg::Kind::Unsigned)
      append_hex64(out, a.u);
    else if (a.kind == FormatArg::Kind::Signed)
      append_hex64(out, static_cast<std::uint64_t>(a.i));
    else
      fail("applies a hexadecimal form to a non-integer argument", fmt);
  } else if (spec.front() == '.') {
    auto digits = spec.substr(1);
    // The last character selects the form: ".3e" is exponent form with 3 decimals, while ".3" and
    // ".3f" are both fixed.
    const char form = digits.empty() ? 'f' : digits.back();
    if (form == 'e' || form == 'f') digits.remove_suffix(1);
    int decimals = 0;
    if (!parse_count(digits, decimals) || decimals < 0) fail("has an unknown placeholder spec", fmt);
    if (form == 'e')
      append_exp_form(out, numeric_value(a, fmt), decimals);
    else
      append_fixed(out, numeric_value(a, fmt), decimals);
  } else {
    fail("has an unknown placeholder spec", fmt);
  }
}

}  // namespace

std::string format_args(std::string_view fmt, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(fmt.size() + 16 * args.size());
  // Records which arguments were printed, for the check after the walk.
  std::vector<bool> used(args.size(), false);
  // Advances only on placeholders without an index, so "{1} {}" prints argument 1 and then
  // argument 0.
  std::size_t next = 0;
  for (std::size_t i = 0; i < fmt.size();) {
    const char c = fmt[i];
    if (c == '}') {
      // Outside a placeholder a closing brace is legal only when doubled.
      if (i + 1 >= fmt.size() || fmt[i + 1] != '}') fail("has an unmatched '}'", fmt);
      out += '}';
      i += 2;
    } else if (c != '{') {
      out += c;
      ++i;
    } else if (i + 1 < fmt.size() && fmt[i + 1] == '{') {
      out += '{';
      i += 2;
    } else {
      const auto close = fmt.find('}', i + 1);
      if (close == std::string_view::npos) fail("has an unclosed '{'", fmt);
      const auto field = fmt.substr(i + 1, close - i - 1);
      const auto colon = field.find(':');
      // Without a colon the position is npos and substr takes the whole field as the index.
      const auto index_text = field.substr(0, colon);
      const auto spec = colon == std::string_view::npos ? std::string_view{} : field.substr(colon + 1);
      std::size_t index = next;
      if (index_text.empty()) {
        ++next;
      } else {
        int explicit_index = 0;
        if (!parse_count(index_text, explicit_index) || explicit_index < 0)
          fail("has a malformed placeholder", fmt);
        index = static_cast<std::size_t>(explicit_index);
      }
      // Must precede both uses of the index below, which are unchecked.
      if (index >= args.size()) fail("has more placeholders than arguments", fmt);
      used[index] = true;
      append_with_spec(out, args[index], spec, fmt);
      i = close + 1;
    }
  }
  // An argument may be printed several times, but one that is never printed is an error.
  for (bool u : used)
    if (!u) fail("leaves an argument unused", fmt);
  return out;
}

}  // namespace ksn::text::detail
