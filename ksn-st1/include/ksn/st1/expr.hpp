// Arithmetic expressions and SI conditions of the ST1 deck language.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>
#include <utility>

#include "ksn/st1/env.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// A position in a token view, with the variables that expressions read.
struct Cursor {
  Toks toks;
  std::size_t pos = 0;
  const Env& env;

  const Token* peek() const { return toks.get(pos); }
};

/// The value of `toks` read as one whole expression; a non-finite value is refused.
std::expected<double, ExprError> eval_expr(Toks toks, const Env& env);

/// The longest leading expression of `toks` and the number of tokens it used.
std::expected<std::pair<double, std::size_t>, ExprError> eval_prefix(Toks toks, const Env& env);

/// Recursive readers of the grammar; callers start them at depth 0. The depth budget bounds
/// the recursion: about 19 nested parentheses or 96 leading signs fit.
std::expected<double, ExprError> parse_sum(Cursor& c, int depth);
std::expected<double, ExprError> parse_product(Cursor& c, int depth);
std::expected<double, ExprError> parse_factor(Cursor& c, int depth);

/// Steps over the current token when it equals `expected`, else fails with
/// "expected {}, found {}".
std::expected<void, ExprError> expect_token(Cursor& c, const Token& expected);

/// Whether `name` is one of the fourteen built-in functions (lower case only).
bool is_builtin_function(std::string_view name);
std::expected<double, ExprError> apply_builtin_function(std::string_view name, double x);

/// Conditions: OU over ET over NON, comparisons and bare values (non-zero is true).
std::expected<bool, ExprError> parse_or(Cursor& c, int depth);
std::expected<bool, ExprError> parse_and(Cursor& c, int depth);
std::expected<bool, ExprError> parse_not(Cursor& c, int depth);

}  // namespace ksn::st1
