// APPUI with its elastic clause, and CONS: deck lines to support and material records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_fixture.hpp"
#include "ksn/st1/materials.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;
using ksn::model::ElasticDiag;
using ksn::model::ElasticFull;
using ksn::model::Material;
using ksn::model::Rigid;
using ksn::model::Support;

using Blocked = std::array<bool, 6>;

// Each case compares the whole supports list, so an extra, lost or reordered record fails as
// surely as a wrong flag.
TEST(Appui, RigidSupports) {
  const std::string nodes = "NOEUD 1 A 6 0 0\n";
  struct Case {
    std::string lines;
    std::vector<Support> supports;
  };
  // Flags run DX, DY, DZ, then the rotations, with RZ last. Braces with fewer values leave the
  // rest false, so dz needs two explicit false entries before its true.
  const Blocked dx{true}, dz{false, false, true};
  // A later APPUI on the same node replaces the earlier record instead of merging: DX DY RZ
  // followed by DZ leaves DZ alone, and an EL DI row clears an earlier DX. Ids after NOEUD
  // likewise take the place of the leading ones, and without the A range word only the first is
  // kept, so NOEUD 5 6 supports node 5.
  const std::vector<Case> cases = {
      {"APPUI 1 DX DY RZ", {{1, {true, true, false, false, false, true}, Rigid{}}}},
      {"APPUI 1 DX DY RZ\nAPPUI 1 DZ", {{1, dz, Rigid{}}}},
      {"APPUI 1 A 3 DX", {{1, dx, Rigid{}}, {2, dx, Rigid{}}, {3, dx, Rigid{}}}},
      {"APPUI 4 DX 0 DY", {{4, {true, true}, Rigid{}}}},
      {"APPUI 4 DX X y Z a NON pos NEG pas", {{4, dx, Rigid{}}}},
      {"APPUI 4 ROT 30 DX", {{4, dx, Rigid{}, 30.0}}},
      {"APPUI 1 DX NOEUD 5 A 6", {{5, dx, Rigid{}}, {6, dx, Rigid{}}}},
      {"APPUI 1 DX NOEUD 5 6", {{5, dx, Rigid{}}}},
      {"APPUI 2 DZ EL DI 0 0 1e5 0 0 0", {{2, dz, ElasticDiag{{0.0, 0.0, 1e5, 0.0, 0.0, 0.0}}}}},
      {"APPUI 3 DX\nAPPUI 3 EL DI 1e6 1e6 1e6 0 0 0", {{3, Blocked{}, ElasticDiag{{1e6, 1e6, 1e6, 0.0, 0.0, 0.0}}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(model_of(nodes + c.lines).supports, c.supports) << c.lines;
  // TOUT expands to one record per node, and the last of the six belongs to node 6.
  const auto all = model_of(nodes + "APPUI TOUT DZ").supports;
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[5], (Support{6, dz, Rigid{}}));
}

TEST(Appui, FullStiffnessOverSeveralLines) {
  std::string terms;
  // Each term's value is its own position in the input, so the expected array shows directly where
  // every term lands.
  for (int i = 1; i <= 21; ++i) terms += " " + std::to_string(i);
  const std::string joints = "NOEUD 1 0 0\nNOEUD 2 1 0\n";
  const auto one_line = model_of(joints + "APPUI 2 EL" + terms).supports;
  ASSERT_EQ(one_line.size(), 1u);
  // The deck gives the lower triangle row by row, while the record stores the upper triangle row
  // by row. With indices from 0, row i, column j of the lower triangle is term i(i+1)/2 + j + 1:
  // row 3, column 0 is term 7 and is stored at index 3.
  const ElasticFull expected{{1, 2, 4, 7, 11, 16, 3, 5, 8, 12, 17, 6, 9, 13, 18, 10, 14, 19, 15, 20, 21}};
  EXPECT_EQ(one_line[0].kind, ksn::model::SupportKind(expected));

  // Terms may start on the line after EL and be split unevenly, here 2 + 8 + 11 = 21. A
  // parenthesised variable or a signed number at the start of a row must still be read as a term.
  const auto spread =
      model_of(joints + "K = 3\nAPPUI 2 EL\n1 2\n(K) 4 5 6 7 8 9 10\n-1.5e3 12 13 14 15 16 17 18 19 20 21").supports;
  ASSERT_EQ(spread.size(), 1u);
  const auto& k = std::get<ElasticFull>(spread[0].kind).k;
  EXPECT_EQ(k[0], 1.0);
  EXPECT_EQ(k[6], 3.0);   // term 3 (K) is K11
  EXPECT_EQ(k[3], 7.0);      // term 7 is K30
  EXPECT_EQ(k[4], -1500.0);  // term 11 is K40

  // Rows of an APPUI block, an elastic stiffness among them.
  const auto block = model_of(joints + "APPUI\n1 EL DI\n1e5 1e5 1e5\n0 0 0\n2 DX").supports;
  // The sixth term completes the diagonal, so the following "2 DX" is read as a new support row
  // and not as a seventh term.
  ASSERT_EQ(block.size(), 2u);
  EXPECT_EQ(block[0], (Support{1, Blocked{}, ElasticDiag{{1e5, 1e5, 1e5, 0.0, 0.0, 0.0}}}));
  EXPECT_EQ(block[1], (Support{2, Blocked{true}, Rigid{}}));
  // A command word ends the bare APPUI's context.
  const auto after = model_of(joints + "APPUI\n1 DX\nCHARG 1\nFIN");
  EXPECT_EQ(after.supports.size(), 1u);
  EXPECT_EQ(after.load_cases.size(), 1u);
}

TEST(Appui, Refusals) {
  std::string terms22;
  for (int i = 1; i <= 22; ++i) terms22 += " 1";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"APPUI 4 DECOL DZ",
       "line 1: malformed appui: DECOL (compression-only / uplift) supports are not wired through "
       "the CHARG/PHASAGE exec path yet; a DECOL clause must not be silently treated as rigid"},
      {"APPUI 4 DX FOO", "line 1: malformed appui: unknown clause / DOF keyword 'FOO'"},
      {"APPUI 4 ROT", "line 1: malformed value: expected a numeric value but the command ended early"},
      {"APPUI 2 EL" + terms22,
       "line 1: malformed appui-el: EL expects 21 terms (SPATIALE), got 22 (PLANE/GRILL reduced EL "
       "sets are a follow-up)"},
      {"APPUI 2 EL DI 1 1 1 1 1 1 1",
       "line 1: malformed appui-el-di: EL DI expects 6 terms (SPATIALE), got 7 (PLANE/GRILL reduced "
       "EL sets are a follow-up)"},
      {"APPUI 2 EL 1 2 3\n" + std::string("4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22"),
       "line 2: malformed appui-el: EL stiffness has too many terms: expected 21, got 22"},
      {"APPUI 2 EL 1 2 3\nCHARG 1",
       "line 2: malformed appui-el: APPUI ... EL stiffness ended before all terms were given (the "
       "row-packed lower triangle / diagonal must be completed before the next command)"},
      {"APPUI 1 EL DI 1 1 1 1 1",
       "line 1: malformed appui-el: APPUI ... EL stiffness incomplete at end of deck: expected 6 terms, got 5"},
      {"APPUI 1 EL DI 1 1\n1 1\nX = 1",
       "line 3: malformed appui-el: APPUI ... EL stiffness ended before all terms were given (the "
       "row-packed lower triangle / diagonal must be completed before the next command)"},
  };
  // These decks define no nodes, so the clause errors must come out without the node ids being
  // refused first.
  for (const auto& [deck, message] : cases) EXPECT_EQ(error_of(deck), "parse error: " + message) << deck;
}

TEST(Cons, MaterialsByIdentity) {
  // Eight bars on node 0.
  const std::string bars = "NOEUD 0 0 0\nGENER 8 BARRE\n";
  // A CONS row reuses a material whose properties are all equal, with omitted ones taken at their
  // defaults: bar 5 gives no NU yet shares material 1, whereas TEMP on bar 6 makes material 2. The
  // bare CONS 8 creates material 3 with zero stiffness, and bar 3 then matches it by spelling out
  // the defaults.
  auto m = model_of(bars +
                    "CONS 1 A 4 E 3.2e7 NU 0.2 RO 25\n"
                    "CONS 5 E 3.2e7 RO 25\n"
                    "CONS 6 E 3.2e7 RO 25 TEMP 1e-5\n"
                    "CONS 7 MAT 2.5\n"
                    "CONS 99 MAT 1\n"
                    "CONS 8\n"
                    "CONS 3 e 0 NU 0.2 G_DYN 9.81");
  ASSERT_EQ(m.materials.size(), 3u);
  EXPECT_EQ(m.materials[0], (Material{.id = 1, .e = 3.2e7, .nu = 0.2, .rho = 25.0}));
  EXPECT_EQ(m.materials[1], (Material{.id = 2, .e = 3.2e7, .nu = 0.2, .rho = 25.0, .alpha_temp = 1e-5}));
  EXPECT_EQ(m.materials[2], (Material{.id = 3, .e = 0.0}));
  std::vector<long> materials;
  for (const auto& b : m.bars) materials.push_back(b.material);
  // Bar 7 holds 3 because MAT 2.5 is rounded to 3, assigned before material 3 exists. CONS 99
  // matches no bar and changes nothing.
  EXPECT_EQ(materials, (std::vector<long>{1, 1, 3, 1, 1, 2, 3, 3}));

  // MAT names an id without creating it; -0.0 is the same value as 0.0.
  m = model_of(bars + "CONS TOUT E 2\nCONS 1 E 1\nCONS 1 MAT 5\nCONS 2 E 2\nCONS 3 E -0.0\nCONS 4 E 0");
  // Material 2, made for bar 1, stays in the list after MAT 5 moves that bar away, so the
  // zero-stiffness material gets id 3.
  ASSERT_EQ(m.materials.size(), 3u);
  EXPECT_EQ(m.materials[2].id, 3);
  materials.clear();
  for (const auto& b : m.bars) materials.push_back(b.material);
  EXPECT_EQ(materials, (std::vector<long>{5, 1, 3, 3, 1, 1, 1, 1}));

  // Rows of CONS continue on TOUT and list names only.
  m = model_of(bars + "L = 1, 2\nCONS 1 E 5\nL E 6\nTOUT E 7");
  // Bar 1 is covered by all three rows and keeps the last, TOUT, whose stiffness is the third
  // distinct one.
  EXPECT_EQ(m.bars[0].material, 3);
  // M was never defined as a list, so its row does not continue CONS and is taken for a command.
  EXPECT_EQ(error_of(bars + "CONS 1 E 5\nM E 6"), "parse error: line 4: unknown command `m`");
}

TEST(Cons, RefusalsAndTheDampingNote) {
  const std::string bars = "NOEUD 1 0 0\nNOEUD 2 1 0\nBARRE 3 1 2\n";
  // The value after a keyword is read before the keyword is checked: FOO with a number is an
  // unknown keyword, but FOO at the end of the line is a missing value.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CONS 3 E 3e7 FOO 1", "malformed cara/cons: unknown keyword 'foo'"},
      {"CONS 3 E 3e7 FOO", "malformed value: expected a numeric value but the command ended early"},
      {"CONS 3 E 3e7 12", "malformed cara/cons: keyword, got Number(12.0, true)"},
      {"CONS 3 MAT", "malformed value: expected a numeric value but the command ended early"},
  };
  for (const auto& [line, message] : cases) EXPECT_EQ(error_of(bars + line), "parse error: line 4: " + message);

  // The two rows differ only in damping. They still share one material and yield one note, so
  // damping is no part of a material's identity and the note is not repeated.
  const std::string damped = bars + "CONS 3 E 3e7 AMORTISSEMENT 2\nCONS 3 E 3e7 AMORTISSEMENT 3";
  Outcome lenient = read_deck(damped, "plane", /*lenient=*/true);
  ASSERT_TRUE(lenient.deck.has_value()) << lenient.error;
  EXPECT_EQ(lenient.deck->notes, std::vector<std::string>{std::string(kConsDampingNote)});
  EXPECT_EQ(lenient.deck->model.materials.size(), 1u);
  // Strict reading accepts the same deck but records no note.
  Outcome strict = read_deck(damped);
  ASSERT_TRUE(strict.deck.has_value());
  EXPECT_TRUE(strict.deck->notes.empty());
}

}  // namespace
