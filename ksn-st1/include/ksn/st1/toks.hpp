// Tokens of an ST1 deck and the view of one statement that every handler reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ksn::st1 {

/// The twenty token kinds, in the order of their Debug names.
enum class TokenKind : std::uint8_t {
  Number,
  Ident,
  QuotedString,
  Sep,
  Comma,
  LParen,
  RParen,
  BlockOpen,
  BlockClose,
  Plus,
  Minus,
  Star,
  Power,
  Slash,
  Eq,
  Lt,
  Gt,
  Le,
  Ge,
  Ne,
};

/// One token. `value` and `integral` belong to `Number`; `text` to `Ident` (as written) and
/// `QuotedString` (doubled quotes reduced to one). The small members come last, so that a
/// token takes no padding between them (a deck holds one per word and sign).
struct Token {
  double value = 0.0;
  std::string text;
  TokenKind kind = TokenKind::Sep;
  bool integral = false;

  static Token number(double v, bool integral) {
    return {.value = v, .kind = TokenKind::Number, .integral = integral};
  }
  static Token ident(std::string t) { return {.text = std::move(t), .kind = TokenKind::Ident}; }
  static Token quoted(std::string t) { return {.text = std::move(t), .kind = TokenKind::QuotedString}; }
  static Token of(TokenKind k) { return {.kind = k}; }

  bool is(TokenKind k) const { return kind == k; }
  /// Whether this is an identifier spelled `word` in any ASCII letter case.
  bool is_word(std::string_view word) const;

  bool operator==(const Token&) const = default;
};

/// `s` with A-Z lower-cased (keywords compare this way; names compare as written).
std::string ascii_lower(std::string_view s);

/// Whether `a` and `b` are equal once A-Z are lower-cased.
bool equals_ascii_nocase(std::string_view a, std::string_view b);

/// The Debug text of a token: "Comma", "Number(1500.0, false)", "Ident(\"X\")".
std::string debug_text(const Token& t);

/// The optional-token text: "Some(" Debug text ")" or "None".
std::string optional_debug_text(const Token* t);

/// A token with its byte span [start, end) in the lexed text.
struct LexedToken {
  Token token;
  std::size_t start = 0;
  std::size_t end = 0;
};

/// The lexed deck as three parallel sequences: tokens, white-space-before flags and lines.
struct TokenStream {
  std::vector<Token> tokens;
  std::vector<std::uint8_t> space_before;
  std::vector<std::size_t> lines;
};

/// A view of consecutive tokens of a `TokenStream` (one statement or a part of one).
class Toks {
 public:
  Toks() = default;
  explicit Toks(const TokenStream& s) : Toks(s.tokens, s.space_before, s.lines) {}
  Toks(std::span<const Token> tokens, std::span<const std::uint8_t> space,
       std::span<const std::size_t> lines)
      : tokens_(tokens), space_(space), lines_(lines) {}

  std::size_t size() const { return tokens_.size(); }
  bool empty() const { return tokens_.empty(); }
  const Token& operator[](std::size_t i) const { return tokens_[i]; }
  /// The token at `i`, or null past the end.
  const Token* get(std::size_t i) const { return i < tokens_.size() ? &tokens_[i] : nullptr; }
  bool space_before(std::size_t i) const { return space_[i] != 0; }
  std::size_t line(std::size_t i) const { return lines_[i]; }
  std::span<const Token> tokens() const { return tokens_; }

  /// Tokens i to the end (i may equal the size).
  Toks from(std::size_t i) const { return range(i, size()); }
  /// Tokens i to j - 1.
  Toks range(std::size_t i, std::size_t j) const {
    return Toks(tokens_.subspan(i, j - i), space_.subspan(i, j - i), lines_.subspan(i, j - i));
  }

 private:
  std::span<const Token> tokens_;
  std::span<const std::uint8_t> space_;
  std::span<const std::size_t> lines_;
};

}  // namespace ksn::st1
