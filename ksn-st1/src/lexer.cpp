// The ST1 lexer: a line-length pass, then forward scans of the bytes into tokens.
#include "ksn/st1/lexer.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "ksn/model/text_escape.hpp"

namespace ksn::st1 {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// Value of a decimal literal that `from_chars` reports out of range: infinite when its
/// magnitude is above one, zero when below (only the extremes of the double range get here).
double out_of_range_value(std::string_view lit) {
  // Power of ten of the first non-zero digit of the mantissa.
  long long int_digits = 0, frac_digits = 0, power = 0;
  bool seen_point = false, found = false;
  std::size_t i = 0;
  for (; i < lit.size() && (is_digit(lit[i]) || lit[i] == '.'); ++i) {
    if (lit[i] == '.') {
      seen_point = true;
    } else if (!seen_point) {
      if (!found && lit[i] != '0') found = true, power = -int_digits;
      ++int_digits;
    } else {
      ++frac_digits;
      if (!found && lit[i] != '0') found = true, power = -frac_digits - int_digits + 1;
    }
  }
  power += int_digits - 1;
  long long exponent = 0;
  if (i < lit.size()) {
    ++i;
    const bool negative = i < lit.size() && lit[i] == '-';
    if (i < lit.size() && (lit[i] == '-' || lit[i] == '+')) ++i;
    for (; i < lit.size() && exponent < 1000000; ++i) exponent = exponent * 10 + (lit[i] - '0');
    if (negative) exponent = -exponent;
  }
  return power + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

/// One token found by a scan: its kind and byte span [start, end), and a number's value and
/// flag. An identifier's text is its span; a quoted string's lies between its quotes.
struct Scanned {
  TokenKind kind = TokenKind::Sep;
  std::size_t start = 0;
  std::size_t end = 0;
  double value = 0.0;
  bool integral = false;
};

bool has_text(TokenKind kind) { return kind == TokenKind::Ident || kind == TokenKind::QuotedString; }

/// Reads a number literal at `pos`; returns its token, or the malformed-number error.
std::expected<Scanned, LexError> scan_number(std::string_view text, std::size_t pos) {
  std::size_t i = pos;
  bool integral = true;
  while (i < text.size()) {
    const char c = text[i];
    if (is_digit(c)) {
      ++i;
    } else if (c == '.') {
      integral = false;
      ++i;
    } else if (c == 'D' || c == 'E' || c == 'd' || c == 'e') {
      const bool digit_next = i + 1 < text.size() && is_digit(text[i + 1]);
      const bool signed_digit = i + 2 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-') &&
                                is_digit(text[i + 2]);
      if (!digit_next && !signed_digit) break;
      integral = false;
      i += signed_digit ? 2 : 1;
    } else {
      break;
    }
  }
  const std::string_view written = text.substr(pos, i - pos);
  std::string lit(written);
  for (char& c : lit) {
    if (c == 'D' || c == 'd') c = 'e';
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), value);
  if (end != lit.data() + lit.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return std::unexpected(LexError::malformed_number(pos, std::string(written)));
  }
  if (ec == std::errc::result_out_of_range) value = out_of_range_value(lit);
  return Scanned{.kind = TokenKind::Number, .start = pos, .end = i, .value = value, .integral = integral};
}

/// Cuts `text` into tokens, handing each to `sink` in order; the first error ends the scan.
template <class Sink>
std::expected<void, LexError> scan(std::string_view text, Sink&& sink) {
  if (const auto long_line = first_long_line(text, kLexerLineLimit)) {
    return std::unexpected(LexError::line_too_long(long_line->line, long_line->chars));
  }
  std::size_t i = 0;
  const auto push = [&](TokenKind kind, std::size_t width) {
    sink(Scanned{.kind = kind, .start = i, .end = i + width});
    i += width;
  };
  const auto next_is = [&](char c) { return i + 1 < text.size() && text[i + 1] == c; };
  while (i < text.size()) {
    const char c = text[i];
    switch (c) {
      case ' ': case '\t': case '\r': ++i; continue;
      case '\n': case ';': push(TokenKind::Sep, 1); continue;
      case '#': {
        const std::size_t lf = text.find('\n', i);
        i = lf == std::string_view::npos ? text.size() : lf;
        continue;
      }
      case '\'': {
        std::size_t j = i + 1;
        for (;;) {
          if (j >= text.size()) {
            return std::unexpected(LexError::unterminated(i));
          }
          if (text[j] == '\'') {
            if (j + 1 < text.size() && text[j + 1] == '\'') {
              j += 2;
              continue;
            }
            break;
          }
          ++j;
        }
        sink(Scanned{.kind = TokenKind::QuotedString, .start = i, .end = j + 1});
        i = j + 1;
        continue;
      }
      case '(': push(TokenKind::LParen, 1); continue;
      case ')': push(TokenKind::RParen, 1); continue;
      case ',': push(TokenKind::Comma, 1); continue;
      case '+': push(TokenKind::Plus, 1); continue;
      case '-': push(TokenKind::Minus, 1); continue;
      case '/': push(TokenKind::Slash, 1); continue;
      case '*': next_is('*') ? push(TokenKind::Power, 2) : push(TokenKind::Star, 1); continue;
      case '<':
        if (next_is('>')) push(TokenKind::Ne, 2);
        else if (next_is('=')) push(TokenKind::Le, 2);
        else if (next_is('<')) push(TokenKind::BlockOpen, 2);
        else push(TokenKind::Lt, 1);
        continue;
      case '>':
        if (next_is('=')) push(TokenKind::Ge, 2);
        else if (next_is('>')) push(TokenKind::BlockClose, 2);
        else push(TokenKind::Gt, 1);
        continue;
      case '=': push(TokenKind::Eq, next_is('=') ? 2 : 1); continue;
      default: break;
    }
    if (is_digit(c) || (c == '.' && i + 1 < text.size() && is_digit(text[i + 1]))) {
      auto number = scan_number(text, i);
      if (!number) return std::unexpected(number.error());
      sink(*number);
      i = number->end;
      continue;
    }
    if (is_alpha(c) || c == '$' || c == '_') {
      std::size_t j = i + 1;
      while (j < text.size() && (is_alpha(text[j]) || is_digit(text[j]) || text[j] == '_')) ++j;
      sink(Scanned{.kind = TokenKind::Ident, .start = i, .end = j});
      i = j;
      continue;
    }
    std::size_t at = i;
    const char32_t ch = model::decode_utf8(text, at);
    return std::unexpected(LexError::unexpected_char(i, ch));
  }
  return {};
}

/// The token of `s`. An identifier's or quoted string's text is written at `out` (doubled
/// quotes reduced to one), which moves past it, and the token views it there.
Token token_of(const Scanned& s, std::string_view text, char*& out) {
  if (s.kind == TokenKind::Number) return Token::number(s.value, s.integral);
  if (!has_text(s.kind)) return Token::of(s.kind);
  const bool quoted = s.kind == TokenKind::QuotedString;
  const std::string_view raw = quoted ? text.substr(s.start + 1, s.end - s.start - 2)
                                      : text.substr(s.start, s.end - s.start);
  char* const begin = out;
  for (std::size_t k = 0; k < raw.size(); ++k) {
    *out++ = raw[k];
    // Quotes inside a quoted string come in pairs standing for one.
    if (quoted && raw[k] == '\'') ++k;
  }
  const std::string_view written(begin, static_cast<std::size_t>(out - begin));
  return quoted ? Token::quoted(written) : Token::ident(written);
}

/// Lexes `text` in two scans: the first counts the tokens (handed to `reserve`) and the bytes
/// of their texts, the second hands each token, viewing its text in the returned texts, to
/// `sink` with its span. Every sequence is so allocated once at its size, and a long deck never
/// holds a second, larger copy of one while it grows.
template <class Reserve, class Sink>
std::expected<TokenTexts, LexError> lex_twice(std::string_view text, Reserve&& reserve, Sink&& sink) {
  // Token lengths, counts and line numbers are held in 32 bits.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("deck text over 4 GiB");
  std::size_t count = 0, text_bytes = 0;
  auto counted = scan(text, [&](const Scanned& s) {
    ++count;
    if (has_text(s.kind)) text_bytes += s.end - s.start;
  });
  if (!counted) return std::unexpected(counted.error());
  reserve(count);
  TokenTexts texts = std::make_unique_for_overwrite<char[]>(text_bytes);
  char* out = texts.get();
  (void)scan(text, [&](const Scanned& s) { sink(token_of(s, text, out), s); });
  return texts;
}

}  // namespace

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
  return n;
}

std::optional<LongLine> first_long_line(std::string_view text, std::size_t limit) {
  std::size_t line = 1, begin = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', begin);
    std::string_view piece = text.substr(begin, lf == std::string_view::npos ? text.npos : lf - begin);
    while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    const std::size_t chars = char_count(piece);
    if (chars > limit) return LongLine{line, chars};
    if (lf == std::string_view::npos) return std::nullopt;
    begin = lf + 1;
    ++line;
  }
}

std::size_t line_of(std::string_view text, std::size_t pos) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < pos && i < text.size(); ++i) line += text[i] == '\n' ? 1 : 0;
  return line;
}

std::expected<LexedTokens, LexError> lex(std::string_view text) {
  LexedTokens out;
  auto texts = lex_twice(
      text, [&](std::size_t count) { out.tokens.reserve(count); },
      [&](const Token& token, const Scanned& at) { out.tokens.push_back({token, at.start, at.end}); });
  if (!texts) return std::unexpected(texts.error());
  out.texts = std::move(*texts);
  return out;
}

std::expected<TokenStream, LexError> lex_stream(std::string_view text) {
  TokenStream s;
  std::size_t scanned = 0, previous_end = 0;
  const auto reserve = [&](std::size_t count) {
    s.tokens.reserve(count);
    s.space_before.reserve(count);
    s.line_breaks.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  };
  auto texts = lex_twice(text, reserve, [&](const Token& token, const Scanned& at) {
    // Line feeds before the token, inside a quoted string too, begin new lines.
    for (; scanned < at.start; ++scanned) {
      if (text[scanned] == '\n') s.line_breaks.push_back(static_cast<std::uint32_t>(s.tokens.size()));
    }
    s.space_before.push_back(!s.tokens.empty() && at.start > previous_end);
    s.tokens.push_back(token);
    previous_end = at.end;
  });
  if (!texts) return std::unexpected(texts.error());
  s.texts = std::move(*texts);
  return s;
}

}  // namespace ksn::st1
