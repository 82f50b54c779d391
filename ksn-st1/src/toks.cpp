// Token texts and Debug texts, and the lines of statement views.
#include "ksn/st1/toks.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "ksn/model/text_escape.hpp"
#include "ksn/st1/lexer.hpp"
#include "ksn/text/number.hpp"

namespace ksn::st1 {
namespace {

constexpr const char* kKindNames[] = {
    "Number", "Ident", "QuotedString", "Sep", "Comma", "LParen", "RParen",
    "BlockOpen", "BlockClose", "Plus", "Minus", "Star", "Power", "Slash",
    "Eq", "Lt", "Gt", "Le", "Ge", "Ne",
};

char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) model::append_escaped_char(out, model::decode_utf8(text, i), '"');
  out += '"';
}

}  // namespace

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower_char(c);
  return out;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_char(a[i]) != lower_char(b[i])) return false;
  }
  return true;
}

Token Token::with_text(TokenKind k, std::string_view t) {
  // Texts of a lexed deck are bounded by its length, which the lexer keeps under 4 GiB.
  if (t.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("token text over 4 GiB");
  Token token(k);
  token.text_ = t.data();
  token.size_ = static_cast<std::uint32_t>(t.size());
  return token;
}

bool Token::is_word(std::string_view word) const {
  return kind_ == TokenKind::Ident && equals_ascii_nocase(text(), word);
}

std::size_t Toks::line(std::size_t i) const {
  const std::size_t token = first_ + i;
  return 1 + static_cast<std::size_t>(std::upper_bound(breaks_.begin(), breaks_.end(), token) - breaks_.begin());
}

std::string debug_text(const Token& t) {
  std::string out = kKindNames[static_cast<int>(t.kind())];
  switch (t.kind()) {
    case TokenKind::Number:
      out += '(';
      text::append_canonical_real(out, t.value());
      out += t.integral() ? ", true)" : ", false)";
      break;
    case TokenKind::Ident:
    case TokenKind::QuotedString:
      out += '(';
      append_quoted(out, t.text());
      out += ')';
      break;
    default: break;
  }
  return out;
}

std::string optional_debug_text(const Token* t) {
  return t == nullptr ? std::string("None") : "Some(" + debug_text(*t) + ")";
}

}  // namespace ksn::st1
