// Tokens of an ST1 deck and the view of one statement that every handler reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

/// One token: a number's value and integral flag, or the text of an identifier (as written) or
/// a quoted string (doubled quotes reduced to one), which the token views. A deck holds one token
/// per word and sign, so a token is two words: the value shares its place with the text's address.
class Token {
 public:
  static Token number(double v, bool integral) {
    Token t(TokenKind::Number);
    t.value_ = v;
    t.integral_ = integral;
    return t;
  }
  /// An identifier viewing `t`, which must outlive the token (a lexed token views the texts
  /// its stream owns).
  static Token ident(std::string_view t) { return with_text(TokenKind::Ident, t); }
  /// A quoted string viewing `t`, which must outlive the token.
  static Token quoted(std::string_view t) { return with_text(TokenKind::QuotedString, t); }
  static Token of(TokenKind k) { return Token(k); }

  TokenKind kind() const { return kind_; }
  bool is(TokenKind k) const { return kind_ == k; }
  /// A number's value; 0 for every other kind.
  double value() const { return kind_ == TokenKind::Number ? value_ : 0.0; }
  /// Whether a number was written without a point or an exponent.
  bool integral() const { return integral_; }
  /// The text of an identifier or a quoted string; empty for every other kind.
  std::string_view text() const {
    return has_text() && size_ != 0 ? std::string_view(text_, size_) : std::string_view();
  }
  /// Whether this is an identifier spelled `word` in any ASCII letter case.
  bool is_word(std::string_view word) const;

  bool operator==(const Token& o) const {
    return kind_ == o.kind_ && integral_ == o.integral_ && value() == o.value() && text() == o.text();
  }

 private:
  explicit Token(TokenKind k) : kind_(k) {}
  static Token with_text(TokenKind k, std::string_view t);
  bool has_text() const { return kind_ == TokenKind::Ident || kind_ == TokenKind::QuotedString; }

  union {
    double value_ = 0.0;
    const char* text_;
  };
  std::uint32_t size_ = 0;
  TokenKind kind_;
  bool integral_ = false;
};

static_assert(sizeof(Token) == 16, "a token is a value or a text address, a text length and its kind");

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

/// The texts of the identifiers and quoted strings of a lexed deck, one after another, which
/// its tokens view.
using TokenTexts = std::unique_ptr<char[]>;

/// Tokens with their spans, and the texts they view.
struct LexedTokens {
  std::vector<LexedToken> tokens;
  TokenTexts texts;
};

/// The lexed deck: its tokens, one flag per token telling whether anything (white space, a
/// comment) lies between it and the token before (the first flag is false), the texts the tokens
/// view, and for each line feed of the text the number of tokens that start before it (a token's
/// line is one more than the count of line feeds before it: one number per line, not per token).
struct TokenStream {
  std::vector<Token> tokens;
  std::vector<std::uint8_t> space_before;
  std::vector<std::uint32_t> line_breaks;
  TokenTexts texts;
};

/// A view of consecutive tokens of a `TokenStream` (one statement or a part of one).
class Toks {
 public:
  Toks() = default;
  explicit Toks(const TokenStream& s) : tokens_(s.tokens), space_(s.space_before), breaks_(s.line_breaks) {}

  std::size_t size() const { return tokens_.size(); }
  bool empty() const { return tokens_.empty(); }
  const Token& operator[](std::size_t i) const { return tokens_[i]; }
  /// The token at `i`, or null past the end.
  const Token* get(std::size_t i) const { return i < tokens_.size() ? &tokens_[i] : nullptr; }
  bool space_before(std::size_t i) const { return space_[i] != 0; }
  /// The 1-based line of the token at `i`.
  std::size_t line(std::size_t i) const;
  std::span<const Token> tokens() const { return tokens_; }

  /// Tokens i to the end (i may equal the size).
  Toks from(std::size_t i) const { return range(i, size()); }
  /// Tokens i to j - 1.
  Toks range(std::size_t i, std::size_t j) const {
    Toks r = *this;
    r.tokens_ = tokens_.subspan(i, j - i);
    r.space_ = space_.subspan(i, j - i);
    r.first_ += i;
    return r;
  }

 private:
  std::span<const Token> tokens_;
  std::span<const std::uint8_t> space_;
  std::span<const std::uint32_t> breaks_;
  /// The index in the stream of the first token viewed.
  std::size_t first_ = 0;
};

}  // namespace ksn::st1
