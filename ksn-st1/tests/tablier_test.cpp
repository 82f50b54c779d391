// The TABLIER block of the lenient converter: carriageway bars, strip widths and classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_fixture.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;

const std::string kBars = "NOEUD 1 0 0\nNOEUD 2 1 0\nNOEUD 3 2 0\nBARRE 1 1 2\nBARRE 2 2 3\n";

TEST(Tablier, Rows) {
  struct Case {
    std::string rows;
    TablierRecord expected;
  };
  const std::vector<Case> cases = {
      {"", {{}, 0.0, 1, 1}},
      {"ZONE_TRANS\n1 LARG 3.5\n2 LARG 3.5", {{}, 7.0, 1, 1}},
      {"ZONE_TRANS\n1 LARG 3.5\n2 LARG 3.5\n3 LARG 3.5 + 0.5", {{}, 11.0, 1, 1}},
      {"ZONE_TRANS\n1 VOIE LARG 3 * 2\n1 LARG 3 5\n2 3\nLARG 3.5\n3 LARG 1", {{}, 6.0, 1, 1}},
      {"ZONE_TRANS\n1 LARG 2\nCLASSE 2\nZONE_TRANS\n1 LARG 1", {{}, 3.0, 2, 1}},
      {"CLASSE 2\nCLASSE TRAFIC 3", {{}, 0.0, 2, 3}},
      {"CLASSE -4\nCLASSE TRAFIC 2.5", {{}, 0.0, 0, 3}},
      {"CLASSE 2\nCLASSE\nCLASSE TRAFIC 2\nCLASSE TRAFIC\nCLASSE 1 2", {{}, 0.0, 2, 2}},
      {"BARRE 1 A 2\nBARRE 2", {{2}, 0.0, 1, 1}},
      {"BARRE TOUT\nBARRE VIDE,", {{1, 2}, 0.0, 1, 1}},
  };
  for (const Case& c : cases) {
    const Deck d = lenient_deck(kBars + "TABLIER\n" + c.rows + "\nFIN\n");
    ASSERT_TRUE(d.carriageway) << c.rows;
    EXPECT_EQ(*d.carriageway, c.expected) << c.rows;
  }
}

TEST(Tablier, LastBlockWinsAndAnOpenBlockIsKept) {
  EXPECT_FALSE(lenient_deck(kBars).carriageway);
  const Deck d = lenient_deck(kBars + "TABLIER\nCLASSE 3\nFIN\nTABLIER 'b'\nBARRE 1\nZONE_TRANS\n1 LARG 4");
  ASSERT_TRUE(d.carriageway);
  EXPECT_EQ(*d.carriageway, (TablierRecord{{1}, 4.0, 1, 1}));
  // The strict interpreter skips the block.
  Outcome strict = read_deck(kBars + "TABLIER\nCLASSE 3\nFIN\n");
  ASSERT_TRUE(strict.deck) << strict.error;
  EXPECT_FALSE(strict.deck->carriageway);
}

}  // namespace
