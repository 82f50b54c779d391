// Python literals of the generated script. Every deck text reaches the script through these
// forms, so no text can end a literal or a comment early and run as code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace ksn::st1 {

/// A real: shortest round-trip positional digits ("3", "-0", "0.0000001"); any non-finite
/// value is "float('nan')".
std::string float_literal(double x);

/// An integer: plain decimal digits, "-" for negatives.
std::string int_literal(std::int64_t value);

/// A list of reals: "[1, 2.5]".
std::string float_list_literal(std::span<const double> values);

/// (case index, coefficient) pairs as a list of tuples: "[(0, 1.35), (2, 1)]", "[]".
std::string py_pair_list_literal(std::span<const std::pair<std::size_t, double>> pairs);

/// One entry of a dict literal: the key text and the value already written as a literal.
struct DictEntry {
  std::string_view key;
  std::string value;
};

/// A dict with text keys: "{\"a\": 1, \"b\": 2}".
std::string dict_literal(std::span<const DictEntry> entries);

/// A Python string literal in double quotes: backslash, the quote, control and line-break
/// characters (C0, DEL, U+0085, U+2028, U+2029) escaped; everything else as it is.
std::string string_literal(std::string_view text);

/// `text` escaped for the inside of a triple-double-quoted docstring: the same escapes as
/// `string_literal`, so the docstring's value is exactly `text`.
std::string docstring_text(std::string_view text);

/// A triple-double-quoted Python literal whose value is exactly `text`, line feeds and tabs
/// kept as they are: backslashes doubled, the third of three quotes in a row and a final quote
/// escaped, other control characters (C0, DEL, C1) written as "\x" escapes. Text without
/// any of these appears unchanged between the quotes.
std::string triple_quoted_literal(std::string_view text);

/// `text` made inert inside a "#" comment: every character Python or an editor could take
/// for a line break (CR, LF, VT, FF, U+001C-U+001E, U+0085, U+2028, U+2029) and NUL become
/// spaces.
std::string comment_text(std::string_view text);

/// An id as part of a script name: its digits, a negative id spelled "m" and its digits.
std::string id_name(std::int64_t id);

}  // namespace ksn::st1
