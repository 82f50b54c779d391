// Escaping of texts and characters as the canonical debug text of model records writes them;
// the Python reprs that quote names use it too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ksn::model {

/// Decodes the code point at byte `i` and advances `i`; a malformed sequence reads as
/// U+FFFD and consumes one byte.
char32_t decode_utf8(std::string_view s, std::size_t& i);

/// Appends the UTF-8 encoding of `cp`.
void append_utf8(std::string& out, char32_t cp);

/// Appends one character escaped for a text (quote '"') or a character value (quote '\''):
/// backslash, tab, CR, LF, NUL and the quote get backslash escapes, non-printable
/// characters and combining marks print as "\u{hex}", everything else unchanged.
void append_escaped_char(std::string& out, char32_t cp, char quote);

/// Appends a character value in single quotes, escaped as above: 'y', '\''.
void append_char_literal(std::string& out, char32_t cp);

}  // namespace ksn::model
