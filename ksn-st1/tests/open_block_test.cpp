// A block left without its FIN: the first command row it cannot take is refused, naming the
// block and the line that opened it; the command rows it does take stay its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_fixture.hpp"

namespace ksn::st1::testing {
namespace {

struct Block {
  std::string header;
  std::string name;
  /// Rows of the block that start with a command word: every such word the block reads.
  std::vector<std::string> command_rows;
};

const std::vector<Block> kBlocks = {
    {"ENV 5", "ENV", {"CHARG 1 1.35", "ENV 2", "SURCH 1", "SPECTRE 1", "ETAT 1", "PHASAGE 1"}},
    {"ACCELEROGRAMME 1", "ACCELEROGRAMME", {"BETA 0", "CONTRG"}},
    {"FEU 1", "FEU", {}},
    {"ACIER 1", "ACIER", {"SECTION 1E-4"}},
    {"PREC 1", "PREC", {"SECTION 1.5E-4"}},
    {"RESU CHARG 1", "RESU",
     {"CHARG 1 NOEUD 1", "ENV 1 NOEUD 1", "SURCH 1 NOEUD 1", "ETAT 1 NOEUD 1", "PHASAGE 1 NOEUD 1", "NOEUD 1",
      "APPUI 1 LOC", "BARRE TOUT CONTRG", "CABLE 1", "SPECTRE 1"}},
    {"MATERIAU 2 'C30'", "MATERIAU", {}},
    {"CABLE 1", "CABLE", {"PREC 1 SIMUL 2", "BARRE 1"}},
    {"PHASAGE 1", "PHASAGE",
     {"ACTIVER BARRE 1", "DESACTIVER BARRE 1", "ETAT 1", "CHARG 1", "NOEUD 2 FY -1", "BARRE 1 FY -1", "APPUI 1",
      "FIN"}},
    {"EXPOSITION 1", "EXPOSITION", {"FEU HC PROTECTION 0.02"}},
    {"SECTION 1", "SECTION", {"MATERIAU 2", "EXPOSITION 1"}},
    {"ARMATURE 1", "ARMATURE", {"ACIER 1 NOMBRE 2 ENROBAGE INF 0.05"}},
    {"INCENDIE 1", "INCENDIE", {"FEU 1", "CHARG 1"}},
    {"TABLIER", "TABLIER", {"BARRE 1"}},
    {"SPECTRE 1", "SPECTRE", {"BETA 0"}},
    {"SPECTRE 2 REPONSE", "SPECTRE REPONSE", {"SPECTRE 1"}},
    {"AMORTISSEMENT 1", "AMORTISSEMENT", {}},
};

const std::string kBeam = "NOEUD 1 0 0\nNOEUD 2 10 0\nNOEUD 3 20 0\nBARRE 1 1 2\nBARRE 2 2 3\n";

std::string refusal(const std::string& name, std::size_t opened, std::size_t line, const std::string& command) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "parse error: line " + std::to_string(line) + ": malformed " + lower + ": the " + name +
         " block opened at line " + std::to_string(opened) + " has no FIN before line " + std::to_string(line) +
         ", whose " + command + " it cannot take; close the block with FIN before the command";
}

TEST(OpenBlock, ACommandItCannotTakeIsRefusedNamingTheBlockAndItsLine) {
  for (const Block& b : kBlocks) {
    EXPECT_EQ(error_of(kBeam + b.header + "\nCONS TOUT E 3E10 NU 0.2\nAPPUI 3 DY\nFIN\n", "plane", true),
              refusal(b.name, 6, 7, "CONS"))
        << b.header;
  }
}

TEST(OpenBlock, ItsOwnCommandRowsAndAClosedBlockReadAsBefore) {
  for (const Block& b : kBlocks) {
    std::string rows;
    for (const std::string& row : b.command_rows) rows += row + "\n";
    const Deck d = lenient_deck(kBeam + b.header + "\n" + rows + "FIN\nAPPUI 3 DY\nCHARG 2 'late'\nNOEUD 2 FY -1\nFIN\n");
    EXPECT_EQ(d.model.supports.size(), 1u) << b.header;
    EXPECT_EQ(d.model.load_cases.size(), 1u) << b.header;
  }
}

// An exposure row reads its words in any order, FEU among them, as the header line does.
TEST(OpenBlock, AnExposureRowTakesFeuWhereverItStands) {
  using Curve = fire::ExposureCurve;
  const std::vector<std::string> decks = {"EXPOSITION 5\nFEU HC PROTECTION 0.02\nFIN\n",
                                          "EXPOSITION 5\nHC FEU PROTECTION 0.02\nFIN\n",
                                          "EXPOSITION FEU 5 HC PROTECTION 0.02\n"};
  for (const std::string& deck : decks) {
    const Deck d = lenient_deck(kBeam + deck + "APPUI 3 DY\n");
    const std::vector<FireDef> hc = {Exposure{Curve::of_kind(Curve::Kind::Hydrocarbon), 0.02, 5}};
    EXPECT_EQ(d.fire_defs, hc) << deck;
    EXPECT_EQ(d.model.supports.size(), 1u) << deck;
  }
}

// The strict reader notes and skips a carriageway; its rows are known, so a command after it
// is refused as the converter refuses it, and a closed one reads as before.
TEST(OpenBlock, TheStrictReaderRefusesACommandInAnUnclosedCarriageway) {
  const std::string rows = "TABLIER\nBARRE TOUT\nZONE_TRANS\n1 LARG 3\n";
  EXPECT_EQ(error_of(kBeam + rows + "APPUI 3 DY\nFIN\n"), refusal("TABLIER", 6, 10, "APPUI"));
  EXPECT_EQ(error_of(kBeam + rows + "APPUI 3 DY\nFIN\n", "plane", true), refusal("TABLIER", 6, 10, "APPUI"));
  // A RESU block takes APPUI rows as items: the strict one refuses what follows the list.
  EXPECT_EQ(error_of(kBeam + "RESU CHARG 1\nNOEUD 1\nAPPUI 3 DY\n"),
            "parse error: line 8: malformed resu appui: unexpected token Ident(\"DY\") (expected LOC)");
  EXPECT_EQ(model_of(kBeam + rows + "FIN\nAPPUI 3 DY\n").supports.size(), 1u);
  // The other skipped blocks keep their unknown rows, commands included.
  EXPECT_TRUE(model_of(kBeam + "SURCH\nBARRE 1\nFIN\nAPPUI 3 DY\n").supports.size() == 1u);
}

}  // namespace
}  // namespace ksn::st1::testing
