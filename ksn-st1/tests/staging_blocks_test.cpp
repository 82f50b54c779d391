// MATERIAU, CABLE and PHASAGE blocks of the lenient converter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "deck_fixture.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;

Deck lenient(const std::string& text) { return lenient_deck(text); }

// True when exactly one note starts with `start`. A note that is repeated fails as surely as one
// that is absent, so the callers also check that a message is given once.
bool has_note(const Deck& d, std::string_view start) {
  std::size_t n = 0;
  for (const std::string& note : d.notes) n += note.starts_with(start) ? 1 : 0;
  return n == 1;
}

const std::string kBars = "NOEUD 1 0 0\nNOEUD 2 10 0\nNOEUD 3 20 0\nBARRE 1 1 2\nBARRE 2 2 3\n";

// CONS first creates material 3 with E 1, so the block has to overwrite an existing model material
// as well as store its own record.
TEST(Materiau, RowsFillTheRecordAndTheModelMaterial) {
  const Deck d = lenient("CONS 3 E 1\nMATERIAU 3 'B35'\nE EC2\nFCK 35 CIMENT R\nRH 70 H 300\nFIN\n");
  ASSERT_EQ(d.materiau_defs.size(), 1u);
  const ConcreteDef& c = d.materiau_defs[0];
  EXPECT_EQ(c.material, 3);
  EXPECT_EQ(c.name, "B35");
  EXPECT_EQ(c.code, "ec2");
  EXPECT_EQ(c.fck, 35.0);
  EXPECT_EQ(c.cement, "rapid");
  EXPECT_EQ(c.rh, 70.0);
  EXPECT_EQ(c.h0, 300.0);
  // The checks inside the loop run only for id 3. The counter proves that they ran, and that the
  // block did not add a second material with the same id.
  std::size_t with_id = 0;
  for (const auto& m : d.model.materials) {
    if (m.id != 3) continue;
    ++with_id;
    // Ecm = 22000 (fcm/10)^0.3 with fcm = 43 MPa.
    EXPECT_NEAR(m.e, 34077.0, 1.0);
    // Here fcm is fck + 8 = 35 + 8. The comparison is exact, so rewriting the formula in an
    // algebraically equal form can change the last bit and fail here while the tolerance above
    // still holds.
    EXPECT_EQ(m.e, 22000.0 * std::pow(4.3, 0.3));
    EXPECT_EQ(m.nu, 0.2);
    EXPECT_EQ(m.g_dyn, 9.81);
    EXPECT_EQ(m.name, "B35");
  }
  EXPECT_EQ(with_id, 1u);
}

TEST(Materiau, Words) {
  struct Case {
    std::string rows;
    std::string code;
    std::string cement;
    double fck;
    std::optional<std::string> aggregate;
  };
  // E selects a design code by word. In "E FEU FIB" the first word is passed over, and after "E
  // BPEL" neither the number 35000 nor the word MPA changes the code. In "E FCK 30" the keyword
  // after E is still read, giving fck 30 with the default ec2. An fck of 0 means the block gave
  // none.
  const std::vector<Case> cases = {
      {"E CEB", "ceb90", "normal", 0, {}},
      {"E FEU FIB", "fib2010", "normal", 0, {}},
      {"E BPEL", "bpel91", "normal", 0, {}},
      {"E ACI_B3", "aci_b3", "normal", 0, {}},
      {"E BPEL\nE 35000\nE MPA", "bpel91", "normal", 0, {}},
      {"E FCK 30", "ec2", "normal", 30, {}},
      {"CIMENT RAPIDE", "ec2", "normal", 0, {}},
      {"CIMENT L", "ec2", "slow", 0, {}},
      {"GRANULAT CALCAIRE", "ec2", "normal", 0, "calcareous"},
      {"GRANULAT QUARTZ", "ec2", "normal", 0, "siliceous"},
  };
  for (const Case& c : cases) {
    const Deck d = lenient("MATERIAU 1\n" + c.rows + "\nFIN\n");
    ASSERT_EQ(d.materiau_defs.size(), 1u) << c.rows;
    EXPECT_EQ(d.materiau_defs[0].code, c.code) << c.rows;
    EXPECT_EQ(d.materiau_defs[0].cement, c.cement) << c.rows;
    EXPECT_EQ(d.materiau_defs[0].fck, c.fck) << c.rows;
    EXPECT_EQ(d.materiau_defs[0].aggregate, c.aggregate) << c.rows;
  }
}

TEST(Materiau, FailingRowWritesNothingAndTThermStopsTheScan) {
  const std::string err = error_of("MATERIAU 1\nRH 60\nRH 70 H\nFIN\n", "plane", true);
  EXPECT_EQ(err, "parse error: line 3: malformed value: expected a numeric value but the command ended early");
  // A repeated keyword keeps its last value, so RH 80 RH 60 gives 60. FCK 40 stands before T_THERM
  // on its row and is kept; what follows T_THERM is not scanned.
  const Deck d = lenient("MATERIAU 1\nRH 80 RH 60\nFCK 40 T_THERM FCMP 30\nFIN\n");
  EXPECT_EQ(d.materiau_defs[0].rh, 60.0);
  EXPECT_EQ(d.materiau_defs[0].fck, 40.0);
  EXPECT_TRUE(has_note(d, "MATERIAU T_THERM (heat-of-hydration"));
  // A load case after a block left open is no row of it.
  EXPECT_EQ(error_of("MATERIAU 1\nRH 80 RH 60\nFCK 40 T_THERM FCMP 30\nCHARG 1\nFIN\n", "plane", true),
            "parse error: line 4: malformed materiau: the MATERIAU block opened at line 1 has no FIN before line 4, "
            "whose CHARG it cannot take; close the block with FIN before the command");
}

TEST(Materiau, DefaultsAndABlockOpenAtTheEnd) {
  // Neither block gives FCK, so no modulus is worked out from a strength and material 2 gets the
  // default 35000. The second block ends with the deck, and its RO must still reach both the
  // record and the model material.
  const Deck d = lenient("MATERIAU 2\nFIN\nMATERIAU 5\nRO 25000");
  ASSERT_EQ(d.materiau_defs.size(), 2u);
  EXPECT_EQ(d.materiau_defs[0].code, "ec2");
  EXPECT_EQ(d.materiau_defs[0].cement, "normal");
  EXPECT_EQ(d.materiau_defs[1].rho, 25000.0);
  ASSERT_EQ(d.model.materials.size(), 2u);
  EXPECT_EQ(d.model.materials[0].e, 35000.0);
  EXPECT_EQ(d.model.materials[1].rho, 25000.0);
  EXPECT_EQ(error_of("MATERIAU 1\nFIN\n"), "parse error: line 1: command `materiau` is not handled by the strict reader (import_st1); the file converter (import_st1_file) converts it");
}

TEST(Materiau, ReplacedMaterialIsNotReusedByCons) {
  // CONS shares identical materials; the one MATERIAU replaced must not be shared any more.
  const Deck d = lenient(kBars + "CONS 1 E 35000 NU 0.2\nMATERIAU 1\nFCK 30\nFIN\nCONS 2 E 35000 NU 0.2\n");
  // CONS 2 asks for E 35000 and NU 0.2, the values material 1 had before MATERIAU. With FCK 30
  // that material now has about 22000 * 3.8^0.3 = 32837, so sharing it would silently give bar 2
  // the wrong stiffness.
  const ksn::model::Id bar2 = d.model.bars[1].material;
  EXPECT_NE(bar2, 1);
  for (const auto& mat : d.model.materials) {
    if (mat.id == bar2) EXPECT_EQ(mat.e, 35000.0);
  }
}

TEST(Materiau, KeepsTheDeckPropertiesItDoesNotGive) {
  // The first block gives just FCK, so NU, RO, TEMP and G_DYN must survive from CONS 1. The second
  // repeats TEMP 1E-5 and changes RO from 24000 to 26000: the equal value brings no note, the
  // changed one does. CONS 2 has no NU, hence 0.2.
  const Deck d = lenient(kBars + "CONS 1 E 3E10 NU 0.25 RO 25000 TEMP 1.2E-5 G_DYN 10\nMATERIAU 1\nFCK 30\nFIN\n" +
                         "CONS 2 E 3E10 RO 24000 TEMP 1E-5\nMATERIAU 2\nRO 26000 TEMP 1E-5\nFIN\n");
  ASSERT_EQ(d.model.materials.size(), 2u);
  const ksn::model::Material& kept = d.model.materials[0];
  EXPECT_EQ(kept.id, 1);
  EXPECT_EQ(kept.nu, 0.25);
  EXPECT_EQ(kept.rho, 25000.0);
  EXPECT_EQ(kept.alpha_temp, 1.2e-5);
  EXPECT_EQ(kept.g_dyn, 10.0);
  EXPECT_EQ(d.model.materials[1].rho, 26000.0);
  EXPECT_EQ(d.model.materials[1].nu, 0.2);
  // Only a value the block changes is noted.
  EXPECT_TRUE(has_note(d, "MATERIAU 2 replaces the RO 24000 that the deck gave material 2 by 26000."));
  EXPECT_EQ(d.notes.size(), 1u);
}

TEST(Cable, Rows) {
  // Four blocks in one deck: an empty one for the defaults, a full one, one with SIMUL 0, and one
  // left open at the end whose second SIMUL replaces the first.
  const Deck d = lenient(kBars +
                         "CABLE 4\nFIN\nCABLE 5\nPREC 2 SIMUL 3\nBARRE 1\nBARRE TOUT\nX 9 Z 9\nTRACE\n"
                         "X 1.5 Z -0.2\nX 0 Y 3\nY 3\nX 1 X 2\nLG_GAINE 12\nPAS_CABLE 0.5\nFIN\n"
                         "CABLE 6\nPREC 2 ANCRAGE 1 SIMUL 0\nFIN\nCABLE 7\nSIMUL 2.5\nSIMUL 3");
  ASSERT_EQ(d.cable_defs.size(), 4u);
  EXPECT_EQ(d.cable_defs[0], (DeckCable{4, 0, 1, {}, {}}));
  const DeckCable& c = d.cable_defs[1];
  EXPECT_EQ(c.prec, 2);
  EXPECT_EQ(c.simul, 3);
  // BARRE 1 followed by BARRE TOUT gives {1, 2}, with bar 1 listed once.
  EXPECT_EQ(c.bars, (std::vector<DeckId>{1, 2}));
  using P = std::array<double, 3>;
  // The point before TRACE is not part of the path. After it, "X 1.5 Z -0.2" gives (1.5, 0, -0.2)
  // with the missing Y as 0, "Y 3" without an X adds no point, and "X 1 X 2" keeps the last X. Six
  // coordinate rows, counting the one before TRACE, would otherwise give more than these three
  // points.
  EXPECT_EQ(c.trace, (std::vector<P>{{1.5, 0, -0.2}, {0, 3, 0}, {2, 0, 0}}));
  EXPECT_EQ(d.cable_defs[2].simul, 1);
  EXPECT_EQ(d.cable_defs[3].simul, 3);  // the block open at the end
  // A second CABLE header is no row of the open block.
  EXPECT_EQ(error_of("CABLE 7\nSIMUL 2.5\nCABLE 8\nFIN\n", "plane", true),
            "parse error: line 3: malformed cable: the CABLE block opened at line 1 has no FIN before line 3, whose "
            "CABLE it cannot take; close the block with FIN before the command");
  EXPECT_TRUE(has_note(d, "CABLE LG_GAINE / PAS_CABLE"));
  // The stored count does not drop below 1: -5 is raised to it and 1.4 rounds down to it, as SIMUL
  // 0 gave 1 above.
  for (const char* simul : {"SIMUL -5", "SIMUL 1.4"}) {
    EXPECT_EQ(lenient(std::string("CABLE 1\n") + simul + "\nFIN\n").cable_defs[0].simul, 1) << simul;
  }
  EXPECT_EQ(error_of("CABLE 1\nPREC 2 SIMUL\nFIN\n", "plane", true),
            "parse error: line 2: malformed value: expected a numeric value but the command ended early");
}

TEST(Phasage, VerbRows) {
  // Of the six ETAT rows three leave a snapshot: one named final, 7, and 2.5 rounded to 3. A bare
  // ETAT and ETAT -1 leave none. TENDRE CABLES TOUT takes the deck's one cable, 7, while
  // TENDRE_BANC 7, 8 keeps id 8 although no such cable is defined. Both spellings of RELACHER give
  // a BenchRelease. ACTIVER NOEUD, DESACTIVER and COULER add no row.
  const Deck d = lenient(kBars +
                         "CABLE 7\nFIN\nPHASAGE 1 'deck'\nETAT 'final'\nETAT final\nETAT 7\nETAT 2.5\nETAT\nETAT -1\n"
                         "DATE 14\nACTIVER BARRE TOUT AGE 28\nACTIVER BARRE 1 AGE 3\nACTIVER APPUI 3\nACTIVER NOEUD 3\n"
                         "TENDRE CABLES TOUT\nTENDRE_BANC 7, 8\nRELACHER_BANC 3\nRELACHER CABLE 3\nDESACTIVER BARRE 5\n"
                         "COULER 9\nFIN\nPHASAGE 2\nFIN\n");
  ASSERT_EQ(d.phasage_defs.size(), 2u);
  const PhasageBlock& b = d.phasage_defs[0];
  EXPECT_EQ(b.number, 1);
  EXPECT_EQ(b.name, "deck");
  const std::vector<PhasageRow> rows = {
      EtatSnapshot{"final"},       EtatSnapshot{"7"},           EtatSnapshot{"3"},
      ClockDate{14},               ActivateBars{{1, 2}},        ActivateBars{{1}},
      ActivateSupports{},          TendonTension{{7}, false},   TendonTension{{7, 8}, true},
      BenchRelease{{3}},           BenchRelease{{3}},
  };
  // The sizes must agree before the loop, which indexes both vectors; comparing row by row lets a
  // failure name the row that differs.
  ASSERT_EQ(b.rows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(b.rows[i], rows[i]) << "row " << i;
  EXPECT_TRUE(d.phasage_defs[1].rows.empty());
  // Two ACTIVER rows carry AGE but exactly one note is expected. The ages are left out of the
  // stored rows, which hold bar ids alone.
  EXPECT_TRUE(has_note(d, "ACTIVER BARRE ... AGE"));
  EXPECT_TRUE(has_note(d, "PHASAGE verb 'DESACTIVER' not lowered"));
  EXPECT_TRUE(has_note(d, "PHASAGE verb 'COULER' not lowered"));
  // A node after a block left open is no verb of it.
  EXPECT_EQ(error_of("PHASAGE 1\nDATE 7\nNOEUD 9 0 0\n", "plane", true),
            "parse error: line 3: malformed phasage: the PHASAGE block opened at line 1 has no FIN before line 3, "
            "whose NOEUD it cannot take; close the block with FIN before the command");
  EXPECT_EQ(error_of("PHASAGE 1\nDATE\nFIN\n", "plane", true),
            "parse error: line 2: malformed value: expected a numeric value but the command ended early");
}

TEST(Phasage, BareActivationRows) {
  // ACTIVER APPUI with nothing after it is a row that names no support; ACTIVER BARRE has no
  // bars without ids, and says so rather than speak of a comma the row does not have.
  const Deck d = lenient(kBars + "PHASAGE 1 'build'\nACTIVER BARRE 1 A 2\nactiver appui\nDATE 28\nETAT 'stage1'\nFIN\n");
  // The block has four rows and three are expected: the quoted ETAT 'stage1' leaves no snapshot.
  // The lower-case "activer appui" is read like the upper-case form.
  ASSERT_EQ(d.phasage_defs.size(), 1u);
  const std::vector<PhasageRow> rows = {ActivateBars{{1, 2}}, ActivateSupports{}, ClockDate{28}};
  EXPECT_EQ(d.phasage_defs[0].rows, rows);
  EXPECT_EQ(error_of(kBars + "PHASAGE 1\nACTIVER BARRE\nFIN\n", "plane", true),
            "parse error: line 7: malformed activer: missing ids after BARRE");
  // A range left open says so, not that a comma is doubled.
  const std::vector<std::pair<std::string, std::string>> open_ranges = {
      {"ACTIVER APPUI 1 A", "missing range end after A"},
      {"ACTIVER BARRE 1 A", "missing range end after A"},
      {"ACTIVER BARRE 1 A 2 PAS", "missing range step after PAS"},
      {"ACTIVER APPUI 1 A 3 PAS", "missing range step after PAS"},
  };
  // An unfinished range is refused the same way for supports, whose ids are not stored, and for
  // bars. These messages come without the "malformed activer" prefix that missing ids have.
  for (const auto& [row, message] : open_ranges) {
    EXPECT_EQ(error_of(kBars + "PHASAGE 1\n" + row + "\nFIN\n", "plane", true), "parse error: line 7: " + message)
        << row;
  }
}

TEST(Phasage, InnerCharg) {
  // The first FIN closes the inner CHARG, not the PHASAGE, so DATE 28 is still a row of the block.
  // CHARG is accepted here with or without a number, and the number is not stored.
  const Deck d = lenient(kBars +
                         "PHASAGE 1\nCHARG 3\nFIN\nCHARG\nBARRE 1 A 2 UNI FZ -10\nBARRE 2 LIN FZ1 3 FZ2 5\n"
                         "BARRE 2 FX 1 MY 4\nNOEUD 12\nNOEUD 3 FY 2 MZ 5 FY 4\nPOIDS\nFIN\nDATE 28\nCHARG\nNOEUD 1 FX 1");
  ASSERT_EQ(d.phasage_defs.size(), 1u);
  const PhasageBlock& b = d.phasage_defs[0];
  // "BARRE 1 A 2 UNI FZ -10" becomes bars {1, 2} with (0, 0, -10). "BARRE 2 FX 1 MY 4" keeps the
  // force and loses the moment. The LIN and POIDS rows give notes instead of loads. NOEUD 12 is
  // stored with zero loads although the deck has no such node, and the second FY on node 3
  // replaces the first, giving 4 and not 6.
  const std::vector<PhasageLoadRow> loads = {
      PhasageBarRow{{1, 2}, {0, 0, -10}},
      PhasageBarRow{{2}, {1, 0, 0}},
      PhasageNodeRow{12, {}},
      PhasageNodeRow{3, {0, 4, 0, 0, 0, 5}},
  };
  // The inner CHARG open at the end of the deck is lost; the block and its rows stay.
  const std::vector<PhasageRow> rows = {StageLoads{}, StageLoads{loads}, ClockDate{28}};
  // CHARG 3 followed at once by FIN has no loads but still counts as a row, so the empty
  // StageLoads comes first.
  EXPECT_EQ(b.rows, rows);
  EXPECT_TRUE(has_note(d, "PHASAGE inner CHARG: a non-UNI bar load"));
  EXPECT_TRUE(has_note(d, "PHASAGE inner CHARG: an unrecognized load row"));
  EXPECT_EQ(error_of("PHASAGE 1\nCHARG\nNOEUD 12 FX\nFIN\nFIN\n", "plane", true),
            "parse error: line 3: malformed value: expected a numeric value but the command ended early");
}

}  // namespace
