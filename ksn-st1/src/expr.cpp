// Recursive-descent readers of expressions and conditions. The depth counts are part of the
// language: they fix how deeply a deck may nest before "expression nesting too deep".
#include "ksn/st1/expr.hpp"

#include <cmath>

#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

// Evaluates token lists directly, without a syntax tree: parse_sum calls parse_product, then
// parse_factor, then primary, and each returns a value or the first error met. Conditions go
// through parse_or, parse_and and parse_not in the same way, and parse_not drops into arithmetic
// for the sides of a comparison. The shared Cursor carries the position and the variables; a
// reader that succeeds leaves it just after the last token it used. Descents pass on a growing
// depth, which stops the recursion on deeply nested input; a comparison side starts again at 0.
constexpr int kMaxDepth = 100;
// Each pair of parentheses costs 5 levels: a factor at depth 2 opens a sum at 5, whose own factor
// is at 7. Starting from 0, the innermost factor of 19 nested pairs is at 97 and passes; with 20
// pairs a product would be at 101 and is refused.
constexpr int kMaxPrimaryDepth = 98;

using Result = std::expected<double, ExprError>;

ExprError too_deep() { return ExprError::of(ExprError::Kind::TooDeep); }
ExprError non_finite() { return ExprError::of(ExprError::Kind::NonFinite); }

// Depends on the order of TokenKind: a kind declared after Slash counts as a comparison, and
// parse_not evaluates one it does not name as `>=`.
bool is_comparison(const Token* t) { return t != nullptr && t->kind() > TokenKind::Slash; }

bool is_condition_word(const Token& t) { return t.is_word("ou") || t.is_word("et") || t.is_word("non"); }

Result primary(Cursor& c, int f) {
  const Token* t = c.peek();
  if (t == nullptr) return std::unexpected(ExprError::of(ExprError::Kind::UnexpectedEnd));
  switch (t->kind()) {
    case TokenKind::Number: ++c.pos; return t->value();
    case TokenKind::LParen: {
      ++c.pos;
      auto v = parse_sum(c, f + 3);
      if (!v) return v;
      if (auto closed = expect_token(c, Token::of(TokenKind::RParen)); !closed) {
        return std::unexpected(closed.error());
      }
      return v;
    }
    case TokenKind::Ident: {
      const std::string_view name = t->text();
      const Token* next = c.toks.get(c.pos + 1);
      // A name is a scalar unless `(` follows directly. With `(`, built-in functions win over
      // arrays, so an array called `sin` cannot be indexed.
      if (next == nullptr || next->kind() != TokenKind::LParen) {
        ++c.pos;
        if (const double* v = c.env.scalar(name)) return *v;
        return std::unexpected(ExprError::of(ExprError::Kind::UndefinedVar, std::string(name)));
      }
      c.pos += 2;
      auto arg = parse_sum(c, f + 3);
      if (!arg) return arg;
      if (auto closed = expect_token(c, Token::of(TokenKind::RParen)); !closed) {
        return std::unexpected(closed.error());
      }
      if (is_builtin_function(name)) return apply_builtin_function(name, *arg);
      const auto array = c.env.array(name);
      if (!array) return std::unexpected(ExprError::of(ExprError::Kind::UnknownFunction, std::string(name)));
      const std::int64_t index = round_to_int64(*arg);
      // Deck indices start at 1: for an array of 3 values, 1 to 3 read slots 0 to 2, while 0 and 4
      // are errors. The lower bound is tested on the signed value, before the cast.
      if (index < 1 || static_cast<std::uint64_t>(index) > array->size()) {
        ExprError e = ExprError::of(ExprError::Kind::IndexOutOfBounds, std::string(name));
        e.index = index;
        e.length = array->size();
        return std::unexpected(e);
      }
      return (*array)[static_cast<std::size_t>(index - 1)];
    }
    default: return std::unexpected(ExprError::unexpected(debug_text(*t)));
  }
}

/// The matching `)` of the `(` at `open`, and whether a comparison or OU/ET/NON comes before
/// it: then the parenthesis opens a boolean group.
bool opens_boolean_group(const Cursor& c, std::size_t open) {
  int depth = 0;
  // Stops at the first decisive token, at whatever inner depth. `(a + b) * 2 > c` gives false,
  // because the group closes before `>`; `((a) > 1)` gives true. A parenthesis that is never
  // closed and holds no such token is left to the arithmetic reader, which reports it.
  for (std::size_t i = open; i < c.toks.size(); ++i) {
    const Token& t = c.toks[i];
    if (t.kind() == TokenKind::LParen) ++depth;
    else if (t.kind() == TokenKind::RParen && --depth == 0) return false;
    else if (is_comparison(&t) || is_condition_word(t)) return true;
  }
  return false;
}

/// A fresh sum for a comparison side, refused when not finite.
Result comparison_side(Cursor& c) {
  // Starts at depth 0, so the nesting of the condition around it does not shorten what the
  // arithmetic may use. The finite test also keeps NaN out of the comparisons in parse_not.
  auto v = parse_sum(c, 0);
  if (v && !std::isfinite(*v)) return std::unexpected(non_finite());
  return v;
}

/// One left-associative level: `next` at depth + 1, then any number of operators accepted
/// by `op`, each followed by another `next`, combined by `apply(lhs, operator, rhs)`.
template <class Next, class Op, class Apply>
auto left_fold(Cursor& c, int depth, Next next, Op op, Apply apply) -> decltype(next(c, depth)) {
  if (depth > kMaxDepth) return std::unexpected(too_deep());
  auto acc = next(c, depth + 1);
  if (!acc) return acc;
  // The loop stays at one depth, so a long chain such as 1 + 1 + 1 costs no nesting. Folding to
  // the left makes 1 - 2 - 3 equal -4. `t` points into the token list and not at the cursor, so it
  // still names the operator after `next` has moved on.
  for (const Token* t = c.peek(); t != nullptr && op(*t); t = c.peek()) {
    ++c.pos;
    auto rhs = next(c, depth + 1);
    if (!rhs) return rhs;
    *acc = apply(*acc, *t, *rhs);
  }
  return acc;
}

}  // namespace

bool is_builtin_function(std::string_view name) {
  // Must hold the same names as apply_builtin_function: a name missing here is looked up as an
  // array by primary, and one missing there ends in UnknownFunction. The match is exact, case
  // included.
  static constexpr std::string_view names[] = {"sqrt", "asin", "acos", "atan", "sinh",
                                               "cosh", "tanh", "abs",  "int",  "sin",
                                               "cos",  "tan",  "exp",  "log"};
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// Angles are in radians and `log` is the natural logarithm. `int` cuts towards zero, so -2.7 gives
// -2. Arguments outside a function's domain are not refused here: sqrt(-1) gives NaN, which the
// finite test on the finished value catches.
Result apply_builtin_function(std::string_view name, double x) {
  if (name == "sqrt") return std::sqrt(x);
  if (name == "asin") return std::asin(x);
  if (name == "acos") return std::acos(x);
  if (name == "atan") return std::atan(x);
  if (name == "sinh") return std::sinh(x);
  if (name == "cosh") return std::cosh(x);
  if (name == "tanh") return std::tanh(x);
  if (name == "abs") return std::fabs(x);
  if (name == "int") return std::trunc(x);
  if (name == "sin") return std::sin(x);
  if (name == "cos") return std::cos(x);
  if (name == "tan") return std::tan(x);
  if (name == "exp") return std::exp(x);
  if (name == "log") return std::log(x);
  return std::unexpected(ExprError::of(ExprError::Kind::UnknownFunction, std::string(name)));
}

std::expected<void, ExprError> expect_token(Cursor& c, const Token& expected) {
  const Token* t = c.peek();
  // The cursor moves only on a match. At the end of the tokens `t` is null, and the message is
  // built by the helper that takes a null token.
  if (t != nullptr && *t == expected) {
    ++c.pos;
    return {};
  }
  return std::unexpected(ExprError::unexpected(
      text::format("expected {}, found {}", debug_text(expected), optional_debug_text(t))));
}

Result parse_sum(Cursor& c, int depth) {
  return left_fold(
      c, depth, parse_product,
      [](const Token& t) { return t.is(TokenKind::Plus) || t.is(TokenKind::Minus); },
      [](double l, const Token& t, double r) { return t.is(TokenKind::Plus) ? l + r : l - r; });
}

Result parse_product(Cursor& c, int depth) {
  // Division by zero is not refused here: the whole expression's value is tested at the end.
  return left_fold(
      c, depth, parse_factor,
      [](const Token& t) { return t.is(TokenKind::Star) || t.is(TokenKind::Slash); },
      [](double l, const Token& t, double r) { return t.is(TokenKind::Star) ? l * r : l / r; });
}

// Reads signs, a primary and an optional power. A sign applies to the whole power, so -2^2 is -4;
// the exponent is itself a factor, so 2^-1 is 0.5 and 2^3^2 is 2^9 = 512.
Result parse_factor(Cursor& c, int depth) {
  if (depth > kMaxDepth) return std::unexpected(too_deep());
  // Leading plus signs are skipped in a loop but still count one level each, as a minus does
  // through its recursion.
  int f = depth;
  while (const Token* t = c.peek()) {
    if (!t->is(TokenKind::Plus)) break;
    ++c.pos;
    if (++f > kMaxDepth) return std::unexpected(too_deep());
  }
  if (const Token* t = c.peek(); t && t->is(TokenKind::Minus)) {
    ++c.pos;
    auto v = parse_factor(c, f + 1);
    if (!v) return v;
    return -*v;
  }
  if (f > kMaxPrimaryDepth) return std::unexpected(too_deep());
  auto base = primary(c, f);
  if (!base) return base;
  if (const Token* t = c.peek(); t && t->is(TokenKind::Power)) {
    ++c.pos;
    // Each further power in a chain costs 2 levels.
    auto exponent = parse_factor(c, f + 2);
    if (!exponent) return exponent;
    return std::pow(*base, *exponent);
  }
  return base;
}

// Reads the longest expression at the start of `toks` and returns its value with the number of
// tokens used, leaving the rest to the caller: `2 * 3 )` gives 6 and 3.
std::expected<std::pair<double, std::size_t>, ExprError> eval_prefix(Toks toks, const Env& env) {
  Cursor c{toks, 0, env};
  auto v = parse_sum(c, 0);
  if (!v) return std::unexpected(v.error());
  // Only the final value is tested, so an infinity inside may vanish: 1 / (1 / 0) gives 0 and is
  // accepted.
  if (!std::isfinite(*v)) return std::unexpected(non_finite());
  return std::pair{*v, c.pos};
}

std::expected<double, ExprError> eval_expr(Toks toks, const Env& env) {
  auto v = eval_prefix(toks, env);
  if (!v) return std::unexpected(v.error());
  // The whole list must be one expression; the first token left over is named in the error.
  if (v->second < toks.size()) return std::unexpected(ExprError::unexpected(debug_text(toks[v->second])));
  return v->first;
}

// Both sides of OU and ET are always read, so an error on the right is reported even when
// the left side already decides.
std::expected<bool, ExprError> parse_or(Cursor& c, int depth) {
  // OU binds loosest, then ET, then NON: `a ou b et c` reads as `a ou (b et c)`.
  return left_fold(
      c, depth, parse_and, [](const Token& t) { return t.is_word("ou"); },
      [](bool l, const Token&, bool r) { return l || r; });
}

std::expected<bool, ExprError> parse_and(Cursor& c, int depth) {
  return left_fold(
      c, depth, parse_not, [](const Token& t) { return t.is_word("et"); },
      [](bool l, const Token&, bool r) { return l && r; });
}

std::expected<bool, ExprError> parse_not(Cursor& c, int depth) {
  if (depth > kMaxDepth) return std::unexpected(too_deep());
  const Token* t = c.peek();
  if (t != nullptr && t->is_word("non")) {
    ++c.pos;
    // Recursing here lets NON cover a whole comparison: `non a > 1` negates `a > 1`, not `a`.
    // Repeated NON is allowed, at one level each.
    auto v = parse_not(c, depth + 1);
    if (!v) return v;
    return !*v;
  }
  // `(` may open a condition or an arithmetic operand, and the cursor never backs up, so the
  // look-ahead has to decide before the token is consumed.
  if (t != nullptr && t->is(TokenKind::LParen) && opens_boolean_group(c, c.pos)) {
    ++c.pos;
    auto v = parse_or(c, depth + 1);
    if (!v) return v;
    const Token* close = c.peek();
    if (close == nullptr || !close->is(TokenKind::RParen)) {
      return std::unexpected(
          ExprError::unexpected("expected ')' closing a parenthesized boolean sub-condition"));
    }
    ++c.pos;
    return v;
  }
  auto lhs = comparison_side(c);
  if (!lhs) return std::unexpected(lhs.error());
  const Token* op = c.peek();
  // Without a comparison the value itself is the condition, and any nonzero number is true. Only
  // one comparison is read: in `a < b < c` the second `<` stays for the caller.
  if (!is_comparison(op)) return *lhs != 0.0;
  ++c.pos;
  auto rhs = comparison_side(c);
  if (!rhs) return std::unexpected(rhs.error());
  switch (op->kind()) {
    case TokenKind::Eq: return *lhs == *rhs;
    case TokenKind::Ne: return *lhs != *rhs;
    case TokenKind::Lt: return *lhs < *rhs;
    case TokenKind::Gt: return *lhs > *rhs;
    case TokenKind::Le: return *lhs <= *rhs;
    default: return *lhs >= *rhs;
  }
}

}  // namespace ksn::st1
