// FEU, ACIER, PREC and ACCELEROGRAMME blocks of the lenient converter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_fixture.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;

// Feeds small decks to the converter in lenient mode and checks the definitions each block leaves
// in the returned deck, or the full error text when a block is refused. A deck that should read
// goes through `lenient`, and one that should fail goes through `lenient_error`, which fixes the
// option at "plane". Values are compared exactly, so what the reader computes must match to the
// last bit. The four block kinds differ in what happens to a block still open at the end of the
// text, and several decks end that way on purpose.
Deck lenient(const std::string& text) { return lenient_deck(text); }

std::string lenient_error(const std::string& text) { return error_of(text, "plane", /*lenient=*/true); }

// FEU 2 has no rows, which separates the two defaults: a missing TEMP stays unset, while a missing
// DUREE reads as 0.
TEST(Blocks, Feu) {
  const Deck d = lenient("FEU 1 'ISO'\nTEMP 900 DUREE 60\nFIN\nFEU 2\nFIN\nFEU 3\nTEMP 5");
  ASSERT_EQ(d.feu_defs.size(), 2u);  // the block open at the end is dropped
  EXPECT_EQ(d.feu_defs[0].temp, 900.0);
  EXPECT_EQ(d.feu_defs[0].name, "ISO");
  EXPECT_EQ(d.feu_defs[0].number, 1);
  EXPECT_EQ(d.feu_defs[0].duree, 60.0);
  EXPECT_EQ(d.feu_defs[1].temp, std::nullopt);
  EXPECT_EQ(d.feu_defs[1].duree, 0.0);
  // Without the lenient flag the same command is refused outright, even though the block is also
  // left open.
  EXPECT_EQ(error_of("FEU 1"), "parse error: line 1: command `feu` is not handled by the strict reader (import_st1); the file converter (import_st1_file) converts it");
}

TEST(Blocks, Acier) {
  // A given SECTION wins over DIAMETRE whichever comes first: steel 3 has it before and steel 4
  // after, and both keep 3.1e-4 instead of the 3.14e-4 of a 0.02 bar. ACIER 6 is open at the end
  // and is dropped, leaving four.
  const Deck d = lenient(
      "ACIER 2\nDIAMETRE 0.02\nFIN\nACIER 3\nSECTION 3.1E-4\nDIAMETRE 0.02 LAMINE FROID\nFIN\n"
      "ACIER 4\nDIAMETRE 0.02\nSECTION 3.1E-4 E 2E5 FYK 400\nLAMINE FROID\nLAMINE\nFIN\nACIER 5\nLAMINE CHAUD\nFIN\nACIER 6");
  ASSERT_EQ(d.acier_defs.size(), 4u);
  // The area of a disc, d x pi/4 x d. The factors stand in this order because another order may
  // round differently and the comparison is exact.
  EXPECT_EQ(d.acier_defs[0].area, 0.02 * 0.7853981633974483 * 0.02);
  EXPECT_EQ(d.acier_defs[0].e, 200000.0);
  EXPECT_EQ(d.acier_defs[0].fyk, 500.0);
  EXPECT_EQ(d.acier_defs[0].kind, "N_hot");
  EXPECT_EQ(d.acier_defs[1].area, 3.1e-4);
  EXPECT_EQ(d.acier_defs[1].kind, "N_cold");
  EXPECT_EQ(d.acier_defs[2].area, 3.1e-4);
  EXPECT_EQ(d.acier_defs[2].fyk, 400.0);
  // Steel 4 says LAMINE FROID and then a bare LAMINE, which puts it back to hot: the last row
  // decides.
  EXPECT_EQ(d.acier_defs[2].kind, "N_hot");
  EXPECT_EQ(d.acier_defs[3].kind, "N_hot");
}

TEST(Blocks, Prec) {
  // LG_SCEL takes two numbers after BILINEAIRE, 0.5 into `lg1` and 0.8 into `lg_scel`. After STD
  // it takes one, which goes to `lg_scel` and leaves `lg1` unset.
  const Deck d = lenient(
      "PREC 1 'T15'\nSECTION 1.5E-4 TENSION 1.4E9\nPRETENSION BILINEAIRE LG_SCEL 0.5 0.8\nFIN\n"
      "PREC 2\nPRETENSION STD LG_SCEL 0.5 COEF 1.2\nFIN\nPREC 3\nE 1");
  ASSERT_EQ(d.prec_defs.size(), 3u);  // the block open at the end is recorded
  EXPECT_EQ(d.prec_defs[0].name, "T15");
  EXPECT_EQ(d.prec_defs[0].section, 1.5e-4);
  EXPECT_EQ(d.prec_defs[0].tension, 1.4e9);
  EXPECT_EQ(d.prec_defs[0].pretension, "bilineaire");
  EXPECT_EQ(d.prec_defs[0].lg1, 0.5);
  EXPECT_EQ(d.prec_defs[0].lg_scel, 0.8);
  EXPECT_EQ(d.prec_defs[1].pretension, "std");
  EXPECT_EQ(d.prec_defs[1].lg_scel, 0.5);
  EXPECT_EQ(d.prec_defs[1].lg1, std::nullopt);
  EXPECT_EQ(d.prec_defs[1].coef, 1.2);
  EXPECT_EQ(d.prec_defs[2].e, 1.0);
  EXPECT_EQ(lenient_error("PREC 1\nE 195000 RG\nFIN"),
            "parse error: line 2: malformed value: expected a numeric value but the command ended early");
}

// The cables' force is TENSION x SECTION: a tension that is not > 0 is refused at its line,
// naming the steel, the value and its sign; the smallest tension above it reads.
TEST(Blocks, PrecTensionIsAPull) {
  const std::string why = ": the steel's tension is a stress > 0 (its cables' force, TENSION x SECTION, reaches the "
                          "concrete as a compression)";
  EXPECT_EQ(lenient_error("PREC 4\nSECTION 1.5E-4 TENSION -1.4E9\nFIN"),
            "parse error: line 2: malformed prec: PREC 4 TENSION -1400000000 is negative" + why);
  EXPECT_EQ(lenient_error("PREC 4 'T15'\nTENSION 0 SECTION 1.5E-4\nFIN"),
            "parse error: line 2: malformed prec: PREC 4 TENSION 0 is zero" + why);
  EXPECT_EQ(lenient_error("PREC 5\nTENSION 1.4E9\nTENSION -1E-3\nFIN"),
            "parse error: line 3: malformed prec: PREC 5 TENSION -0.001 is negative" + why);
  const Deck d = lenient("PREC 5\nTENSION 1E-300 SECTION 1.5E-4\nFIN");
  ASSERT_EQ(d.prec_defs.size(), 1u);
  EXPECT_EQ(d.prec_defs[0].tension, 1e-300);
}

TEST(Blocks, Accelerogramme) {
  // Components go by name, not position: `AY 0.2 AX 0.1` gives {0.1, 0.2, 0}. A repeated one keeps
  // the last value, so `AZ 1 AZ 2` gives {0, 0, 2}. Accelerogram 6 is recorded although open at
  // the end, with `alpha` at its default of 0.
  const Deck d = lenient(
      "ACCELEROGRAMME 4\nPAS_TEMPS 0.01\nPOND 2\nMETHODE 3 ALPHA -0.05\nBETA 0\nREAC\nACCELERATION\n"
      "AY 0.2 AX 0.1\nAZ 1 AZ 2\nFIN\nACCELEROGRAM 5\nMETHODE 2.4\nBETA 30\nBETA 30\nFIN\nACCELEROGRAMME 6\nMETHODE 3");
  ASSERT_EQ(d.accelerogram_defs.size(), 3u);
  const Accelerogram& a = d.accelerogram_defs[0];
  EXPECT_EQ(a.id, 4);
  EXPECT_EQ(a.dt, 0.01);
  EXPECT_EQ(a.scale, 2.0);
  EXPECT_EQ(a.scheme, Accelerogram::Scheme::Hht);
  EXPECT_EQ(a.alpha, -0.05);
  EXPECT_EQ(a.samples, (std::vector<std::array<double, 3>>{{0.1, 0.2, 0.0}, {0.0, 0.0, 2.0}}));
  EXPECT_EQ(d.accelerogram_defs[1].scheme, Accelerogram::Scheme::Linear);
  EXPECT_EQ(d.accelerogram_defs[2].scheme, Accelerogram::Scheme::Hht);
  EXPECT_EQ(d.accelerogram_defs[2].alpha, 0.0);
  // BETA 0 leaves no note, and BETA 30 given twice leaves a single one.
  EXPECT_EQ(d.notes, (std::vector<std::string>{
                         "ACCELEROGRAMME BETA=30 (off-axis local ground-motion frame) is not represented -- the "
                         "converted time history excites along the global axes."}));
  struct Case {
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"AX 0.1", "malformed accelerogramme: unexpected keyword 'ax'"},
      {"ACCELERATION\nAX 0.1 AW 0.2", "malformed accelerogramme: unknown acceleration component 'aw'"},
      {"ACCELERATION\nAX 0.1 3", "malformed accelerogramme: expected ax/ay/az, got Some(Number(3.0, true))"},
      {"METHODE 4", "malformed accelerogramme: METHODE must be 1/2/3, got 4"},
      {"'x'", "malformed accelerogramme: unexpected Some(QuotedString(\"x\"))"},
      {"FOO", "malformed accelerogramme: unexpected keyword 'foo'"},
  };
  for (const Case& c : cases) {
    // Only the text from "malformed" on is compared, so these cases do not check the line number.
    // A message without that word makes `substr` throw and fails the test.
    const std::string e = lenient_error("ACCELEROGRAMME 1\n" + c.line);
    EXPECT_EQ(e.substr(e.find("malformed")), c.message) << c.line;
  }
}

}  // namespace
