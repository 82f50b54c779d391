// The reader's bounds on hostile decks: nesting depth and alias repetition.
#include <gtest/gtest.h>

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

TEST(DeckLimits, SurplusArrayItemsAreCountedNotRead) {
  // The fourth item nests 200 levels deep: it is passed over, so its depth does not count.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string deck = "option: plane\nbars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, "
                           "ecc_or: [1, 2, 3, " + deep + ", x]}]\n";
  EXPECT_EQ(outcome(deck),
            "bars[0].ecc_or: invalid length 5, expected sequence of 3 elements at line 2 column 63");
}

}  // namespace
