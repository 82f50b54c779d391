// CHARG headers and rows: deck lines to load records, and their refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_fixture.hpp"
#include "ksn/st1/charg_comb.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;
using namespace ksn::model;

using Loads = std::vector<Load>;

// Three nodes on X and two bars: bar 4 is 4 m long, bar 2 is 0.5 m long.
const std::string kFrame = "NOEUD 1 0 0 0\nNOEUD 2 4 0 0\nNOEUD 3 4.5 0 0\nBARRE 4 1 2\nBARRE 2 2 3\n";
// What a row gives when a number is due and the row has no more tokens; the refusal tables below
// share it.
const std::string kEnded = "malformed value: expected a numeric value but the command ended early";

/// The loads of the one case `rows` write on the structure `frame`.
Loads loads_on(const std::string& frame, const std::string& rows, std::string option = "plane") {
  // The frame must end with a line break, as the CHARG header is appended directly. FIN closes the
  // case, so the rows need not do so.
  const Model m = model_of(frame + "CHARG 1\n" + rows + "\nFIN", std::move(option));
  // A failed read has already been recorded by model_of, which then returns an empty model; the
  // check avoids indexing a case that does not exist.
  return m.load_cases.empty() ? Loads{} : m.load_cases[0].loads;
}

Loads loads_of(const std::string& rows, std::string option = "plane") {
  return loads_on(kFrame, rows, std::move(option));
}

// The text returned still carries its line position, so the tables pass it through detail() before
// comparing.
std::string row_error(const std::string& rows, bool lenient = false) {
  return error_of(kFrame + "CHARG 1\n" + rows + "\nFIN", "plane", lenient);
}

/// The message after "parse error: line N: ".
std::string detail(const std::string& error) {
  // Starting at "line " skips the colon after "parse error". If there is no "line ", the search
  // starts at npos, finds nothing, and the error is returned unchanged.
  const auto p = error.find(": ", error.find("line "));
  return p == std::string::npos ? error : error.substr(p + 2);
}

TEST(ChargRows, NodesSupportsAndTemperatures) {
  struct Case {
    std::string rows;
    Loads loads;
  };
  // TOUT writes one load per node or bar in deck order, hence bar 4 before bar 2, while VIDE
  // writes none. A repeated component keeps its last value: FX 1 then FX 3 gives 3. Positional
  // node values fill six components, and the seventh, 99, is dropped. TEMP reads bare numbers as
  // dt, gy, gz, and UNI without values still writes a zero load. For APPUI the components left out
  // stay absent instead of becoming 0.
  const std::vector<Case> cases = {
      {"NOEUD TOUT FZ -10", {Nodal{1, 0, 0, -10}, Nodal{2, 0, 0, -10}, Nodal{3, 0, 0, -10}}},
      {"NOEUD 3 0 0 -10 0 0 0 99", {Nodal{3, 0, 0, -10}}},
      {"NOEUD 3 FX 1 MZ 2 FX 3", {Nodal{3, 3, 0, 0, 0, 0, 2}}},
      {"APPUI 3 DZ -0.01 DZ -0.02", {SupportDisp{.node = 3, .dz = -0.02}}},
      {"APPUI 1 rx 0.5 DX 1", {SupportDisp{.node = 1, .dx = 1.0, .rx = 0.5}}},
      {"TEMP 4 UNI DT 20", {Thermal{4, 20, 0, 0}}},
      {"TEMP 4 20", {Thermal{4, 20, 0, 0}}},
      {"TEMP 4 20 5 3", {Thermal{4, 20, 5, 3}}},
      {"TEMP TOUT UNI", {Thermal{4}, Thermal{2}}},
      {"TEMP VIDE DT 20", {}},
      {"TEMP\n4 GZ 2\n2 1", {Thermal{4, 0, 0, 2}, Thermal{2, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(loads_of(c.rows), c.loads) << c.rows;
  // Node ids are truncated toward zero: -0.5 names node 0, not -1.
  EXPECT_EQ(loads_on(kFrame + "NOEUD 0 -1 0 0\n", "NOEUD 2.9 FX 1\nNOEUD -0.5 FX 1"),
            (Loads{Nodal{2, 1}, Nodal{0, 1}}));
}

TEST(ChargRows, NodeSupportTemperatureRefusals) {
  struct Case {
    std::string rows;
    std::string message;
  };
  // The two row kinds check in a different order. NOEUD reads the value before it judges the
  // keyword, so "FQ" alone reports the early end and "FQ 3" the unknown keyword. APPUI judges the
  // name first, so UX is refused by name with or without a number. After four TEMP values, the
  // first one beyond dt, gy and gz is named in the message.
  const std::vector<Case> cases = {
      {"NOEUD 5 FZ", kEnded},
      {"NOEUD 5 FQ 3", "malformed charg: unknown keyword 'fq'"},
      {"NOEUD 5 FQ", kEnded},
      {"NOEUD 5 FZ 1, FX 2", "malformed charg: keyword, got Comma"},
      {"APPUI 3", "malformed charg appui: expected at least one DX..RZ imposed-displacement component"},
      {"APPUI 3 UX 0.01", "malformed charg appui: unknown component 'ux' (expected DX/DY/DZ/RX/RY/RZ)"},
      {"APPUI 3 UX", "malformed charg appui: unknown component 'ux' (expected DX/DY/DZ/RX/RY/RZ)"},
      {"APPUI 3 DX 1 2", "malformed charg appui: expected a DX..RZ keyword, got Some(Number(2.0, true))"},
      {"TEMP 1 20 5 3 1",
       "malformed charg: unexpected tokens after CHARG TEMP <list> <dt> <gy> <gz>: Some(Number(1.0, true))"},
      {"TEMP VIDE DT", kEnded},
      {"TEMP 1 DT 1 QQ 2", "malformed charg: unknown keyword 'qq'"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail(row_error(c.rows)), c.message) << c.rows;
}

TEST(ChargRows, BarLoads) {
  using F = LoadFrame;
  struct Case {
    std::string rows;
    Loads loads;
  };
  // The frame words may stand before or after the components and the last one wins: GLO LOC PRO
  // GLO is global, which is also the default. CON keeps its abscissa as written, so 2.5 stays 2.5.
  // LIN stores relative ends: ABS XL 1 3 on the 4 m bar becomes 0.25 and 0.75, and a later REL
  // does not undo ABS. Without XL the load spans 0 to 1. In the last case the TEMP row does not
  // end the BARRE block, so "2 UNI" is still a bar load.
  const std::vector<Case> cases = {
      {"BARRE 4 UNI LOC FZ -5", {BarUniform{F::Local, 4, 0, 0, -5}}},
      {"BARRE 4 UNI FZ -5 PRO", {BarUniform{F::Projected, 4, 0, 0, -5}}},
      {"BARRE 4 UNI GLO LOC PRO GLO FX 1", {BarUniform{F::Global, 4, 1}}},
      {"BARRE 4 UNI", {BarUniform{F::Global, 4}}},
      {"BARRE 4 CON 0.5 FZ -10", {BarConcentrated{F::Global, 4, 0.5, 0, 0, -10}}},
      {"BARRE 4 CON 2.5 FZ -10", {BarConcentrated{F::Global, 4, 2.5, 0, 0, -10}}},
      {"BARRE 4 CON 0.5 FX 3 FX 4", {BarConcentrated{F::Global, 4, 0.5, 4}}},
      {"BARRE 4 LIN ABS XL 1 3 FZ -5 -10", {BarLinear{F::Global, 4, 0, 0, -5, 0, 0, -10, 0.25, 0.75}}},
      {"BARRE 4 LIN FZ -5 -10", {BarLinear{F::Global, 4, 0, 0, -5, 0, 0, -10, 0, 1}}},
      {"BARRE 4 LIN ABS FZ -5 -10", {BarLinear{F::Global, 4, 0, 0, -5, 0, 0, -10, 0, 1}}},
      {"BARRE 4 LIN ABS REL XL 1 3 LOC FX 1 2", {BarLinear{F::Local, 4, 1, 0, 0, 2, 0, 0, 0.25, 0.75}}},
      {"BARRE 2 LIN XL 0.2 0.8 FZ 1 1", {BarLinear{F::Global, 2, 0, 0, 1, 0, 0, 1, 0.2, 0.8}}},
      {"BARRE 4 PAR FZ -1 -2 -1", {BarParabolic{F::Global, 4, 0, 0, -1, 0, 0, -2, 0, 0, -1}}},
      {"BARRE TOUT PAR PRO FX 1 2 3",
       {BarParabolic{F::Projected, 4, 1, 0, 0, 2, 0, 0, 3}, BarParabolic{F::Projected, 2, 1, 0, 0, 2, 0, 0, 3}}},
      {"BARRE\n4 UNI FZ -10\nTOUT LIN FZ -5 -7\nTEMP 2 20\n2 UNI FX 1",
       {BarUniform{F::Global, 4, 0, 0, -10}, BarLinear{F::Global, 4, 0, 0, -5, 0, 0, -7, 0, 1},
        BarLinear{F::Global, 2, 0, 0, -5, 0, 0, -7, 0, 1}, Thermal{2, 20}, BarUniform{F::Global, 2, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(loads_of(c.rows), c.loads) << c.rows;
}

TEST(ChargRows, BarLoadRefusals) {
  struct Case {
    std::string rows;
    std::string message;
  };
  // ABS ends are divided by the bar length before the range check, so the message for XL 1 5 on
  // the 4 m bar shows 0.25 1.25. That division is also where bar 9 is found to be unknown. CON
  // expects its abscissa first, so FZ is evaluated there as a variable name.
  const std::vector<Case> cases = {
      {"BARRE 4 LIN XL 0.5 0.2 FZ 1 1", "malformed lin: XL 0.5 0.2 (relative) on bar 4 must satisfy 0 \u2264 x1 \u2264 x2 \u2264 1"},
      {"BARRE 4 LIN ABS XL 1 5 FZ 1 1", "malformed lin: XL 0.25 1.25 (relative) on bar 4 must satisfy 0 \u2264 x1 \u2264 x2 \u2264 1"},
      {"BARRE 9 LIN ABS XL 1 3 FZ 1 1", "malformed lin: unknown bar 9"},
      {"BARRE 4 LIN QQ", "malformed lin: unknown keyword 'qq'"},
      {"BARRE 4 LIN 3", "malformed lin: Number(3.0, true)"},
      {"BARRE 4 PAR FZ 1 2 3 XL", "malformed par: unknown keyword 'xl'"},
      {"BARRE 4 TRI", "malformed barre-load: tri"},
      {"BARRE 4", "malformed barre-load: expected UNI/CON/LIN"},
      {"BARRE 4 UNI 10", "malformed barre-load: Number(10.0, true)"},
      {"BARRE 4 UNI FQ 1", "malformed barre-load: unknown keyword 'fq'"},
      {"BARRE 4 CON FZ -10", "undefined variable `FZ`"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail(row_error(c.rows)), c.message) << c.rows;
}

TEST(ChargRows, Deformations) {
  struct Case {
    std::string rows;
    Loads loads;
  };
  // Here XL is in metres unless REL is given, the reverse of BARRE LIN: 0.25 on the 0.5 m bar is
  // stored as 0.5. REL holds even when ABS follows it. CON splits its jumps, with DX and the
  // rotations in a Dislocation and DY and DZ in a ShearDislocation, and writes just the part that
  // is not zero. LIN takes its ends as they come, so XL 3 1 gives 0.75 and 0.25, and REL XL 1 2
  // stays 1 and 2.
  const std::vector<Case> cases = {
      {"DEFOR 2 CON REL XL 0.5 DX 0.001 DY 0.002",
       {Dislocation{2, 0.5, {0.001, 0, 0, 0}}, ShearDislocation{2, 0.5, 0.002, 0}}},
      {"DEFOR 2 CON XL 0.25 RZ 0.01", {Dislocation{2, 0.5, {0, 0, 0, 0.01}}}},
      {"DEFOR 2 CON XL 0.25 DZ 0.01 LOC ABS", {ShearDislocation{2, 0.5, 0, 0.01}}},
      {"DEFOR 4 UNI RY 0.001", {ImposedStrain{4, 0, 0, 0.001, 0}}},
      {"DEFOR TOUT UNI DX 1e-4 LOC", {ImposedStrain{4, 1e-4}, ImposedStrain{2, 1e-4}}},
      {"DEFOR 2 UNI DX 1", {ImposedStrain{2, 1}}},
      {"DEFOR 4 LIN XL 1 3 DX 1e-4 2e-4", {ImposedStrainLinear{4, 0.25, 0.75, {1e-4, 0, 0, 0}, {2e-4, 0, 0, 0}}}},
      {"DEFOR 4 LIN REL XL 0.2 0.6 DX 1e-4 2e-4", {ImposedStrainLinear{4, 0.2, 0.6, {1e-4, 0, 0, 0}, {2e-4, 0, 0, 0}}}},
      {"DEFOR 4 LIN REL ABS XL 0.2 0.6 RZ 1 2", {ImposedStrainLinear{4, 0.2, 0.6, {0, 0, 0, 1}, {0, 0, 0, 2}}}},
      {"DEFOR 4 LIN DX 1e-4 2e-4", {ImposedStrainLinear{4, 0, 1, {1e-4, 0, 0, 0}, {2e-4, 0, 0, 0}}}},
      {"DEFOR 4 LIN REL DX 1e-4 2e-4", {ImposedStrainLinear{4, 0, 1, {1e-4, 0, 0, 0}, {2e-4, 0, 0, 0}}}},
      {"DEFOR 4 LIN XL 3 1 DX 1 1", {ImposedStrainLinear{4, 0.75, 0.25, {1, 0, 0, 0}, {1, 0, 0, 0}}}},
      {"DEFOR 2 LIN REL XL 1 2 DX 1 1", {ImposedStrainLinear{2, 1, 2, {1, 0, 0, 0}, {1, 0, 0, 0}}}},
      {"DEFOR\n2 UNI RX 1\n4 UNI RZ 2", {ImposedStrain{2, 0, 1}, ImposedStrain{4, 0, 0, 0, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(loads_of(c.rows), c.loads) << c.rows;
}

TEST(ChargRows, DeformationRefusals) {
  const std::string glo = "malformed defor: GLO frame not supported for imposed deformations (local frame only)";
  // Compared for an empty bar list as well: the jump is checked even when there is no bar to put
  // it on.
  const std::string no_jump = "malformed defor: CON specifies no jump (need at least one of DX/DY/DZ/RX/RY/RZ)";
  struct Case {
    std::string rows;
    std::string message;
  };
  // The limit for CON follows the unit, [0, 0.5] in metres on bar 2 but [0, 1] with REL. A
  // component written as 0 or -0.0 counts as not given. The rows on bar 5, which the frame lacks,
  // show that their own faults are reported without looking the bar up; where metres must be
  // converted, as for bar 99, the unknown bar is what gets reported.
  const std::vector<Case> cases = {
      {"DEFOR 2 CON XL 1 RZ 0.01", "malformed defor con: XL 1 (ABS) must be in [0,0.5] for bar 2"},
      {"DEFOR 2 CON REL XL 1.5 RZ 0.01", "malformed defor con: XL 1.5 (REL) must be in [0,1]"},
      {"DEFOR 2 CON DX 0", no_jump},
      {"DEFOR VIDE CON DX 0", no_jump},
      {"DEFOR 2 CON GLO DX 1", glo},
      {"DEFOR 2 UNI GLO DX 1", glo},
      {"DEFOR 2 LIN GLO DX 1 2", glo},
      {"DEFOR 2 CON PRO DX 1", "malformed defor con: unknown keyword 'pro'"},
      {"DEFOR 2 CON 3", "malformed defor: Number(3.0, true)"},
      {"DEFOR 2 ROT", "malformed defor: expected CON/UNI/LIN, got rot"},
      {"DEFOR 2", "malformed defor: expected CON/UNI/LIN"},
      {"DEFOR 9 CON XL 0 DX 1", "malformed defor: unknown bar 9"},
      {"DEFOR 5 UNI DX 0", "malformed defor uni: UNI specifies no strain (need DX/RX/RY/RZ)"},
      {"DEFOR 5 UNI DX -0.0", "malformed defor uni: UNI specifies no strain (need DX/RX/RY/RZ)"},
      {"DEFOR 5 UNI REL DX 1e-4", "malformed defor uni: unknown keyword 'rel'"},
      {"DEFOR 5 UNI DY 1", "malformed defor uni: dy (uniform transverse shear strain) is not representable in the initial-strain model"},
      {"DEFOR 5 UNI 2", "malformed defor uni: Number(2.0, true)"},
      {"DEFOR 5 LIN DY 1 2", "malformed defor lin: dy (transverse shear strain) is not representable in the initial-strain model"},
      {"DEFOR 5 LIN RX 0 0", "malformed defor lin: LIN specifies no strain (need at least one of DX/RX/RY/RZ)"},
      {"DEFOR 5 LIN QQ", "malformed defor lin: unknown keyword 'qq'"},
      {"DEFOR 99 LIN XL 1 2 DX 1 1", "malformed defor: unknown bar 99"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail(row_error(c.rows)), c.message) << c.rows;
}

TEST(ChargHeader, CasesAndRows) {
  // Case numbers are rounded with halves going away from zero, so 2.5 becomes 3 and -2.5 becomes
  // -3.
  const std::string cases = kFrame + "CHARG 2.5\nFIN\nCHARG -2.5 'G'\nFIN\nCHARG 1\nNOEUD 1 FX 1\nFIN\n";
  const Model m = model_of(cases);
  ASSERT_EQ(m.load_cases.size(), 3u);
  EXPECT_EQ(m.load_cases[0].id, 3);
  // A header without a quoted name leaves the name absent, which is not the same as an empty one.
  EXPECT_EQ(m.load_cases[0].name, std::nullopt);
  EXPECT_EQ(m.load_cases[1].id, -3);
  EXPECT_EQ(m.load_cases[1].name, "G");
  EXPECT_EQ(m.load_cases[2].id, 1);
  // A number one header took already names that case: a second record under it is refused, a
  // combined one too, naming both lines.
  for (const std::string& again : {"CHARG 1\nFIN", "CHARG 1 COMB\nFIN", "CHARG 0.6 'b'\nFIN"}) {
    EXPECT_EQ(detail(error_of(cases + again)),
              "malformed charg: load case 1 is written at line 10 and again at line 13; a case number names one "
              "load case: write its loads in one CHARG block or give the second another number")
        << again;
  }
  // FIN with words after it closes the case; the next row is a command again.
  EXPECT_EQ(model_of(kFrame + "CHARG 1\nFIN du cas\nNOEUD 7 0 0").nodes.size(), 4u);
  // COMB has to come before the name; after the name it is a leftover token.
  EXPECT_EQ(detail(error_of(kFrame + "CHARG 1 'G' COMB")),
            "malformed charg: unexpected tokens after CHARG header: Some(Ident(\"COMB\"))");
  EXPECT_EQ(detail(row_error("FOO 1")), "malformed charg: unexpected load line Some(Ident(\"FOO\"))");
  // FIN must close a case before the next CHARG header; inside an ordinary case the word is just
  // an unknown row.
  EXPECT_EQ(detail(row_error("CHARG 2")), "malformed charg: unexpected load line Some(Ident(\"CHARG\"))");
  // The strict reader stops at CABLE, whereas the lenient one below skips it with a note.
  EXPECT_EQ(detail(row_error("CABLE 1 TENSION")), "malformed charg: unexpected load line Some(Ident(\"CABLE\"))");
  // Assignments still run inside a case.
  EXPECT_EQ(loads_of("P = 4\nNOEUD 1 FX P"), (Loads{Nodal{1, 4}}));
}

TEST(ChargHeader, SelfWeight) {
  // Gravity acts along -Y in the plane option and along -Z in spatiale and grill.
  EXPECT_EQ(loads_of("POIDS"), (Loads{SelfWeight{0, -9.81, 0}}));
  // Two POIDS rows in one case still give a single self-weight load, so the weight is not counted
  // twice.
  EXPECT_EQ(loads_of("POIDS PROPRE TOUT\nPOIDS", "spatiale"), (Loads{SelfWeight{0, 0, -9.81}}));
  EXPECT_EQ(loads_of("POIDS PROPRE", "grill"), (Loads{SelfWeight{0, 0, -9.81}}));
  const std::string strict =
      "malformed poids propre: a specific bar list is not representable (self-weight is global in the IR); use "
      "TOUT or omit the list";
  EXPECT_EQ(detail(row_error("POIDS PROPRE 1, 2")), strict);
  // VIDE counts as a specific list too, and a weight already present in the case does not excuse
  // it.
  EXPECT_EQ(detail(row_error("POIDS\nPOIDS PROPRE VIDE")), strict);
  // The lenient converter globalises the list and says so once per deck.
  const Outcome o = read_deck(kFrame + "CHARG 1\nPOIDS PROPRE 1\nCABLE 1\nCABLE 2\nFIN\nCHARG 2\nPOIDS 4\nFIN", "plane", true);
  ASSERT_TRUE(o.deck) << o.error;
  EXPECT_EQ(o.deck->model.load_cases[0].loads, (Loads{SelfWeight{0, -9.81, 0}}));
  // Leaving out the repeated note does not leave out the load: case 2 gets its weight too.
  EXPECT_EQ(o.deck->model.load_cases[1].loads, (Loads{SelfWeight{0, -9.81, 0}}));
  ASSERT_EQ(o.deck->notes.size(), 2u);
  // Just the opening words are compared, which leaves the rest of the note free to change.
  EXPECT_EQ(o.deck->notes[0].substr(0, 46), "POIDS PROPRE with a specific bar list globaliz");
  EXPECT_EQ(o.deck->notes[1].substr(0, 30), "CHARG ... CABLE n TENSION/PERT");
}

TEST(ChargComb, ScaledCopies) {
  // A term is a case list followed by an optional coefficient, and the word CHARG before it may be
  // left out. "CHARG 1,2 1.35" scales cases 1 and 2 by 1.35. "1.5 A 1.5" is a range whose bounds
  // both round to 2, so it adds case 2 with the default coefficient 1.
  const Model m = model_of(kFrame +
                           "CHARG 1\nNOEUD 1 FX 1\nAPPUI 2 DZ 2\nFIN\nCHARG 2\nBARRE 4 LIN XL 0.2 0.4 FZ 1 2\nFIN\n"
                           "CHARG 3 COMB 'C'\nCHARG 1,2 1.35\nCHARG 1 0.9\n1.5 A 1.5\nFIN\nNOEUD 9 0 0");
  ASSERT_EQ(m.load_cases.size(), 3u);
  EXPECT_EQ(m.load_cases[2].name, "C");
  // Copies follow the order of the terms, then of the cases and their loads. Case 1 is named twice
  // and its loads appear twice, at 1.35 and at 0.9, without being summed. The ends 0.2 and 0.4 are
  // positions and stay unscaled.
  const Loads expected = {
      Nodal{1, 1.35},
      SupportDisp{.node = 2, .dz = 2 * 1.35},
      BarLinear{LoadFrame::Global, 4, 0, 0, 1.35, 0, 0, 2 * 1.35, 0.2, 0.4},
      Nodal{1, 0.9},
      SupportDisp{.node = 2, .dz = 2 * 0.9},
      BarLinear{LoadFrame::Global, 4, 0, 0, 1, 0, 0, 2, 0.2, 0.4},
  };
  EXPECT_EQ(m.load_cases[2].loads, expected);
  EXPECT_EQ(m.nodes.size(), 4u);  // FIN closed the block
  // Every kind scales its values and keeps its ids, abscissae, frames and present components.
  const Loads kinds = {BarConcentrated{LoadFrame::Local, 4, 0.3, 1, 2, 3}, SelfWeight{0, 0, -1},
                       ImposedStrainParabolic{4, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                       Dislocation{2, 0.5, {1, 2, 3, 4}}, Thermal{2, 1, 2, 3}};
  const Loads doubled = {BarConcentrated{LoadFrame::Local, 4, 0.3, 2, 4, 6}, SelfWeight{0, 0, -2},
                         ImposedStrainParabolic{4, {2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}},
                         Dislocation{2, 0.5, {2, 4, 6, 8}}, Thermal{2, 2, 4, 6}};
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(scale_load(kinds[i], 2.0), doubled[i]);
}

TEST(ChargComb, Refusals) {
  // The base leaves the COMB block of case 3 open, so the row under test is read as its first
  // term.
  const std::string base = kFrame + "CHARG 1\nNOEUD 1 FX 1\nFIN\nCHARG 3 COMB\n";
  struct Case {
    std::string row;
    std::string message;
  };
  // A case cannot refer to itself: 3 is still being read, and 2.5 rounds to that same 3. One known
  // number does not save a list, as "1, 7" shows. In "CHARG 1 2 3" the 1 is the list, 2 the
  // coefficient and 3 the leftover. A NOEUD row is not a command inside this block, so its first
  // word is evaluated as a variable.
  const std::vector<Case> cases = {
      {"CHARG 3", "malformed charg comb: combined-load term references load case 3, which is not a previously-defined case"},
      {"CHARG 2.5", "malformed charg comb: combined-load term references load case 3, which is not a previously-defined case"},
      {"CHARG 1, 7", "malformed charg comb: combined-load term references load case 7, which is not a previously-defined case"},
      {"TOUT 1.5", "malformed charg comb: TOUT is not allowed as a combined-load term (list the case numbers explicitly)"},
      {"VIDE", "malformed charg comb: a combined-load term needs at least one case number"},
      {"CHARG 1 2 3", "malformed charg comb: unexpected tokens after CHARG <list> <coef>"},
      {"NOEUD 1 0 0 0", "undefined variable `NOEUD`"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail(error_of(base + c.row + "\nFIN")), c.message) << c.row;
}

}  // namespace
