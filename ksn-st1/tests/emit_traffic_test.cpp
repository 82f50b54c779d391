// The EXEC SURCH section: the TABLIER carriageway as the LM1 worst placement per support.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ksn/st1/emit.hpp"

namespace {

using namespace ksn::st1;
namespace model = ksn::model;

/// Three nodes, two bars, supports on nodes 3, 1 and 3 again, and a TABLIER of width 7.
Deck traffic_deck(model::AnalysisOption option = model::AnalysisOption::Plane) {
  Deck deck;
  deck.model.option = option;
  for (int i = 1; i <= 3; ++i) deck.model.nodes.push_back({.id = i});
  deck.model.bars = {{.id = 1, .n1 = 1, .n2 = 2}, {.id = 2, .n1 = 2, .n2 = 3}};
  deck.model.supports = {{.node = 3}, {.node = 1}, {.node = 3}};
  // The empty bar list stands for every bar of the model. The width of 7 m matters to the expected
  // texts, which speak of two lanes of 3.5 m.
  deck.carriageway = TablierRecord{{}, 7.0, 1, 1};
  return deck;
}

std::string traffic_section(const Deck& deck) {
  std::string out;
  emit_traffic(out, deck);
  return out;
}

constexpr const char* kHeader =
    "\n# ===== EXEC SURCH -- traffic moving-load influence-line analysis (manual ch.7) =====\n";
// This text holds only for the fixture's 7 m width and traffic class 1. The class test below looks
// up the words "traffic class 1" and overwrites the digit, so a change of wording here has to keep
// them.
constexpr const char* kLm1Note =
    "# NOTE: the deck's LM1/Bc/Bt/Mc120/AL/LM3 surcharge cases are represented by the EN 1991-2 LM1 lane loads of "
    "traffic class 1 (tandems and UDLs) on the 2 lanes of 3.5 m that Model.add_carriageway divides the TABLIER "
    "width of 7 m into (equal Fascicule 61 lanes, not the 3 m notional lanes of EN 1991-2, which "
    "InfluenceLine.lm1_en_worst_placement places), at their worst on each support's reaction influence line. The "
    "placements and the printed reactions are in kN, whatever force unit the model is written in. Reproduce a "
    "specific model with Carriageway.lm3(...) / InfluenceLine.worst_placement(...) as needed.\n";

// Supports on nodes 3, 1 and 3 give one block for node 3 and then one for node 1: the repeat is
// dropped and the order is that of first appearance, not of the ids. The load nodes are listed in
// model order. Each lane gets a weight of -1 because traffic pushes against the positive direction
// of the component observed.
TEST(EmitTraffic, EverySupportedNodeOnceInOrderOfItsFirstSupport) {
  EXPECT_EQ(traffic_section(traffic_deck()),
            std::string(kHeader) + kLm1Note +
                "traffic_results = {}\n"
                "_cw = m.add_carriageway([bars[1], bars[2]], 7, 1)\n"
                "_down = [-1] * _cw.lane_count  # traffic acts along -dy\n"
                "_tload_nodes = [nodes[1], nodes[2], nodes[3]]\n"
                "il_r3 = m.influence_line(\"reaction\", load_nodes=_tload_nodes, load_comp=1, node=nodes[3], comp=1)\n"
                "gp_r3 = il_r3.lm1_worst_placement(_cw, 1, weights=_down)\n"
                "traffic_results[3] = gp_r3\n"
                "__ksn_solves__.append((\"traffic\", gp_r3))\n"
                "print(\"SURCH LM1 lane loads, reaction at node 3 in kN: max=%g min=%g\" % (gp_r3.max, gp_r3.min))\n"
                "il_r1 = m.influence_line(\"reaction\", load_nodes=_tload_nodes, load_comp=1, node=nodes[1], comp=1)\n"
                "gp_r1 = il_r1.lm1_worst_placement(_cw, 1, weights=_down)\n"
                "traffic_results[1] = gp_r1\n"
                "__ksn_solves__.append((\"traffic\", gp_r1))\n"
                "print(\"SURCH LM1 lane loads, reaction at node 1 in kN: max=%g min=%g\" % (gp_r1.max, gp_r1.min))\n");
}

// Grillage and spatial decks load and observe component 2 instead of 1.
TEST(EmitTraffic, LoadComponentFollowsTheOption) {
  for (const auto option : {model::AnalysisOption::Grill, model::AnalysisOption::Spatiale}) {
    const std::string out = traffic_section(traffic_deck(option));
    EXPECT_NE(out.find("load_comp=2, node=nodes[3], comp=2)"), std::string::npos);
    // The searched text also occurs inside load_comp=1, so this one check rules out the old index
    // for both the load and the reaction.
    EXPECT_EQ(out.find("comp=1"), std::string::npos);
  }
}

TEST(EmitTraffic, CarriedBarsAreTheBlocksOrEveryBar) {
  Deck deck = traffic_deck();
  // A block that lists its own bars restricts the carriageway to them, so bar 1 drops out of the
  // call. An empty list, as in the first test, takes both bars.
  deck.carriageway->bars = {2};
  EXPECT_NE(traffic_section(deck).find("_cw = m.add_carriageway([bars[2]], 7, 1)\n"), std::string::npos);
}

TEST(EmitTraffic, ClassesOutOfRangeAreReplacedWithANote) {
  // Each case pairs the two classes in the deck with the notes, the end of the add_carriageway
  // call and the arguments of the placement call that they should produce.
  struct Case {
    std::uint32_t bridge, traffic;
    std::string notes, call, placement;
    /// The traffic class the study places.
    char used;
  };
  const std::string bridge_note = " is out of the Fasc.61 1..3 range -- using class 1.\n";
  const std::string traffic_note = " has no built-in EN LM1 alphas -- using class 2.\n";
  // The two classes are checked independently. A bridge class outside 1 to 3 falls back to 1, and
  // traffic classes 0 and 3 fall back to 2, while 5 and 6 are kept. When both are replaced, as
  // with 0 and 3, the bridge note comes first.
  const std::vector<Case> cases = {
      {0, 3, "# NOTE: TABLIER bridge class 0" + bridge_note + "# NOTE: TABLIER traffic class 3" + traffic_note, "7, 1)",
       "(_cw, 2, weights=_down)", '2'},
      {4, 6, "# NOTE: TABLIER bridge class 4" + bridge_note, "7, 1)", "(_cw, 6, weights=_down)", '6'},
      {3, 0, "# NOTE: TABLIER traffic class 0" + traffic_note, "7, 3)", "(_cw, 2, weights=_down)", '2'},
      {2, 5, "", "7, 2)", "(_cw, 5, weights=_down)", '5'},
  };
  for (const Case& c : cases) {
    Deck deck = traffic_deck();
    deck.carriageway->bridge_class = c.bridge;
    deck.carriageway->traffic_class = c.traffic;
    const std::string out = traffic_section(deck);
    // The study's note names the class it places.
    std::string lm1_note = kLm1Note;
    // The digit sits 14 characters after the start of the match: seven for "traffic", one space,
    // five for "class" and one more space. Only a single character is swapped, which is why the
    // expected class is stored as a char.
    lm1_note[lm1_note.find("traffic class 1") + 14] = c.used;
    // Cutting at the first traffic_results compares everything ahead of the generated statements,
    // so an extra or missing note fails the case, including the last one, where no replacement
    // note is expected.
    EXPECT_EQ(out.substr(0, out.find("traffic_results")), kHeader + c.notes + lm1_note);
    EXPECT_NE(out.find("_cw = m.add_carriageway([bars[1], bars[2]], " + c.call), std::string::npos) << out;
    EXPECT_NE(out.find("gp_r3 = il_r3.lm1_worst_placement" + c.placement), std::string::npos) << out;
  }
}

TEST(EmitTraffic, UnusableBlocksGiveOneNote) {
  // Each refusal keeps the section header and adds one note, with no script statements after it.
  const std::string no_placement =
      std::string(kHeader) +
      "# NOTE: TABLIER carriageway present but the deck has no carried bars / no support to observe a reaction "
      "influence line -- no traffic placement emitted.\n";
  const std::string no_width =
      std::string(kHeader) +
      "# NOTE: TABLIER carriageway width is not determinable from the block (no ZONE_TRANS strips) -- traffic "
      "surcharge not lowered; build the carriageway explicitly with m.add_carriageway(bars, width, class) + "
      "InfluenceLine.lm1_worst_placement(...).\n";
  // The width stays usable here, so the missing support is the only reason for the refusal.
  Deck unsupported = traffic_deck();
  unsupported.model.supports.clear();
  unsupported.carriageway->width = 7.0;
  EXPECT_EQ(traffic_section(unsupported), no_placement);
  // The block lists no bars and the model has none to fall back on, which leaves the carriageway
  // nothing to rest on.
  Deck barless = traffic_deck();
  barless.model.bars.clear();
  EXPECT_EQ(traffic_section(barless), no_placement);
  // NaN and infinity are covered next to zero and a negative width because a plain test for width
  // <= 0 would let both through.
  for (const double width : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    Deck deck = traffic_deck();
    deck.carriageway->width = width;
    EXPECT_EQ(traffic_section(deck), no_width) << width;
  }
  // A width of 2.5 m is finite and positive but below the 3 m of one lane, so it gets a note of
  // its own that quotes the value.
  Deck narrow = traffic_deck();
  narrow.carriageway->width = 2.5;
  EXPECT_EQ(traffic_section(narrow), std::string(kHeader) +
                                         "# NOTE: TABLIER carriageway width 2.5 m holds no traffic lane (lanes are 3 m "
                                         "wide) -- no traffic placement emitted.\n");
  // Without a carriageway the section is empty, header included.
  Deck none = traffic_deck();
  none.carriageway.reset();
  EXPECT_EQ(traffic_section(none), "");
}

// A minus sign cannot be part of a Python variable name, so node -1 gives il_rm1 and gp_rm1. The
// subscripts and the printed text keep the real id -1, which works because the script's nodes
// object is a dictionary, where -1 is a key and not the last position.
TEST(EmitTraffic, NegativeNodeIdsMakeValidNames) {
  Deck deck = traffic_deck();
  deck.model.nodes.push_back({.id = -1});
  deck.model.supports = {{.node = -1}};
  const std::string out = traffic_section(deck);
  EXPECT_NE(out.find("il_rm1 = m.influence_line(\"reaction\", load_nodes=_tload_nodes, load_comp=1, node=nodes[-1], "
                     "comp=1)\ngp_rm1 = il_rm1.lm1_worst_placement(_cw, 1, weights=_down)\ntraffic_results[-1] = gp_rm1\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("reaction at node -1 in kN: max=%g min=%g\" % (gp_rm1.max, gp_rm1.min))"), std::string::npos);
}

}  // namespace
