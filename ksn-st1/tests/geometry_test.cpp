// NOEUD, GENER, BARRE, BETA, ART and EXC: deck lines to model records, and their refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_fixture.hpp"
#include "ksn/st1/geometry.hpp"
#include "ksn/st1/model_records.hpp"
#include "token_fixture.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;
using ksn::model::Bar;
using ksn::model::Node;
using ksn::model::Vec3;

// Checks the deck lines that create nodes and bars and set bar attributes. Most tests are tables:
// model_of reads a small deck and the resulting nodes or bars are compared, while error_of gives
// the refusal text with its line number. Bars need their joints and attributes need their bars, so
// decks start with a common prefix of declarations, which also shifts the line number in the
// messages. The last test drives the commands directly on a BuilderState, to see what a failed
// command leaves behind.
const std::string kEnded = "malformed value: expected a numeric value but the command ended early";

TEST(Noeud, Positions) {
  struct Case {
    // The option matters because it decides whether Z is kept.
    std::string option, deck;
    std::vector<Node> nodes;
  };
  // A second NOEUD replaces the whole position: Y 2 followed by X 1 leaves Y at 0. Within one line
  // the last value of a repeated axis wins. Ids are truncated, so 2.7 is node 2. A row that starts
  // with a number continues the previous NOEUD, even after an assignment: with X = 3, the row "3
  // 2*X 0" puts node 3 at 6. In "2*2 -1" the blank before the minus starts a second value, giving
  // 4 and -1 rather than 3.
  const std::vector<Case> cases = {
      {"plane", "NOEUD 3 1.5 2", {{3, {1.5, 2, 0}}}},
      {"plane", "NOEUD 3 1.5 2 9", {{3, {1.5, 2, 0}}}},
      {"spatiale", "NOEUD 3 1.5 2 9", {{3, {1.5, 2, 9}}}},
      {"plane", "NOEUD 4 Y 2\nNOEUD 4 X 1", {{4, {1, 0, 0}}}},
      {"spatiale", "NOEUD 4 Z 7", {{4, {0, 0, 7}}}},
      {"plane", "NOEUD 4 Z 7", {{4, {0, 0, 0}}}},
      {"grill", "NOEUD 4 z 7 x 2 X 3", {{4, {3, 0, 0}}}},
      {"plane", "NOEUD 1 A 3 0 0", {{1, {}}, {2, {}}, {3, {}}}},
      {"plane", "NOEUD 1 0 0\nNOEUD 2 1 0\nNOEUD TOUT 5 5", {{1, {5, 5, 0}}, {2, {5, 5, 0}}}},
      {"plane", "NOEUD 2.7 1 1", {{2, {1, 1, 0}}}},
      {"plane", "NOEUD 1 0 0\n2 1 0\nX = 3\n3 2*X 0", {{1, {}}, {2, {1, 0, 0}}, {3, {6, 0, 0}}}},
      {"plane", "NOEUD\nNOEUD 5 2*2 -1", {{5, {4, -1, 0}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(model_of(c.deck, c.option).nodes, c.nodes) << c.deck;
}

TEST(Noeud, Refusals) {
  // The same line is accepted under plane, where two coordinates are enough.
  EXPECT_EQ(error_of("NOEUD 3 1.5 2", "spatiale"), "parse error: line 1: " + kEnded);
  // One surplus number is tolerated as an ignored Z, so the message names the 4 and not the 3.
  EXPECT_EQ(error_of("NOEUD 3 1 2 3 4"),
            "parse error: line 1: malformed noeud: unexpected tokens after NOEUD <list> <coords>: "
            "Some(Number(4.0, true))");
  EXPECT_EQ(error_of("NOEUD 3 X 1 W 2"),
            "parse error: line 1: malformed noeud: unexpected tokens after NOEUD <list> <coords>: "
            "Some(Ident(\"W\"))");
  // A row opening with an unknown name is read as more NOEUD values, so the complaint is about a
  // variable and not about a command.
  EXPECT_EQ(error_of("NOEUD 1 0 0\nfoo 3"), "parse error: line 2: undefined variable `foo`");
  EXPECT_EQ(error_of("NOEUD 1 0 0\n-3 0 0 0"),
            "parse error: line 2: malformed ?: command must start with a keyword, got Some(Minus)");
}

TEST(Gener, NodesAndBars) {
  struct Case {
    std::string deck;
    std::vector<Node> nodes;
    std::vector<std::array<long, 3>> bars;  // id, n1, n2
  };
  // Nodes 0 to 5 at the origin, for the generated bars to join.
  const std::string joints = "NOEUD 0 A 5 0 0\n";
  // Node 0 is there because a bar clause that is left out starts both joints at 0. These nodes
  // reappear in the expected model, since the whole node list is compared.
  const std::vector<Node> at_origin = {{0, {}}, {1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}};
  // The numbers after a clause word are a start and a step: ID 10 5 gives 10, 15, 20. Without a
  // step, ids advance by 1 and coordinates stay put. A fractional ID is rounded, not truncated as
  // in NOEUD: 2.5 gives node 3. A count of 0 ends the command before the kind is judged, so POUTRE
  // passes there, and -0.4 also counts as 0.
  const std::vector<Case> cases = {
      {"GENER 3 NOEUD ID 10 5 X 0 2.5", {{10, {0, 0, 0}}, {15, {2.5, 0, 0}}, {20, {5, 0, 0}}}, {}},
      {joints + "GENER 4 BARRE ID 1 DE 1 1 A 2 1", at_origin, {{1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {4, 4, 5}}},
      {joints + "GENER 2 BARRE", at_origin, {{1, 0, 0}, {2, 0, 0}}},
      {"GENER 0 POUTRE", {}, {}},
      {"GENER -0.4 NOEUD", {}, {}},
      {"GENER 2 NOEUD ID 2.5 X 3", {{3, {3, 0, 0}}, {4, {3, 0, 0}}}, {}},
      {"GENER 2 noeud ID 5 Z 1 2 Y 1", {{5, {0, 1, 1}}, {6, {0, 1, 3}}}, {}},
      {"K = 2\nGENER 2 NOEUD X 1 K", {{1, {1, 0, 0}}, {2, {3, 0, 0}}}, {}},
  };
  for (const auto& c : cases) {
    const auto m = model_of(c.deck);
    EXPECT_EQ(m.nodes, c.nodes) << c.deck;
    // Fatal on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(m.bars.size(), c.bars.size()) << c.deck;
    for (std::size_t i = 0; i < c.bars.size(); ++i) {
      // Generated bars start with section 1 and material 1, like those written with BARRE.
      EXPECT_EQ(m.bars[i], (Bar{.id = c.bars[i][0], .n1 = c.bars[i][1], .n2 = c.bars[i][2],
                                .section = 1, .material = 1}))
          << c.deck;
    }
  }
}

TEST(Gener, Refusals) {
  // POUTRE is refused here because the count is 1. A count of -1 is out of range, although -0.4 is
  // accepted as zero.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GENER 1 POUTRE", "malformed gener: poutre"},
      {"GENER 1000001 NOEUD", "malformed gener: count out of range: 1000001"},
      {"GENER -1 NOEUD", "malformed gener: count out of range: -1"},
      {"GENER", kEnded},
      {"GENER 2", "malformed gener: expected NOEUD/BARRE"},
      {"GENER 2 3", "malformed gener: expected NOEUD/BARRE"},
      {"GENER 2 NOEUD 3 4", "malformed gener: clause keyword, got Number(3.0, true)"},
      {"GENER 2 NOEUD X", kEnded},
  };
  for (const auto& [deck, message] : cases) EXPECT_EQ(error_of(deck), "parse error: line 1: " + message) << deck;
}

TEST(Barre, DefinitionsAndResets) {
  const std::string joints = "NOEUD 1 A 8 0 0\n";
  // All spellings give the same bar. DE and A may be left out independently, and joint numbers are
  // truncated: 3.9 and 8.2 mean 3 and 8.
  for (const std::string line : {"BARRE 5 3 8", "BARRE 5 DE 3 A 8", "BARRE 5 DE 3 8", "BARRE 5 3 A 8",
                                 "barre 5 de 3 a 8", "BARRE 5 3.9 8.2"}) {
    const auto m = model_of(joints + line);
    ASSERT_EQ(m.bars.size(), 1u) << line;
    EXPECT_EQ(m.bars[0], (Bar{.id = 5, .n1 = 3, .n2 = 8, .section = 1, .material = 1})) << line;
  }
  // This A belongs to the id list and does not separate the joints, so bars 1, 2 and 3 all run
  // from 4 to 5.
  const auto ranged = model_of(joints + "BARRE 1 A 3 4 5");
  ASSERT_EQ(ranged.bars.size(), 3u);
  for (const Bar& b : ranged.bars) EXPECT_EQ(std::pair(b.n1, b.n2), std::pair(4L, 5L));

  // Defining bar 7 again keeps one record but returns its angle, releases, offsets and material to
  // their defaults. Bar 8, with both ends on one node, is accepted.
  const auto reset = model_of(joints +
      "BARRE 7 1 2\nBETA 7 0.3\nART 7 OR RY\nEXC 7 OR 1 2\nCONS 7 E 3\nBARRE 7 2 3\nBARRE 8 1 1");
  ASSERT_EQ(reset.bars.size(), 2u);
  EXPECT_EQ(reset.bars[0], (Bar{.id = 7, .n1 = 2, .n2 = 3, .section = 1, .material = 1}));
  EXPECT_EQ(error_of("BARRE 5 3 8 9"),
            "parse error: line 1: malformed barre: unexpected tokens after BARRE <list> [DE] <j1> "
            "[A] <j2>: Some(Number(9.0, true))");
  EXPECT_EQ(error_of("BARRE 5 3"), "parse error: line 1: " + kEnded);
}

TEST(BarAttributes, Values) {
  const std::string bars = "NOEUD 1 A 4 0 0 0\nBARRE 1 1 2\nBARRE 2 2 3\nBARRE 9 3 4\n";
  // 9.5 is truncated and finds bar 9, which is third in the list. Indexes into m.bars are
  // positions, not ids.
  auto m = model_of(bars + "BETA 9.5 0.5\nBETA 1, 2 -0.25");
  EXPECT_EQ(m.bars[2].beta, 0.5);
  EXPECT_EQ(m.bars[0].beta, -0.25);
  EXPECT_EQ(m.bars[1].beta, -0.25);

  // An ART line replaces the bar's releases instead of adding to them: bar 2 keeps just the second
  // line's RY at EX, and a bare OR clears bar 9.
  m = model_of(bars + "ART 1 OR RY EX RZ\nART 2 OR RY\nART 2 EX RY\nART 9 OR RY RZ\nART 9 OR");
  EXPECT_EQ(m.bars[0].releases, (ksn::model::EndReleases{.ry_or = true, .rz_ex = true}));
  EXPECT_EQ(m.bars[1].releases, (ksn::model::EndReleases{.ry_ex = true}));
  EXPECT_EQ(m.bars[2].releases, ksn::model::EndReleases{});

  struct Exc {
    std::string option, line;
    // Empty means the side was not named; a side named without coordinates is a zero vector
    // instead.
    std::optional<Vec3> origin, extremity;
  };
  // As with ART, a second EXC drops what the first one set, so the origin offset 9 9 is gone. If
  // one line names a side twice, the last values stand. Under plane a keyed Z is read and dropped.
  const std::vector<Exc> offsets = {
      {"plane", "EXC 2 OR 9 9\nEXC 2 EX 0 0.25", std::nullopt, Vec3{0, 0.25, 0}},
      {"spatiale", "EXC 2 OR X 0.1 Z 0.3", Vec3{0.1, 0, 0.3}, std::nullopt},
      {"plane", "EXC 2 OR X 0.1 Z 0.3", Vec3{0.1, 0, 0}, std::nullopt},
      {"spatiale", "EXC 2 OR 1 2 3", Vec3{1, 2, 3}, std::nullopt},
      {"plane", "EXC 2 OR EX 0.5", Vec3{}, Vec3{0.5, 0, 0}},
      {"plane", "EXC 2 OR 0.1 OR 0.2", Vec3{0.2, 0, 0}, std::nullopt},
      {"plane", "EXC 2 OR 0.1 EX y 3", Vec3{0.1, 0, 0}, Vec3{0, 3, 0}},
      {"plane", "EXC 2 EX", std::nullopt, Vec3{}},
      {"plane", "EXC\nEXC 2 OR 1 1", Vec3{1, 1, 0}, std::nullopt},
  };
  for (const auto& c : offsets) {
    const auto bars_of = model_of(bars + c.line, c.option).bars;
    // Index 1 is bar 2, the one every offset line addresses.
    EXPECT_EQ(bars_of[1].ecc_or, c.origin) << c.option << " " << c.line;
    EXPECT_EQ(bars_of[1].ecc_ex, c.extremity) << c.option << " " << c.line;
  }
}

TEST(BarAttributes, Refusals) {
  const std::string bars = "NOEUD 1 A 3 0 0\nBARRE 1 1 2\nBARRE 2 2 3\n";
  // An unknown bar is shown as written, 9.5, although the lookup truncates it. The three numbers
  // after OR are fine under spatiale but one too many here.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"BETA", "malformed beta: expected a bar list and an angle"},
      {"BETA 1", "malformed beta: expected an angle after the bar list"},
      {"BETA 1 0.5 3", "malformed beta: unexpected tokens after BETA <list> <angle>"},
      {"BETA 9.5 0.5", "malformed beta: unknown bar 9.5 (declare it with BARRE/GENER before BETA)"},
      {"ART", "malformed art: expected a bar list and an OR/EX release clause"},
      {"ART 1 RY", "malformed art: RY must follow an OR/EX side keyword"},
      {"ART 1 RZ OR", "malformed art: RZ must follow an OR/EX side keyword"},
      {"ART 1", "malformed art: ART needs at least one OR/EX side (an empty ART would clear no specific releases)"},
      {"ART 1 OR RX", "malformed art: unknown ART keyword 'rx' (expected OR/EX/RY/RZ)"},
      {"ART 1 OR 3", "malformed art: expected OR/EX/RY/RZ, got Some(Number(3.0, true))"},
      {"ART 9 OR", "malformed art: unknown bar 9 (declare it with BARRE/GENER before ART)"},
      {"EXC 2 OR 1 2 3", "malformed exc: expected OR/EX, got Some(Number(3.0, true))"},
      {"EXC 2 MI 1", "malformed exc: unknown EXC keyword 'mi' (expected OR/EX)"},
      {"EXC 2 OR X 1 W 2", "malformed exc: unknown EXC coordinate 'w' (expected X/Y/Z)"},
      {"EXC 2 OR X 1 (2)", "malformed exc: expected X/Y/Z or OR/EX, got Some(LParen)"},
      {"EXC 2 OR Foo", "malformed exc: unexpected EXC token 'Foo' (expected X/Y/Z, a coordinate, or OR/EX)"},
      {"EXC 2", "malformed exc: EXC needs at least one OR/EX side with offset coordinates"},
      {"EXC 1, 5 OR 1 1", "malformed exc: unknown bar 5 (declare it with BARRE/GENER before EXC)"},
  };
  for (const auto& [line, message] : cases) {
    EXPECT_EQ(error_of(bars + line), "parse error: line 4: " + message) << line;
  }
}

TEST(BarAttributes, KeywordsAreJudgedBeforeAnyBarChanges) {
  BuilderState state;
  for (const ksn::model::Id node : {1, 2}) ASSERT_TRUE(set_node(state, "noeud", node, Vec3{}).has_value());
  ASSERT_TRUE(define_bar(state, "barre", 1, 1, 2).has_value());
  // The stream holds what follows the command word. The valid EX RY comes before the bad RX, so a
  // command that applied words as it read them would leave a release behind.
  const TokenStream art = stream_of("1 EX RY EX RX");
  EXPECT_FALSE(cmd_art(state, Toks(art)).has_value());
  const TokenStream exc = stream_of("1 OR 1 2 EX Foo");
  EXPECT_FALSE(cmd_exc(state, Toks(exc)).has_value());
  // Equality with a fresh bar covers releases and offsets together, after both failed commands.
  EXPECT_EQ(state.deck.model.bars[0], (Bar{.id = 1, .n1 = 1, .n2 = 2, .section = 1, .material = 1}));
  // An undefined bar stops the command after the bars before it in the list.
  const TokenStream beta = stream_of("1, 4 0.5");
  EXPECT_FALSE(cmd_beta(state, Toks(beta)).has_value());
  EXPECT_EQ(state.deck.model.bars[0].beta, 0.5);
}

}  // namespace
