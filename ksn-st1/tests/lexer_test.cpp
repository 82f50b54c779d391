// The lexer: token kinds and spans, numbers, strings, refusals, white-space flags and the
// Debug texts used inside messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ksn/st1/lexer.hpp"

namespace {

using namespace ksn::st1;
using K = TokenKind;

/// The tokens of `text`, which must lex, with the texts they view.
LexedTokens lexed(std::string_view text) {
  // A failure is recorded without stopping the test, and the caller then gets an empty token list,
  // so tests check the size before indexing.
  auto r = lex(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message());
  return r ? std::move(*r) : LexedTokens{};
}

std::string lex_error(std::string_view text) {
  auto r = lex(text);
  EXPECT_FALSE(r.has_value()) << text;
  // An empty string stands for text that lexed, after the failure has been recorded.
  return r ? std::string() : r.error().message();
}

TEST(Lexer, EveryKindWithItsSpan) {
  const std::string text = "1 X 'q' ; , ( ) << >> + - * ** / = == < > <= >= <>\n";
  struct Expected {
    TokenKind kind;
    std::size_t start, end;
  };
  // Spans are half open, start included and end excluded, so "<<" covers 16 to 18. Both "=" and
  // "==" give Eq and differ just in length, and the final line feed is a Sep like the semicolon.
  const std::vector<Expected> expected = {
      {K::Number, 0, 1},  {K::Ident, 2, 3},       {K::QuotedString, 4, 7}, {K::Sep, 8, 9},
      {K::Comma, 10, 11}, {K::LParen, 12, 13},    {K::RParen, 14, 15},     {K::BlockOpen, 16, 18},
      {K::BlockClose, 19, 21}, {K::Plus, 22, 23}, {K::Minus, 24, 25},      {K::Star, 26, 27},
      {K::Power, 28, 30}, {K::Slash, 31, 32},     {K::Eq, 33, 34},         {K::Eq, 35, 37},
      {K::Lt, 38, 39},    {K::Gt, 40, 41},        {K::Le, 42, 44},         {K::Ge, 45, 47},
      {K::Ne, 48, 50},    {K::Sep, 50, 51},
  };
  const auto lexed_text = lexed(text);
  const auto& tokens = lexed_text.tokens;
  ASSERT_EQ(tokens.size(), expected.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(tokens[i].token.kind(), expected[i].kind) << i;
    EXPECT_EQ(tokens[i].start, expected[i].start) << i;
    EXPECT_EQ(tokens[i].end, expected[i].end) << i;
  }
}

TEST(Lexer, OperatorsBetweenNamesWithoutBlanks) {
  // Two-character operators must be taken whole: splitting "<>" into Lt and Gt would give four
  // tokens instead of three.
  const std::vector<std::pair<std::string, TokenKind>> cases = {
      {"a<>b", K::Ne}, {"a<=b", K::Le}, {"a>=b", K::Ge}, {"a==b", K::Eq}, {"a**b", K::Power}};
  for (const auto& [text, op] : cases) {
    const auto lexed_text = lexed(text);
    const auto& t = lexed_text.tokens;
    ASSERT_EQ(t.size(), 3u) << text;
    EXPECT_EQ(t[1].token.kind(), op) << text;
    EXPECT_EQ(t[2].token, Token::ident("b")) << text;
  }
}

TEST(Lexer, NumbersAndTheirIntegralFlag) {
  struct Case {
    std::string text;
    double value;
    // Tells how the number was written, not what it is worth: 1500 is integral, 1500. is not.
    bool integral;
  };
  // D marks an exponent just as E does. Values beyond the range of a double are not refused: 1e400
  // becomes infinity and 1e-400 becomes zero.
  const std::vector<Case> cases = {
      {"1.5D3", 1500.0, false}, {"1.5d+3", 1500.0, false}, {"1500.", 1500.0, false},
      {"1500", 1500.0, true},   {".5", 0.5, false},        {"2e-3", 0.002, false},
      {"1e400", HUGE_VAL, false}, {"1e-400", 0.0, false},
  };
  for (const auto& c : cases) {
    const auto lexed_text = lexed(c.text);
    const auto& t = lexed_text.tokens;
    ASSERT_EQ(t.size(), 1u) << c.text;
    EXPECT_EQ(t[0].token, Token::number(c.value, c.integral)) << c.text;
    // The token must reach the end of the text, so no part of the exponent is left over.
    EXPECT_EQ(t[0].end, c.text.size()) << c.text;
  }
}

TEST(Lexer, LetterAfterNumberStartsAnIdentifier) {
  // An E without digits after it is no exponent, so the number ends at 2 and E becomes a name.
  auto t = lexed("2E");
  ASSERT_EQ(t.tokens.size(), 2u);
  EXPECT_EQ(t.tokens[0].token, Token::number(2.0, true));
  EXPECT_EQ(t.tokens[1].token, Token::ident("E"));
  // A dollar sign can open a name but not continue one, so "$x_1$y" splits in two.
  t = lexed("2A $x_1$y");
  ASSERT_EQ(t.tokens.size(), 4u);
  EXPECT_EQ(t.tokens[1].token, Token::ident("A"));
  EXPECT_EQ(t.tokens[2].token, Token::ident("$x_1"));
  EXPECT_EQ(t.tokens[3].token, Token::ident("$y"));
}

TEST(Lexer, QuotedStringsAndComments) {
  // A doubled quote inside a string stands for one quote and does not end it.
  auto t = lexed("'it''s'");
  ASSERT_EQ(t.tokens.size(), 1u);
  EXPECT_EQ(t.tokens[0].token, Token::quoted("it's"));
  t = lexed("'a\nb' X");
  ASSERT_EQ(t.tokens.size(), 2u);
  EXPECT_EQ(t.tokens[0].token, Token::quoted("a\nb"));
  // The comment hides its semicolon but not the line feed that ends it, which leaves five tokens:
  // A, Sep, B, Sep, C.
  t = lexed("A;B # note ; not a sep\nC");
  ASSERT_EQ(t.tokens.size(), 5u);
  EXPECT_EQ(t.tokens[1].token.kind(), K::Sep);
  EXPECT_EQ(t.tokens[3].token.kind(), K::Sep);
  EXPECT_EQ(t.tokens[4].token, Token::ident("C"));
}

TEST(Lexer, Refusals) {
  // A malformed number is reported whole, not cut at the second point. A character outside ASCII
  // is quoted with all its bytes, and a form feed does not count as white space. The line limit is
  // checked on every line, as the second overlong case shows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1.2.3", "malformed number `1.2.3`"},
      {"1e5e5", "malformed number `1e5e5`"},
      {"X.Y", "unexpected character `.`"},
      {"caf\xC3\xA9", "unexpected character `\xC3\xA9`"},
      {"\fA", "unexpected character `\f`"},
      {"'abc", "unterminated quoted string (missing closing `'`)"},
      {std::string(129, 'A'), "source line 1 is 129 characters (st1.par limit 128)"},
      {"A\n" + std::string(130, 'B'), "source line 2 is 130 characters (st1.par limit 128)"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(lex_error(text), message) << text;
}

TEST(Lexer, LineLimitCountsCharactersNotBytesNorTrailingReturns) {
  EXPECT_EQ(lexed(std::string(128, 'A')).tokens.size(), 1u);
  // The carriage returns are neither counted nor turned into tokens; the second token is the Sep
  // of the line feed.
  EXPECT_EQ(lexed(std::string(128, 'A') + "\r\r\n").tokens.size(), 2u);
  // 128 characters in 130 bytes: a comment ending in two two-byte letters.
  EXPECT_TRUE(lex("#" + std::string(125, 'x') + "\xC3\xA9\xC3\xA9").has_value());
}

TEST(Lexer, SpaceBeforeFlagsAndLines) {
  // Blank and comment lines, and a line feed inside a quoted string, begin lines too.
  const std::string text = "A , B\nA,B\n  C\n\n# note\n'x\ny' D";
  const TokenStream s = lex_stream(text).value();
  EXPECT_EQ(s.tokens.size(), lexed(text).tokens.size());
  // The flag at index 11 belongs to the line feed after the comment: a comment counts as space
  // before the next token, while the empty line before it gives 0.
  const std::vector<std::uint8_t> flags = {0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
  EXPECT_EQ(s.space_before, flags);
  const std::vector<std::size_t> lines = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 4, 5, 6, 7};
  const Toks all(s);
  ASSERT_EQ(all.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(all.line(i), lines[i]) << i;
  // A part of the stream keeps the lines of its tokens.
  EXPECT_EQ(all.range(4, 13).line(0), 2u);
  // Indexes are relative to the part: token 1 after position 12 is token 13 of the whole stream,
  // the D.
  EXPECT_EQ(all.from(12).line(1), 7u);
}

TEST(Lexer, StreamTokensOutliveTheLexedText) {
  TokenStream s;
  {
    std::string text = "NOM 'it''s' 2";
    s = lex_stream(text).value();
    // Overwriting the characters in place, before the string is destroyed, makes a token that
    // still viewed them show number signs.
    text.assign(text.size(), '#');
  }
  ASSERT_EQ(s.tokens.size(), 3u);
  EXPECT_EQ(s.tokens[0], Token::ident("NOM"));
  EXPECT_EQ(s.tokens[1], Token::quoted("it's"));
  EXPECT_EQ(s.tokens[2], Token::number(2.0, true));
}

TEST(Lexer, DebugTexts) {
  // Whole values keep a ".0", large ones such as 1e16 switch to an exponent, and quotes inside a
  // name or string are escaped.
  EXPECT_EQ(debug_text(Token::number(1500.0, false)), "Number(1500.0, false)");
  EXPECT_EQ(debug_text(Token::number(3.0, true)), "Number(3.0, true)");
  EXPECT_EQ(debug_text(Token::number(1e16, false)), "Number(1e16, false)");
  EXPECT_EQ(debug_text(Token::ident("X")), "Ident(\"X\")");
  EXPECT_EQ(debug_text(Token::quoted("a\"b")), "QuotedString(\"a\\\"b\")");
  EXPECT_EQ(debug_text(Token::of(K::Comma)), "Comma");
  EXPECT_EQ(debug_text(Token::of(K::BlockOpen)), "BlockOpen");
  const Token comma = Token::of(K::Comma);
  EXPECT_EQ(optional_debug_text(&comma), "Some(Comma)");
  EXPECT_EQ(optional_debug_text(nullptr), "None");
}

}  // namespace
