// Expressions, conditions and the variable environment.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ksn/st1/expr.hpp"
#include "token_fixture.hpp"

namespace {

using namespace ksn::st1;
using ksn::st1::testing::stream_of;

constexpr double kPi = 3.141592653589793;

std::expected<double, ExprError> eval(std::string_view text, const Env& env = Env()) {
  // The token stream is a named local so that it stays alive while the parser works on it. The
  // default environment is a temporary that lasts until the caller's full expression ends, which
  // is enough because the result is a plain value.
  const TokenStream s = stream_of(text);
  return eval_expr(Toks(s), env);
}

std::expected<bool, ExprError> condition(std::string_view text, const Env& env = Env()) {
  const TokenStream s = stream_of(text);
  Cursor c{Toks(s), 0, env};
  // Parsing starts at the first token with a depth of 0. The helper does not look at where the
  // cursor stops afterwards.
  return parse_or(c, 0);
}

TEST(Expr, Values) {
  // Powers group from the right, so 2 ** 3 ** 2 is 2 ** 9 = 512, and they bind tighter than a
  // leading minus, so - 2 ** 2 is -4. int cuts towards zero. atan(1/0) is accepted because an
  // infinite intermediate value is allowed as long as the final result is finite.
  const std::vector<std::pair<std::string, double>> cases = {
      {"1 + 2 * 3", 7.0},   {"(1 + 2) * 3", 9.0}, {"2 ** 3 ** 2", 512.0}, {"- 2 ** 2", -4.0},
      {"2 * -3", -6.0},     {"+ - + 3", -3.0},    {"- - 3", 3.0},         {"2 ** -1", 0.5},
      {"int(-2.7)", -2.0},  {"abs(-3)", 3.0},     {"sin(pi/2)", 1.0},     {"atan(1/0)", kPi / 2},
      {"2 ** 0.5", std::sqrt(2.0)}, {"10 - 4 - 3", 3.0}, {"8 / 4 / 2", 1.0}, {"exp(0)+log(1)", 1.0},
  };
  for (const auto& [text, value] : cases) {
    auto v = eval(text);
    ASSERT_TRUE(v.has_value()) << text << ": " << v.error().message();
    // The comparison is exact, with no tolerance, so a change in how a result is rounded can fail
    // a case.
    EXPECT_EQ(*v, value) << text;
  }
}

TEST(Expr, Refusals) {
  const std::string non_finite =
      "expression evaluated to a non-finite value (division by zero, or sqrt/log of a negative)";
  // Function names are case-sensitive, so SQRT is unknown. The cube root of -8 fails because 1/3
  // is not a whole number, and a negative base then gives NaN. A leftover token after a complete
  // expression, as in 2 3, is an error and is not ignored.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1/0", non_finite},
      {"0/0", non_finite},
      {"log(0)", non_finite},
      {"sqrt(-1)", non_finite},
      {"(-8) ** (1/3)", non_finite},
      {"SQRT(4)", "unknown function or array `SQRT`"},
      {"Y", "undefined variable `Y`"},
      {"pi(1)", "unknown function or array `pi`"},
      {"2 3", "unexpected token in expression: Number(3.0, true)"},
      {"(1 + 2", "unexpected token in expression: expected RParen, found None"},
      {"(1 2)", "unexpected token in expression: expected RParen, found Some(Number(2.0, true))"},
      {"1 +", "unexpected end of expression"},
      {",", "unexpected token in expression: Comma"},
  };
  for (const auto& [text, message] : cases) {
    auto v = eval(text);
    ASSERT_FALSE(v.has_value()) << text;
    EXPECT_EQ(v.error().message(), message) << text;
  }
}

// The depth limit turns extreme nesting into an error. 19 parentheses or 96 signs are the most
// accepted here, and one more of either gives the same message, so a parenthesis uses up far more
// depth than a sign.
TEST(Expr, DepthBudget) {
  const auto nested = [](int n) { return std::string(n, '(') + "1" + std::string(n, ')'); };
  EXPECT_TRUE(eval(nested(19)).has_value());
  EXPECT_EQ(eval(nested(20)).error().message(), "expression nesting too deep");
  for (const char sign : {'+', '-'}) {
    std::string ok, deep;
    ok = std::string(96, sign);
    deep = ok + sign;
    EXPECT_TRUE(eval(ok + "1").has_value()) << sign;
    EXPECT_EQ(eval(deep + "1").error().message(), "expression nesting too deep") << sign;
  }
}

TEST(Expr, ArraysAndTypeOnce) {
  Env env;
  ASSERT_TRUE(env.dim_array("A", 3).has_value());
  // This call counts from 0 while deck expressions count from 1, so offset 2 is the element read
  // as A(3). A(2.5) rounds to that same element and finds 7, and elements not yet written read as
  // 0.
  ASSERT_TRUE(env.set_array_element("A", 2, 7.0).has_value());
  EXPECT_EQ(*eval("A(1)", env), 0.0);
  EXPECT_EQ(*eval("A(2.5)", env), 7.0);
  EXPECT_EQ(eval("A(0)", env).error().message(), "array index 0 out of bounds for `A` (length 3)");
  EXPECT_EQ(eval("A(4)", env).error().message(), "array index 4 out of bounds for `A` (length 3)");
  EXPECT_EQ(eval("A", env).error().message(), "undefined variable `A`");
  // Offset 3 is reported as index 4, so the message uses the deck's own counting.
  EXPECT_EQ(env.set_array_element("A", 3, 1.0).error().message(),
            "array index 4 out of bounds for `A` (length 3)");
  EXPECT_EQ(env.set_array_element("B", 0, 1.0).error().message(), "undefined variable `B`");

  ASSERT_TRUE(env.set_list("L", {1, 2}).has_value());
  // A name keeps the kind it was first given. A new value of the same kind is allowed, as X shows
  // below, but a list cannot become a scalar or an array.
  EXPECT_EQ(env.set_scalar("L", 3).error().message(),
            "`L` is already defined as a different kind (type-once)");
  EXPECT_EQ(env.dim_array("L", 2).error().message(),
            "`L` is already defined as a different kind (type-once)");
  EXPECT_EQ(eval("L", env).error().message(), "undefined variable `L`");
  ASSERT_TRUE(env.set_scalar("X", 1).has_value());
  ASSERT_TRUE(env.set_scalar("X", 2).has_value());
  EXPECT_EQ(eval("X(1)", env).error().message(), "unknown function or array `X`");
  EXPECT_EQ(env.kind_of("X"), "scalar");
  EXPECT_EQ(env.kind_of("L"), "list");
  EXPECT_EQ(env.kind_of("A"), "array");
  EXPECT_EQ(env.kind_of("x"), std::nullopt);
  // Dimensioning an existing array again replaces it, here shrinking it from 3 elements to 2.
  ASSERT_TRUE(env.dim_array("A", 2).has_value());
  EXPECT_EQ(env.array("A")->size(), 2u);
}

TEST(Expr, StoredValuesAreBounded) {
  Env env;
  // The size has to be checked before memory is requested, since 10^15 doubles could not be
  // allocated. The refused name must also stay undefined.
  EXPECT_EQ(env.dim_array("A", 1000000000000000ull).error().message(),
            "`A` would take the deck's variables past 20000000 stored values");
  EXPECT_FALSE(env.kind_of("A").has_value());
  ASSERT_TRUE(env.dim_array("A", 10000000).has_value());
  // Two arrays of 10000000 reach the limit of 20000000 exactly, which is allowed. After that even
  // a list with one value is refused, because arrays and lists share one total.
  ASSERT_TRUE(env.dim_array("B", 10000000).has_value());
  EXPECT_EQ(env.dim_array("C", 10000000).error().message(),
            "`C` would take the deck's variables past 20000000 stored values");
  EXPECT_EQ(env.set_list("L", std::vector<double>(1, 0.0)).error().message(),
            "`L` would take the deck's variables past 20000000 stored values");
  // Replacing an array frees what it held.
  ASSERT_TRUE(env.dim_array("B", 1).has_value());
  // With B cut to one element the total is 10000001, so another 100 values fit.
  EXPECT_TRUE(env.set_list("L", std::vector<double>(100, 0.0)).has_value());
}

TEST(Condition, Truth) {
  Env env;
  ASSERT_TRUE(env.set_scalar("A", 2).has_value());
  // Keywords work in upper or lower case, and a nonzero number such as 0.5 counts as true.
  // Equality is exact, so 0.1+0.2 differs from 0.3. An opening parenthesis may start either an
  // arithmetic operand, as in (A + 1) > 2, or a whole condition, as in (1 > 2) OU (3 = 3), and
  // both have to parse.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1 OU 0", true},        {"1 ET 0", false},    {"NON 0", true},
      {"non 1", false},        {"0 ou 1", true},     {"(1 > 2) OU (3 = 3)", true},
      {"(A + 1) > 2", true},   {"A ET 0.5", true},   {"0.1+0.2 = 0.3", false},
      {"A <> 2", false},       {"A <= 2", true},     {"A >= 3", false},
      {"A < 3 ET A > 1", true}, {"NON (A = 2)", false}, {"((A = 2))", true},
  };
  for (const auto& [text, truth] : cases) {
    auto v = condition(text, env);
    ASSERT_TRUE(v.has_value()) << text << ": " << v.error().message();
    EXPECT_EQ(*v, truth) << text;
  }
  // The left side is already true, yet the right side is still evaluated, so its undefined
  // variable is reported.
  EXPECT_EQ(condition("1 OU B = 1", env).error().message(), "undefined variable `B`");
  EXPECT_EQ(condition("(A = 2", env).error().message(),
            "unexpected token in expression: expected ')' closing a parenthesized boolean "
            "sub-condition");
  // Each operand of a comparison must be finite by itself. Infinity > 1 would otherwise count as
  // true.
  EXPECT_EQ(condition("1/0 > 1", env).error().message(),
            "expression evaluated to a non-finite value (division by zero, or sqrt/log of a "
            "negative)");
}

}  // namespace
