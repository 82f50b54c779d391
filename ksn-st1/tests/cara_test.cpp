// CARA: constant sections and their interning, the SECTION form, CARA VAR blocks and CARA PSE
// soil zones, and their refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "deck_fixture.hpp"
#include "ksn/st1/cara.hpp"
#include "token_fixture.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;
using namespace ksn::model;

// Bars 1 to 3 along X, each 4 m long; bar 2 of the 4 m span from node 2 to node 3.
const std::string kBars =
    "NOEUD 1 0 0 0\nNOEUD 2 4 0 0\nNOEUD 3 8 0 0\nNOEUD 4 12 0 0\nBARRE 1 1 2\nBARRE 2 2 3\nBARRE 3 3 4\n";

std::string detail(const std::string& error) {
  const auto p = error.find(": ", error.find("line "));
  return p == std::string::npos ? error : error.substr(p + 2);
}

// Looks a section up by id, not by position. An unknown id records a failure and yields default
// Props, so the caller's later checks still run; a section of another kind makes std::get throw.
Props constant_of(const Model& m, Id section) {
  for (const Section& s : m.sections) {
    if (s.id == section) return std::get<Constant>(s.kind).props;
  }
  ADD_FAILURE() << "no section " << section;
  return {};
}

TEST(Cara, ConstantSectionsAreShared) {
  // The order of keywords must not matter: rows 1 and 2 give the same properties and share section
  // 1. The first CARA 3 row creates section 2 and the second one finds it again, so four rows
  // leave two sections.
  const Model m = model_of(kBars + "CARA 1 SX 1 IZ 2\nCARA 2 IZ 2 SX 1\nCARA 3 SX 1 IZ 2 VY 0\nCARA 3 SX 1 IZ 2 VY -0.0\nNOEUD 9 0 0");
  ASSERT_EQ(m.sections.size(), 2u);
  EXPECT_EQ(m.bars[0].section, 1);
  EXPECT_EQ(m.bars[1].section, 1);
  EXPECT_EQ(m.bars[2].section, 2);  // VY 0 differs from an absent VY; -0.0 equals 0.0
  const Props p = constant_of(m, 1);
  EXPECT_EQ(p.iy, 2.0);  // PLANE: iy from iz, ix 1e-6
  EXPECT_EQ(p.ix, 1e-6);
  EXPECT_EQ(constant_of(m, 2).vy, 0.0);
  // GRILL: iz from iy, or 1e-6 without either.
  const Model g = model_of(kBars + "CARA 1 SX 1 IY 3\nCARA 2 SX 1", "grill");
  EXPECT_EQ(constant_of(g, 1).iz, 3.0);
  EXPECT_EQ(constant_of(g, 2).iz, 1e-6);
  // The 1e-6 fallback for ix belongs to the plane option; under grill an absent IX stays 0.
  EXPECT_EQ(constant_of(g, 2).ix, 0.0);
}

TEST(Cara, WrappedRowsAndTout) {
  // A row that starts with a property keyword continues the row above it, so IZ and IX join bars 1
  // and 2. TOUT is a bar list and therefore opens a new row.
  const Model m = model_of(kBars + "CARA 1 A 2 SX 0.5 IY 0.01\nIZ 0.02 IX 0.003\nTOUT SX 2\nFIN");
  ASSERT_EQ(m.sections.size(), 2u);
  // Section 1 stays in the model although TOUT has moved its bars to section 2. The written IY
  // 0.01 also holds against the plane rule that would take iy from iz.
  EXPECT_EQ(m.sections[0].kind, (SectionKind{Constant{{.sx = 0.5, .ix = 0.003, .iy = 0.01, .iz = 0.02}}}));
  EXPECT_EQ(m.bars[2].section, 2);
  EXPECT_EQ(m.bars[0].section, 2);  // TOUT re-assigns every bar
  // A SECTION row opens no property row, so the IZ line below it has nothing to continue.
  EXPECT_EQ(detail(error_of(kBars + "CARA 1 SECTION 4\nIZ 0.02")),
            "malformed cara: CARA continuation properties with no preceding bar-list row (a wrapped section row "
            "must follow its `liste SX ..` header)");
  EXPECT_EQ(detail(error_of(kBars + "CARA 1 SX 1 QQ 2")), "malformed cara/cons: unknown keyword 'qq'");
  // A bare CARA opens a block without rows and adds no section of its own.
  EXPECT_EQ(model_of(kBars + "CARA\nCARA 1 SX 4").sections.size(), 1u);
}

// Calls the handler directly with the tokens that follow the word CARA, so the state a whole read
// would have built is set up by hand.
TEST(Cara, SectionForm) {
  const TokenStream s = stream_of("5 SECTION 2.6 ARMA 1");
  BuilderState state;
  state.deck.model.bars = {{.id = 5, .n1 = 1, .n2 = 2, .section = 1, .material = 1}};
  // The index maps a bar number to its position in model.bars; it must agree with the one bar
  // added above.
  state.index.bars[5] = 0;
  FireSection fire;
  fire.number = 3;
  state.deck.fire_section_defs.push_back(fire);
  // The section number is rounded, so 2.6 names fire section 3, the one declared above.
  ASSERT_TRUE(cmd_cara(state, Toks(s)).has_value());
  EXPECT_EQ(state.deck.model.bars[0].section, 3);
  EXPECT_EQ(state.deck.fire_section_links, (std::vector<std::pair<Id, Id>>{{5, 3}}));
  EXPECT_EQ(state.fire_section_armatures, (std::vector<std::pair<Id, Id>>{{3, 1}}));
  // ARMA is first held as the pair {3, 1}; this closing step writes armature 1 into the definition
  // numbered 3, so it has to run after the command.
  ASSERT_TRUE(finish_sections(state).has_value());
  EXPECT_EQ(state.deck.fire_section_defs[0].armature, 1);
  // The fire section number goes straight onto the bar, and no constant section is interned for
  // it.
  EXPECT_TRUE(state.deck.model.sections.empty());
}

TEST(Cara, InterningComparesLikeProps) {
  BuilderState state;
  state.deck.model.option = AnalysisOption::Spatiale;
  const double nan = std::nan("");
  // NaN differs from itself, so the same call made twice yields two sections, ids 1 and 2.
  EXPECT_EQ(intern_constant_section(state, {.sx = nan}), 1);
  EXPECT_EQ(intern_constant_section(state, {.sx = nan}), 2);
  // The two zeros compare equal and share id 3, while the absent wz below is a different value and
  // takes id 4.
  EXPECT_EQ(intern_constant_section(state, {.sx = 1, .wz = -0.0}), 3);
  EXPECT_EQ(intern_constant_section(state, {.sx = 1, .wz = 0.0}), 3);
  EXPECT_EQ(intern_constant_section(state, {.sx = 1}), 4);
  // Values that compare equal must hash equal, or a hashed lookup would miss the section already
  // stored under the other zero.
  EXPECT_EQ(PropsHash{}(Props{.sx = -0.0}), PropsHash{}(Props{.sx = 0.0}));
}

TEST(CaraVar, Blocks) {
  // The constant section of bar 3 takes id 1 first, which makes the two blocks continue with 2 and
  // 3. The PARA block then moves bar 3 off section 1, yet that section stays in the list.
  const Model m = model_of(kBars +
                           "CARA 3 SX 9\nCARA VAR LIN y 1 A 2\nOR SX 0.5 IZ 0.02\nEX SX 0.3 IZ 0.01\n"
                           "CARA VAR PARA 3\nOR SX 3\nMI SX 2\nEX SX 1\n");
  ASSERT_EQ(m.sections.size(), 3u);
  EXPECT_EQ(m.sections[1].id, 2);  // new ids continue from the largest
  // Stations keep the properties as written: the plane defaults of a constant section, iy from iz
  // and ix 1e-6, are not filled in here. The axis letter is stored in lower case.
  EXPECT_EQ(m.sections[1].kind, (SectionKind{VarLin{{.sx = 0.5, .iz = 0.02}, {.sx = 0.3, .iz = 0.01}, U'y'}}));
  EXPECT_EQ(m.sections[2].kind, (SectionKind{VarPara{{.sx = 3}, {.sx = 2}, {.sx = 1}}}));
  EXPECT_EQ(m.bars[0].section, 2);
  EXPECT_EQ(m.bars[1].section, 2);
  EXPECT_EQ(m.bars[2].section, 3);
  // Two equal stations still make a VarLin; they are not reduced to a constant section.
  EXPECT_EQ(std::get<VarLin>(model_of(kBars + "CARA VAR LIN Z 1\nOR SX 1\nEX SX 1").sections[0].kind).axis, U'z');

  struct Case {
    std::string rows;
    std::string message;
  };
  // Missing stations are reported when the block closes, either at the next command, as with NOEUD
  // 9, or at the end of the deck. OR is looked for first: the block with a lone MI lacks both OR
  // and EX, and its message names OR. A repeated station is refused on the spot.
  const std::vector<Case> cases = {
      {"CARA VAR", "malformed cara var: expected LIN or PARA after CARA VAR, got None"},
      {"CARA VAR 3", "malformed cara var: expected LIN or PARA after CARA VAR, got Some(Number(3.0, true))"},
      {"CARA VAR LIN W 1 A 3", "malformed cara var: CARA VAR LIN axis must be Y or Z, got 'w'"},
      {"CARA VAR LIN", "malformed cara var: CARA VAR LIN needs an axis Y or Z"},
      {"CARA VAR LIN Y", "malformed cara var: CARA VAR needs a bar list"},
      {"CARA VAR PARA 1 A 3 SX 1",
       "malformed cara var: CARA VAR header carries unexpected tokens after the bar list (OR/MI/EX props go on "
       "the following lines)"},
      {"CARA VAR LIN Y 1\nOR SX 1\nMI SX 1", "malformed cara var: MI station is only valid for CARA VAR PARA (not VAR LIN)"},
      {"CARA VAR PARA 1\nOR SX 1\nOR SX 2", "malformed cara var: station or declared twice in one CARA VAR block"},
      {"CARA VAR PARA 1\nOR SX 1\nEX SX 1\nNOEUD 9 0 0", "malformed cara var: CARA VAR PARA is missing its MI station"},
      {"CARA VAR PARA 1\nMI SX 1", "malformed cara var: CARA VAR PARA is missing its OR station"},
      {"CARA VAR PARA 1\nOR SX 1\nMI SX 1", "malformed cara var: CARA VAR PARA is missing its EX station"},
      {"CARA VAR LIN Y 1\nEX SX 1", "malformed cara var: CARA VAR LIN is missing its OR station"},
      {"CARA VAR LIN Y 1\nOR SX 1", "malformed cara var: CARA VAR LIN is missing its EX station"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail(error_of(kBars + c.rows)), c.message) << c.rows;
}

TEST(CaraPse, Zones) {
  const Model m = model_of(kBars + "CARA PSE 1 A 2 SX 0.3 IY 0.01 IZ 0.02 IX 0.001\nZONE 1 KFX 1 KFZ 5000 XL 1.5\nZONE 2 KFZ 8000\n");
  ASSERT_EQ(m.sections.size(), 1u);
  // XL is the far edge measured along the bar, not a zone's length. Zone 1 runs from 0 to 1.5 m;
  // zone 2 omits XL and so ends at the bar's own length, 4 m.
  const std::vector<SoilZone> zones = {{{1, 0, 5000, 0}, 1.5}, {{0, 0, 8000, 0}, 4.0}};
  EXPECT_EQ(m.bars[0].soil_zones, zones);
  EXPECT_EQ(m.bars[1].soil_zones, zones);
  EXPECT_EQ(m.bars[0].section, 1);
  EXPECT_TRUE(m.bars[2].soil_zones.empty());
  // An entity without zones clears earlier zones.
  EXPECT_TRUE(model_of(kBars + "CARA PSE 1 SX 1 ZONE KFX 1\nCARA PSE 1 SX 1").bars[0].soil_zones.empty());

  // Two PLASTIQUE rows leave a single note, and neither changes the zone: its stiffness stays the
  // 1 of the ZONE row, not 5 or 6.
  const Outcome lenient = read_deck(kBars + "CARA PSE 1 SX 1 ZONE KFX 1\nPLASTIQUE NEG KFX 5\nPLASTIQUE KFX 6", "plane", true);
  ASSERT_TRUE(lenient.deck) << lenient.error;
  EXPECT_EQ(lenient.deck->notes.size(), 1u);
  EXPECT_EQ(lenient.deck->model.bars[0].soil_zones, (std::vector<SoilZone>{{{1, 0, 0, 0}, 4.0}}));
  // Without the lenient flag, a PLASTIQUE row lacking NEG reads too and leaves no note.
  EXPECT_TRUE(read_deck(kBars + "CARA PSE 1 SX 1 ZONE KFX 1\nPLASTIQUE KFX 5").deck->notes.empty());

  struct Case {
    std::string rows;
    std::string message;
  };
  // Far edges must grow strictly from 0. In the third case zone 2 takes the bar's 4 m as its edge,
  // which lies before the 5 of zone 1, so an omitted XL can fail as well. The number in a message
  // is the zone's rank on the bar, which is why unnumbered ZONE rows get one too.
  const std::vector<Case> cases = {
      {"CARA PSE 2 SX 1 ZONE KFZ 1\nZONE KFZ 2", "malformed cara pse: soil zone 1 must specify XL (only the last zone may omit it)"},
      {"CARA PSE 2 SX 1 ZONE KFZ 1 XL 0", "malformed cara pse: soil zone 1 far edge XL=0 on bar 2 must exceed the previous edge 0"},
      {"CARA PSE 2 SX 1 ZONE XL 5\nZONE KFZ 1", "malformed cara pse: soil zone 2 far edge XL=4 on bar 2 must exceed the previous edge 5"},
      {"CARA PSE\nZONE KFZ 100",
       "malformed cara pse: props/ZONE continuation row with no open CARA PSE entity (a CARA PSE row must start "
       "with a bar list)"},
      {"CARA PSE 9 SX 1", "malformed cara pse: unknown bar 9"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail(error_of(kBars + c.rows)), c.message) << c.rows;
}

}  // namespace
