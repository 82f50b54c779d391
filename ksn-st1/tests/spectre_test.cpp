// SPECTRE and AMORTISSEMENT blocks of the lenient converter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_fixture.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;

// `sixth` fills the one field shared by both kinds: the elastic cases pass 1, the design cases
// pass the Q value of the row. In the cases below, direction 0 stands for a row without an axis, 1
// for X, 2 for Y and 3 for VERTICAL.
SubSpectrum ec8(SubSpectrum::Kind kind, double ag, double s, double tb, double tc, double td, double sixth,
                bool nonstandard, std::uint8_t direction, double beta = 0.2) {
  SubSpectrum sub;
  sub.kind = kind;
  sub.ag = ag;
  sub.s = s;
  sub.tb = tb;
  sub.tc = tc;
  sub.td = td;
  sub.eta_or_q = sixth;
  sub.beta = beta;
  sub.nonstandard = nonstandard;
  sub.direction = direction;
  return sub;
}

// Fields not set here keep their defaults. The comparison covers whole records, so a table read
// from a deck must leave them at their defaults too.
SubSpectrum table(std::uint8_t direction, std::vector<std::pair<double, double>> points) {
  SubSpectrum sub;
  sub.kind = SubSpectrum::Kind::Table;
  sub.direction = direction;
  sub.points = std::move(points);
  return sub;
}

TEST(Spectre, Rows) {
  using K = SubSpectrum::Kind;
  struct Case {
    std::string rows;
    std::vector<SubSpectrum> expected;
  };
  // POND scales the rows that follow it: before the AG 3 row a factor 0.5 gives 1.5, after it the
  // row stays at 3. When S 1.5 and ST 1.2 are both present, s is 1.2. GAMMA 0.7 or a fourth
  // PERIODE value marks the row nonstandard. In the ACCELERATION case the factor 2 turns AZ 3 into
  // 6, and an axis missing at one period gets 0 there, so the three tables share the same periods.
  const std::vector<Case> cases = {
      {"EUROCODE\nHORIZONTAL AG 3 PERIODE 0.15 0.5 2 S 1.2", {ec8(K::Ec8Elastic, 3, 1.2, 0.15, 0.5, 2, 1, false, 0)}},
      {"POND 0.5\nEUROCODE\nHORIZONTAL AG 3 PERIODE 0.15 0.5 2 S 1.2",
       {ec8(K::Ec8Elastic, 1.5, 1.2, 0.15, 0.5, 2, 1, false, 0)}},
      {"EUROCODE\nHORIZONTAL AG 3 PERIODE 0.15 0.5 2 S 1.2\nPOND 0.5",
       {ec8(K::Ec8Elastic, 3, 1.2, 0.15, 0.5, 2, 1, false, 0)}},
      {"EUROCODE REDUIT\nHORIZONTAL X AG 2 Q 3 PERIODE 0.1 0.4 2.5",
       {ec8(K::Ec8Design, 2, 1, 0.1, 0.4, 2.5, 3, false, 1)}},
      {"EUROCODE REDUIT\nHORIZONTAL Y AG 2 Q 3 PERIODE 0.1 0.4 2.5 GAMMA 0.7",
       {ec8(K::Ec8Design, 2, 1, 0.1, 0.4, 2.5, 3, true, 2)}},
      {"EUROCODE\nVERTICAL AG 2 S 1.5 ST 1.2 PERIODE 0.05 0.15 1", {ec8(K::Ec8Elastic, 2, 1.2, 0.05, 0.15, 1, 1, true, 3)}},
      {"EUROCODE\nHORIZONTAL AG 2 PERIODE 0.1 0.4 2 4", {ec8(K::Ec8Elastic, 2, 1, 0.1, 0.4, 2, 1, true, 0)}},
      {"ACCELERATION\nPOND 2\nPERIODE 0 AX 1 AY 0.5\nPERIODE 1 AZ 3",
       {table(1, {{0, 2}, {1, 0}}), table(2, {{0, 1}, {1, 0}}), table(3, {{0, 0}, {1, 6}})}},
      {"EUROCODE\nPERIODE 0 AX 1", {}},
  };
  for (const Case& c : cases) {
    const Deck d = lenient_deck("SPECTRE 1\n" + c.rows + "\nFIN\n");
    // The last case has no subspectrum but still needs its definition, so the count is checked
    // apart from the contents and before the indexing below.
    ASSERT_EQ(d.spectrum_defs.size(), 1u) << c.rows;
    EXPECT_EQ(d.spectrum_defs[0].id, 1);
    EXPECT_EQ(d.spectrum_defs[0].subspectra, c.expected) << c.rows;
  }
}

TEST(Spectre, ErrorsAndNotes) {
  const std::string kEnded = "malformed value: expected a numeric value but the command ended early";
  // None of these rows follows a EUROCODE or ACCELERATION line, so the messages also show the
  // reading without one: HORIZONTAL is taken as a EUROCODE row and a leading PERIODE as an
  // ACCELERATION row. Keywords come back in lower case.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"HORIZONTAL AG 2 PERIODE 0.1 0.4", "malformed spectre: EUROCODE PERIODE needs at least tb tc td, got 2"},
      {"PERIODE 0.5 AW 1", "malformed spectre: unknown ACCELERATION keyword 'aw'"},
      {"PERIODE 0.5 AX", kEnded},
      {"FOO 1", "malformed spectre: unexpected keyword 'foo'"},
      {"HORIZONTAL AG 2 FOO 1", "malformed spectre: unknown EUROCODE keyword 'foo'"},
  };
  for (const auto& [row, message] : cases) {
    EXPECT_EQ(error_of("SPECTRE 1\n" + row + "\nFIN\n", "plane", true), "parse error: line 2: " + message) << row;
  }
  // BETA 0 and a bare BETA pass silently; the single expected note belongs to BETA 30. The second
  // block has no FIN and is still recorded, which makes two definitions.
  const Deck d = lenient_deck("SPECTRE 1\nBETA 0\nBETA 30\nBETA\nFIN\nSPECTRE 2\nEUROCODE");
  EXPECT_EQ(d.notes, (std::vector<std::string>{"SPECTRE BETA=30 (off-axis local spectrum frame) is not represented -- "
                                               "the converted response spectrum excites along the global axes."}));
  EXPECT_EQ(d.spectrum_defs.size(), 2u);
  EXPECT_EQ(error_of("SPECTRE 1\nFIN\n"), "parse error: line 1: command `spectre` is not handled by the strict reader (import_st1); the file converter (import_st1_file) converts it");
}

TEST(Amortissement, Rows) {
  using K = DampingSet::Kind;
  // The values after the kind are the KSI or MASSE number, the RIGIDITE number, the block number
  // and the POND factor. An empty block gives Energie with 0.05. A MODE row after AUTOMATIQUE
  // changes nothing, whereas ENERGIE KSI 0.03 replaces it and the second number stays 0.
  const std::vector<std::pair<std::string, DampingSet>> cases = {
      {"", {K::Energie, 0.05, 0.0, 4, 1.0}},
      {"MODE 1 KSI 0.02\nMODE 2 KSI 0.05\nMODE 3 KSI 0.02", {K::ModeKsi, 0.02, 0.0, 4, 1.0}},
      {"AUTOMATIQUE RIGIDITE 0.001 MASSE 0.3\nMODE 1 KSI 0.02", {K::Automatique, 0.3, 0.001, 4, 1.0}},
      {"AUTOMATIQUE\nENERGIE KSI 0.03\nPOND 2", {K::Energie, 0.03, 0.0, 4, 2.0}},
  };
  for (const auto& [rows, expected] : cases) {
    const Deck d = lenient_deck("AMORTISSEMENT 4\n" + rows + "\nFIN\n");
    ASSERT_EQ(d.damping_defs.size(), 1u) << rows;
    EXPECT_EQ(d.damping_defs[0], expected) << rows;
  }
  // The same MODE rows as in the table above, now checked for their note: one note for the block,
  // quoting 0.02 and 0.05 and then dots in place of the third row.
  const Deck d = lenient_deck("AMORTISSEMENT 1\nMODE 1 KSI 0.02\nMODE 2 KSI 0.05\nMODE 3 KSI 0.02\nFIN\n");
  EXPECT_EQ(d.notes, (std::vector<std::string>{"AMORTISSEMENT has per-mode damping (MODE ... KSI varies: 0.02, 0.05, "
                                               "...) -- the converter uses a single representative modal xi for the "
                                               "CQC."}));
  EXPECT_EQ(error_of("AMORTISSEMENT 1\nMODE 1\nFIN\n", "plane", true),
            "parse error: line 2: malformed amortissement: expected KSI <value>");
}

}  // namespace
