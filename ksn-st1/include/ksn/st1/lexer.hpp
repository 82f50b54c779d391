// The ST1 lexer: the whole deck text cut into tokens in one pass.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "ksn/st1/error.hpp"
#include "ksn/st1/limits.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// Tokens of `text` with their byte spans; the first error ends lexing. `text` is under 4 GiB
/// (the driver bounds decks far below), as for `lex_stream`.
std::expected<LexedTokens, LexError> lex(std::string_view text);

/// The token stream of `text` (see `TokenStream`); the first error ends lexing. The tokens
/// view texts the stream owns, never `text`.
std::expected<TokenStream, LexError> lex_stream(std::string_view text);

/// The 1-based line of byte `pos` of `text`.
std::size_t line_of(std::string_view text, std::size_t pos);

/// Characters (Unicode scalar values) of a piece of UTF-8 text.
std::size_t char_count(std::string_view text);

/// A line that breaks a length limit: its 1-based number and its characters.
struct LongLine {
  std::size_t line = 0;
  std::size_t chars = 0;
};

/// The first line of `text` longer than `limit` characters, lines cut at every line feed (a
/// final empty piece counts) and carriage returns at their ends not counted.
std::optional<LongLine> first_long_line(std::string_view text, std::size_t limit);

}  // namespace ksn::st1
