// The reader's bounds on hostile decks: nesting depth and alias repetition.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ksn/io/deck_reader.hpp"

namespace {

std::string outcome(const std::string& deck) {
  auto read = ksn::io::read_model_dto(deck);
  return read ? std::string("read") : read.error().message();
}

std::string nested(int levels) {
  return "option: plane\nunits: " + std::string(levels, '[') + std::string(levels, ']') + "\n";
}

TEST(DeckLimits, NestingStopsAtLevel129) {
  // The root mapping is level 1: 127 sequences inside it read, 128 do not.
  EXPECT_EQ(outcome(nested(127)), "read");
  EXPECT_EQ(outcome(nested(128)), "recursion limit exceeded at line 2 column 135");
}

TEST(DeckLimits, SelfReferencingAnchorHitsTheNestingLimit) {
  EXPECT_EQ(outcome("option: plane\nunits: &a [*a]\n"), "recursion limit exceeded at line 2 column 8");
}

TEST(DeckLimits, BillionLaughsIsRefused) {
  std::string deck = "option: plane\nunits:\n  a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  std::string previous = "a";
  for (char level = 'b'; level <= 'k'; ++level) {
    deck += std::string("  ") + level + ": &" + level + " [";
    for (int k = 0; k < 10; ++k) deck += (k == 0 ? "*" : ", *") + previous;
    deck += "]\n";
    previous = std::string(1, level);
  }
  EXPECT_EQ(outcome(deck), "repetition limit exceeded");
}

TEST(DeckLimits, WideRepetitionOfALargeNodeIsRefused) {
  // Few aliases, each repeating a long list: counting alias occurrences alone would let
  // this 22 kB deck build 200 000 loads; the repeated events are what is bounded.
  std::string deck = "option: plane\nload_cases:\n  - id: 0\n    loads: &loads [";
  for (int k = 0; k < 500; ++k) deck += (k == 0 ? "" : ", ") + std::string("{type: self_weight}");
  deck += "]\n";
  for (int k = 1; k <= 400; ++k) deck += "  - {id: " + std::to_string(k) + ", loads: *loads}\n";
  EXPECT_EQ(outcome(deck), "repetition limit exceeded");
}

TEST(DeckLimits, ModestRepetitionReads) {
  std::string deck = "option: plane\nload_cases:\n  - id: 0\n    loads: &loads [";
  for (int k = 0; k < 50; ++k) deck += (k == 0 ? "" : ", ") + std::string("{type: self_weight}");
  deck += "]\n";
  for (int k = 1; k <= 20; ++k) deck += "  - {id: " + std::to_string(k) + ", loads: *loads}\n";
  auto read = ksn::io::read_model_dto(deck);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->load_cases.size(), 21u);
  EXPECT_EQ(read->load_cases[20].loads.size(), 50u);
}

TEST(DeckLimits, RepetitionIsBoundedToAHundredTimesTheDocumentsEvents) {
  // a is a sequence of 200 events; b repeats it twice (4 events of its own, 404 read); c
  // holds k aliases of b. The document has 216 + k events and replays 400 + 404 k: within
  // 100 times its events up to k = 69.
  const auto deck = [](int k) {
    std::string text = "option: plane\nunits:\n  a: &a [x";
    for (int n = 1; n < 198; ++n) text += ", x";
    text += "]\n  b: &b [*a, *a]\n  c: [*b";
    for (int n = 1; n < k; ++n) text += ", *b";
    return text + "]\n";
  };
  EXPECT_EQ(outcome(deck(69)), "read");
  EXPECT_EQ(outcome(deck(70)), "repetition limit exceeded");
}

TEST(DeckLimits, BombAfterALongListIsRefusedBeforeAnyRepetitionIsBuilt) {
  // A long plain list raises the limit to 100 times its events; nine levels of nine aliases
  // then replay 9^9 of them. The bomb's lower levels alone would fit the limit and be built
  // before the refusal; the whole count is known from the event list first. Read in a
  // child whose address space holds a few times the text, not the limit's worth of values.
  std::string deck = "option: plane\nunits:\n  plain: [1";
  for (int n = 1; n < 100000; ++n) deck += ", 1";
  deck += "]\n  l0: &l0 [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (int level = 1; level <= 9; ++level) {
    deck += "  l" + std::to_string(level) + ": &l" + std::to_string(level) + " [";
    for (int k = 0; k < 9; ++k) deck += (k == 0 ? "*l" : ", *l") + std::to_string(level - 1);
    deck += "]\n";
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t bytes = rlim_t{256} << 20;
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
    ::_exit(outcome(deck) == "repetition limit exceeded" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(DeckLimits, SurplusArrayItemsAreCountedNotRead) {
  // The fourth item nests 200 levels deep: it is passed over, so its depth does not count.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string deck = "option: plane\nbars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, "
                           "ecc_or: [1, 2, 3, " + deep + ", x]}]\n";
  EXPECT_EQ(outcome(deck),
            "bars[0].ecc_or: invalid length 5, expected sequence of 3 elements at line 2 column 63");
}

}  // namespace
