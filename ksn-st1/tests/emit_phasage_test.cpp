// The PHASAGE section of the script: exact timeline, load, prestress and solve lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_fixture.hpp"
#include "ksn/st1/emit.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;

// Each bar is 10 long, and bar n joins node n to node n + 1. Support 3 is written twice and before
// support 1, yet the activations expected below list nodes[1], nodes[3], so supports are merged by
// node and sorted.
const std::string kFrame =
    "NOEUD 1 0 0\nNOEUD 2 10 0\nNOEUD 3 20 0\nNOEUD 4 30 0\nBARRE 1 1 2\nBARRE 2 2 3\nBARRE 3 3 4\n"
    "APPUI 3 DX DY\nAPPUI 1 DX DY\nAPPUI 3 DX DY RZ\n";

std::string section_of(const std::string& deck) {
  std::string out;
  emit_phasages(out, lenient_deck(deck));
  return out;
}

/// The lines of `expected` appear in `text` in this order.
void expect_in_order(const std::string& text, const std::vector<std::string>& expected) {
  // The position moves to the newline that ends each match, so the next search cannot go back,
  // while other lines may lie between two matches. A failed assertion leaves only this helper, and
  // the calling test goes on.
  std::size_t at = 0;
  for (const std::string& line : expected) {
    const std::size_t found = text.find(line + "\n", at);
    ASSERT_NE(found, std::string::npos) << line << "\n--- in ---\n" << text;
    at = found + line.size();
  }
}

TEST(EmitPhasage, NothingWithoutBlocks) { EXPECT_EQ(section_of(kFrame), ""); }

TEST(EmitPhasage, EmptyBlockActivatesEverything) {
  // A block without ACTIVER activates all bars and the supported nodes. No MATERIAU means no law
  // to solve with, so a NOTE takes the place of solve_phasage.
  EXPECT_EQ(section_of(kFrame + "PHASAGE 1\nFIN\n"),
            "# ===== PHASAGE 1 () construction staging (manual ch.9) =====\n"
            "tl = kestrane.Timeline()\n"
            "tl.activate(bars=[bars[1], bars[2], bars[3]], supports=[nodes[1], nodes[3]])\n"
            "# NOTE: PHASAGE 1 has no MATERIAU concrete to drive solve_phasage -- define a time-dependent material "
            "(MATERIAU block) to supply the creep/shrinkage law.\n\n");
}

TEST(EmitPhasage, ClockLoadsAndSolve) {
  // The first DATE is the age passed to solve_phasage and not a step of the timeline: block 2
  // starts at 7, the 0.5 of block 3 is raised to 1, and block 4 has no DATE and takes 28. DATE 14
  // follows DATE 28 and is left out, since the clock does not run back. Loads keep the deck's bar
  // order 3, 1, but ACTIVER 2, 1, 2 is sorted and merged into bars 1 and 2.
  const std::string text = section_of(
      kFrame + "MATERIAU 3\nFIN\nMATERIAU 4\nFIN\nPHASAGE 2 'deck'\nDATE 7\nCHARG\nBARRE 3, 1 FZ -10\nNOEUD 2 FX 1 MZ 2\n"
               "NOEUD 4\nFIN\nACTIVER BARRE 2, 1, 2\nDATE 28\nDATE 14\nETAT mid\nCHARG\nFIN\nDATE 90\nETAT 7\nFIN\n"
               "PHASAGE 3\nDATE 0.5\nCHARG\nFIN\nFIN\nPHASAGE 4\nFIN\n");
  // The load counter restarts with each block, which is why ld_0 is created again in block 3.
  expect_in_order(text, {
                            "# ===== PHASAGE 2 (deck) construction staging (manual ch.9) =====",
                            "# NOTE: multiple MATERIAU concretes; solve_phasage uses the first (concretes[3]) as the "
                            "time law -- scope per-material creep via each Concrete's material= id.",
                            "tl = kestrane.Timeline()",
                            "ld_0 = kestrane.PhaseLoads()",
                            "ld_0.bar_uniform(bars[3], wz=-10)",
                            "ld_0.bar_uniform(bars[1], wz=-10)",
                            "ld_0.nodal_force(nodes[2], fx=1, mz=2)",
                            "ld_0.nodal_force(nodes[4])",
                            "tl.charg(ld_0)",
                            "tl.activate(bars=[bars[1], bars[2]], supports=[nodes[1], nodes[3]])",
                            "tl.date(28)",
                            "tl.etat(\"mid\")",
                            "ld_1 = kestrane.PhaseLoads()",
                            "tl.charg(ld_1)",
                            "tl.date(90)",
                            "tl.etat(\"7\")",
                            "phs = m.solve_phasage(concretes[3], 7, tl)",
                            "phs_res = phs.results()",
                            "phs_labels = phs.etat_labels()",
                            "print(\"PHASAGE 2 solved; etats:\", phs_labels)",
                            "",
                            "tl.activate(bars=[bars[1], bars[2], bars[3]], supports=[nodes[1], nodes[3]])",
                            "ld_0 = kestrane.PhaseLoads()",
                            "phs = m.solve_phasage(concretes[3], 1, tl)",
                            "phs = m.solve_phasage(concretes[3], 28, tl)",
                        });
  EXPECT_EQ(text.find("tl.date(14)"), std::string::npos);
  EXPECT_EQ(text.find("tl.date(7)"), std::string::npos);
}

TEST(EmitPhasage, EachActivationWhereTheDeckWritesItWithTheSupportsItNeeds) {
  const std::string text = section_of(kFrame + "PHASAGE 1\nACTIVER BARRE 1\nCHARG\nBARRE 1 FY -5\nFIN\nETAT s1\n"
                                               "DATE 7\nACTIVER BARRE 2, 1\nETAT s2\nACTIVER BARRE 1\n"
                                               "ACTIVER BARRE 3\nFIN\n");
  // Only bars not yet active are passed on: ACTIVER 2, 1 adds bar 2, and repeating bar 1 alone
  // writes nothing. A support comes with the first bar that touches its node, so bar 1 brings
  // nodes[1] and bar 2 brings nodes[3]; bar 3 finds node 3 already active and node 4 unsupported,
  // hence the empty list. DATE 7 writes no line because it is the first date.
  EXPECT_EQ(text,
            "# ===== PHASAGE 1 () construction staging (manual ch.9) =====\n"
            "tl = kestrane.Timeline()\n"
            "tl.activate(bars=[bars[1]], supports=[nodes[1]])\n"
            "ld_0 = kestrane.PhaseLoads()\n"
            "ld_0.bar_uniform(bars[1], wy=-5)\n"
            "tl.charg(ld_0)\n"
            "tl.etat(\"s1\")\n"
            "tl.activate(bars=[bars[2]], supports=[nodes[3]])\n"
            "tl.etat(\"s2\")\n"
            "tl.activate(bars=[bars[3]], supports=[])\n"
            "# NOTE: PHASAGE 1 has no MATERIAU concrete to drive solve_phasage -- define a time-dependent material "
            "(MATERIAU block) to supply the creep/shrinkage law.\n\n");
}

// The steels differ in what they leave out. PREC 1 is complete, R1000 3 in PREC 2 matches no
// relaxation class, PREC 4 has a zero transmission length and PREC 5 a real one. PREC 3 and 6 give
// nothing usable for losses, so their tendons take the plain tl.prestress.
const std::string kSteels =
    "PREC 1\nSECTION 1.5E-4 E 1.95E11 R1000 2.5 TENSION 1.4E9 RG 1.86E9\nFIN\n"
    "PREC 2\nSECTION 1.5E-4 E 1.95E11 R1000 3\nFIN\n"
    "PREC 3\nTENSION 1.4E9\nFIN\n"
    "PREC 4\nE 1.95E11\nPRETENSION PARABOL LG_SCEL 0\nFIN\n"
    "PREC 5\nPRETENSION LINEAIRE LG_SCEL 15\nFIN\n"
    "PREC 6\nR1000 3\nFIN\n";

// The rows argument replaces the default bar list, so a cable made with only a SIMUL row has no
// BARRE line.
std::string cable(int id, int prec, const std::string& rows = "BARRE 1, 2, 3\n") {
  return "CABLE " + std::to_string(id) + "\nPREC " + std::to_string(prec) + "\n" + rows + "FIN\n";
}

TEST(EmitPhasage, TendonTensioning) {
  const std::string deck = kFrame + kSteels + cable(11, 1, "BARRE 1\n") + cable(12, 2, "BARRE 1\n") +
                           cable(13, 3, "SIMUL 2\n") + cable(14, 4, "BARRE 2\n") + cable(15, 5) +
                           cable(16, 1, "BARRE 1\nSIMUL 3\n") + cable(17, 6) +
                           "PHASAGE 1\nTENDRE 11, 12, 13, 14\nTENDRE_BANC 15\nTENDRE 16, 17, 99\nFIN\n";
  const std::string text = section_of(deck);
  // Cable 15 shows the bond ramp on three bars of 10 with l_bt = 15. From the origin the ramp
  // fills bar 1 and 5 of bar 2, so bar 2 has origin_offset=10; from the far end the same holds for
  // bars 3 and 2. Bar 3 starts 20 from the origin, beyond 15, and gets no origin transfer. SIMUL n
  // repeats the whole tensioning in a loop.
  expect_in_order(
      text,
      {
          "# CABLE 11 (PREC 1): post-tension loss-chain prestress",
          "tl.prestress_losses(tendons[11][0], ep=195000000000, ap=0.00015, relaxation=\"2\", sigma_pi=1400000000, "
          "fpk=1860000000)",
          "# NOTE: PREC 2 R1000 3 is not a recognized EC2 relaxation class (2.5/4.0/8.0 -> class 2/3/1) -- "
          "relaxation not lowered for this tendon.",
          "# CABLE 12 (PREC 2): post-tension loss-chain prestress",
          "tl.prestress_losses(tendons[12][0], ep=195000000000, ap=0.00015)",
          "for _i in range(2):",
          "    for _t in tendons[13]:",
          "        tl.prestress(_t)",
          "# NOTE: PREC 4 PRETENSION 'parabol' (no LG_SCEL transmission length) not lowered as a bond ramp -- "
          "tensioned as a constant-section (post-tension) strand with losses.",
          "# NOTE: PREC 4 gives E but no SECTION -- without the steel area the tendon bears no loss, so ep is "
          "not lowered.",
          "# CABLE 14 (PREC 4): post-tension loss-chain prestress",
          "tl.prestress_losses(tendons[14][0])",
          "# CABLE 15 (PREC 5): PRETENSION bond-ramp loss-chain prestress, lineaire l_bt=15",
          "tl.prestress_losses(tendons[15][0], pretension=\"lineaire\", l_bt=15, on_bench=True, "
          "origin_transfer=True)",
          "tl.prestress_losses(tendons[15][1], pretension=\"lineaire\", l_bt=15, on_bench=True, "
          "origin_transfer=True, origin_offset=10, extremity_transfer=True, extremity_offset=10)",
          "tl.prestress_losses(tendons[15][2], pretension=\"lineaire\", l_bt=15, on_bench=True, "
          "extremity_transfer=True)",
          "# CABLE 16 (PREC 1): post-tension loss-chain prestress, SIMUL x3",
          "for _i in range(3):",
          "    tl.prestress_losses(tendons[16][0], ep=195000000000, ap=0.00015, relaxation=\"2\", "
          "sigma_pi=1400000000, fpk=1860000000)",
          "for _t in tendons[17]:",
          "    tl.prestress(_t)",
          "# NOTE: TENDRE names cable 99 but the deck defines no such CABLE; nothing is tensioned.",
      });
  EXPECT_EQ(text.find("tendons[99]"), std::string::npos);
}

TEST(EmitPhasage, BenchRelease) {
  // The block has no TENDRE_BANC: the release goes by the PRETENSION of each cable's PREC. Cables
  // 15 and 18 share bar 2, so their bars are merged and sorted into one release_bench call. The
  // NOTE keeps the deck's order and repeats, [11, 99, 11]. RELACHER 11 finds no bench cable and
  // gives two notes.
  const std::string deck = kFrame + kSteels + cable(15, 5, "BARRE 3, 2\n") + cable(11, 1) + cable(18, 5, "BARRE 2\n") +
                           "PHASAGE 1\nRELACHER_BANC 11, 15, 99, 18, 11\nRELACHER 11\nFIN\n";
  expect_in_order(section_of(deck),
                  {
                      "# NOTE: RELACHER_BANC cables [11, 99, 11] -- not PRE-tensioned on a bench (no "
                      "PRETENSION/LG_SCEL bond); nothing to release for these.",
                      "tl.release_bench([bars[2], bars[3]])",
                      "# NOTE: RELACHER_BANC cables [11] -- not PRE-tensioned on a bench (no PRETENSION/LG_SCEL "
                      "bond); nothing to release for these.",
                      "# NOTE: RELACHER_BANC cables [11] -- no on-bench bars resolved; nothing to release.",
                  });
}

TEST(EmitPhasage, BlockNamesStayInTheirComment) {
  // The line break in the name becomes a space; left in, it would end the Python comment and turn
  // the rest of the name into a statement. ETAT x shows that the block is still read after such a
  // name.
  const std::string text = section_of("PHASAGE 1 'a\n__import__(\"os\").system(\"echo pwned\")'\nETAT x\nFIN\n");
  EXPECT_EQ(text.find("\n__import__"), std::string::npos);
  EXPECT_NE(text.find("# ===== PHASAGE 1 (a __import__(\"os\").system(\"echo pwned\")) construction staging"),
            std::string::npos);
  EXPECT_NE(text.find("tl.etat(\"x\")\n"), std::string::npos);
}

}  // namespace
