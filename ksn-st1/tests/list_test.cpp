// Id lists and value lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ksn/st1/list.hpp"
#include "token_fixture.hpp"

namespace {

using namespace ksn::st1;
using ksn::st1::testing::stream_of;

// Checks how id lists are read from tokens and turned into values. The read helper lexes a text,
// passes it to read_id_list with the variables of an Env, and returns the list with the number of
// tokens consumed, which tells a caller where the rest of its command begins. The tests cover
// ranges, variables, refusals, the size limits and the expansion of TOUT by resolve_id_list.
struct Read {
  IdList list;
  std::size_t used = 0;
};

std::expected<Read, ListError> read(std::string_view text, const Env& env) {
  const TokenStream s = stream_of(text);
  auto r = read_id_list(Toks(s), env);
  if (!r) return std::unexpected(r.error());
  return Read{r->first, r->second};
}

TEST(IdList, Lists) {
  Env env;
  ASSERT_TRUE(env.set_list("L", {4, 5}).has_value());
  ASSERT_TRUE(env.set_scalar("N", 3).has_value());
  ASSERT_TRUE(env.set_scalar("K", 2).has_value());
  struct Case {
    std::string text;
    std::vector<double> values;
    std::size_t used;
  };
  // Reading stops at the first token that cannot continue the list, so KEY is left over. Blanks
  // matter: "N+1" is one element worth 4, whereas "N + 1" ends after N. A trailing comma after a
  // number is consumed.
  const std::vector<Case> cases = {
      {"1 A 5", {1, 2, 3, 4, 5}, 3},
      {"5 a 1", {5, 4, 3, 2, 1}, 3},
      {"1 A 10 PAS 3", {1, 4, 7, 10}, 5},
      {"0 A 1 pas 0.25", {0, 0.25, 0.5, 0.75, 1}, 5},
      {"3 A 3", {3}, 3},
      {"VIDE", {}, 1},
      {"1, VIDE, 3", {1, 3}, 5},
      {"L, 6", {4, 5, 6}, 3},
      {"1, 2,", {1, 2}, 4},
      {"N+1, 2*K", {4, 4}, 7},
      {"N + 1", {3}, 1},
      {"1, 2, 5 A 8 KEY", {1, 2, 5, 6, 7, 8}, 7},
  };
  for (const auto& c : cases) {
    auto r = read(c.text, env);
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().message();
    EXPECT_FALSE(r->list.all) << c.text;
    EXPECT_EQ(r->list.values, c.values) << c.text;
    EXPECT_EQ(r->used, c.used) << c.text;
  }
  // TOUT yields a flag and no values, since the ids it stands for are not known here; the 3 is
  // left unread.
  for (const std::string text : {"TOUT", "tout 3"}) {
    auto r = read(text, env);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->list.all);
    EXPECT_EQ(r->used, 1u);
  }
}

TEST(IdList, Refusals) {
  Env env;
  ASSERT_TRUE(env.set_list("L", {4, 5}).has_value());
  const std::string empty = "empty list element (a doubled or trailing comma)";
  // A trailing comma is refused after VIDE or a list variable, unlike after a plain number. A step
  // must land exactly on the end: from 1 by 4 gives 1, 5, 9 and misses 10.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1 A 10 PAS 4", "interval `pas` step does not evenly divide the range"},
      {"1 A 10 PAS -1", "interval `pas` step points away from the range end"},
      {"1 A 10 PAS 0", "interval `pas` step of zero"},
      {"0 A 1E8", "interval expands to too many points"},
      {"VIDE,", empty},
      {"L,", empty},
      {"1 A", "missing range end after A"},
      {"1 A, 3", "missing range end after A"},
      {"1 A 2 PAS", "missing range step after PAS"},
      {"1, 5 A 7 PAS, 9", "missing range step after PAS"},
      {"", empty},
      {"1,,2", "unexpected token in expression: Comma"},
      {"3, TOUT", "undefined variable `TOUT`"},
  };
  for (const auto& [text, message] : cases) {
    auto r = read(text, env);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().message(), message) << text;
  }
}

TEST(IdList, LongRangesAndGrowthAreBounded) {
  Env env;
  auto r = read("0 A 1E7", env);
  ASSERT_TRUE(r.has_value());
  // Both ends are included, hence one value more than 1E7.
  EXPECT_EQ(r->list.values.size(), 10000001u);
  EXPECT_EQ(r->list.values.back(), 1e7);

  // L = L, L doubles a list: one read holds at most 10000001 values.
  ASSERT_TRUE(env.set_list("L", std::vector<double>(1000001, 1.0)).has_value());
  std::size_t doublings = 0;
  for (;;) {
    auto twice = read("L, L", env);
    if (!twice) {
      EXPECT_EQ(twice.error().message(), "list holds more than 10000001 values");
      break;
    }
    ASSERT_TRUE(env.set_list("L", std::move(twice->list.values)).has_value());
    ++doublings;
  }
  // The sizes run 1000001, 2000002, 4000004, 8000008; the next doubling would hold 16000016 and is
  // refused.
  EXPECT_EQ(doublings, 3u);
}

TEST(IdList, ResolveAll) {
  const std::vector<std::int64_t> ids = {7, 3, 9};
  Env env;
  // The ids come back in the order given, not sorted. A written list passes through unchanged,
  // with its duplicate and without a check that 1 is among the ids.
  EXPECT_EQ(resolve_id_list(IdList{true, {}}, ids, env), (std::vector<double>{7, 3, 9}));
  EXPECT_EQ(resolve_id_list(IdList{false, {1, 1}}, ids, env), (std::vector<double>{1, 1}));
  // TOUT makes every id it stands for; a written list was counted when it was read.
  EXPECT_EQ(env.take_values_made(), 3u);
}

}  // namespace
