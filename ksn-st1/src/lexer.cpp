// The ST1 lexer: a line-length pass, then forward scans of the bytes into tokens.
#include "ksn/st1/lexer.hpp"

#include <charconv>
#include <limits>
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

/// Reads a number literal at `pos`; returns its token and end, or the malformed-number error.
std::expected<LexedToken, LexError> scan_number(std::string_view text, std::size_t pos) {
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
  return LexedToken{Token::number(value, integral), pos, i};
}

/// Cuts `text` into tokens, handing each to `sink` (the token, its start and its end) in
/// order; the first error ends the scan.
template <class Sink>
std::expected<void, LexError> scan(std::string_view text, Sink&& sink) {
  if (const auto long_line = first_long_line(text, kLexerLineLimit)) {
    return std::unexpected(LexError::line_too_long(long_line->line, long_line->chars));
  }
  std::size_t i = 0;
  const auto push = [&](TokenKind kind, std::size_t width) {
    sink(Token::of(kind), i, i + width);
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
        std::string body;
        std::size_t j = i + 1;
        for (;;) {
          if (j >= text.size()) {
            return std::unexpected(LexError::unterminated(i));
          }
          if (text[j] == '\'') {
            if (j + 1 < text.size() && text[j + 1] == '\'') {
              body += '\'';
              j += 2;
              continue;
            }
            break;
          }
          body += text[j++];
        }
        sink(Token::quoted(std::move(body)), i, j + 1);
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
      sink(std::move(number->token), i, number->end);
      i = number->end;
      continue;
    }
    if (is_alpha(c) || c == '$' || c == '_') {
      std::size_t j = i + 1;
      while (j < text.size() && (is_alpha(text[j]) || is_digit(text[j]) || text[j] == '_')) ++j;
      sink(Token::ident(std::string(text.substr(i, j - i))), i, j);
      i = j;
      continue;
    }
    std::size_t at = i;
    const char32_t ch = model::decode_utf8(text, at);
    return std::unexpected(LexError::unexpected_char(i, ch));
  }
  return {};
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

std::expected<std::vector<LexedToken>, LexError> lex(std::string_view text) {
  std::vector<LexedToken> out;
  auto done = scan(text, [&](Token token, std::size_t start, std::size_t end) {
    out.push_back({std::move(token), start, end});
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

std::expected<TokenStream, LexError> lex_stream(std::string_view text) {
  // A counting pass first, so that the three sequences are allocated once at their size: a
  // long deck then never holds a second, larger copy of them while they grow.
  std::size_t count = 0;
  auto counted = scan(text, [&](const Token&, std::size_t, std::size_t) { ++count; });
  if (!counted) return std::unexpected(counted.error());
  TokenStream s;
  s.tokens.reserve(count);
  s.space_before.reserve(count);
  s.lines.reserve(count);
  // Lines advance monotonically with the spans, so one forward count of line feeds serves all.
  std::size_t line = 1, scanned = 0, previous_end = 0;
  (void)scan(text, [&](Token token, std::size_t start, std::size_t end) {
    for (; scanned < start; ++scanned) line += text[scanned] == '\n' ? 1 : 0;
    s.space_before.push_back(!s.tokens.empty() && start > previous_end);
    s.tokens.push_back(std::move(token));
    s.lines.push_back(line);
    previous_end = end;
  });
  return s;
}

}  // namespace ksn::st1
