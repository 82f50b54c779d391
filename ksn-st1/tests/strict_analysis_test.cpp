// The strict interpreter's EXEC analyses (static, modal, buckling, response spectrum), RESU
// blocks, ETAT and CONV EFFORT.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "deck_fixture.hpp"
#include "ksn/st1/exec.hpp"
#include "ksn/st1/gravity.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;

const std::string kPortique =
    "TITRE 'Portique'\nNOEUD 1 0 0\nNOEUD 2 4 0\nBARRE 1 1 2\nCONS 1 E 2.1E11 NU 0.3\nCARA 1 SX 0.01 IZ 1E-4\n"
    "APPUI 1 DX DY RZ\nCHARG 1 'G'\nNOEUD 2 FY -10\nFIN\n";

std::string output_of(const std::string& text) {
  Outcome o = read_deck(text);
  EXPECT_TRUE(o.deck) << o.error;
  return o.deck ? o.deck->output : std::string();
}

std::string detail(const std::string& error) {
  const auto p = error.find(": ", error.find("line "));
  return p == std::string::npos ? error : error.substr(p + 2);
}

TEST(StrictExec, GetReadsTheSolve) {
  EXPECT_EQ(output_of(kPortique + "EXEC CHARG\nGET DEPLA NOEUD 2\nECRIRE 'dy' $dy\n"), "dy -1.015873e-5\n");
  EXPECT_EQ(output_of(kPortique + "EXEC\nGET DEPLA NOEUD 2\nECRIRE 'dy' $dy\n"), "dy -1.015873e-5\n");
  struct Case {
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"EXEC FOO", "malformed exec: unknown EXEC verb 'foo' (expected CHARG, FLAMBEMENT, DYNAM/MASSE or SPECTRE)"},
      {"EXEC INCENDIE", "malformed exec: unknown EXEC verb 'incendie' (expected CHARG, FLAMBEMENT, DYNAM/MASSE or SPECTRE)"},
      {"EXEC 3", "malformed exec: expected an analysis verb keyword, got Number(3.0, true)"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail(error_of(kPortique + c.line)), c.message) << c.line;
  const Outcome lenient = read_deck(kPortique + "EXEC FOO\nEXEC CHARG", "plane", true);
  ASSERT_TRUE(lenient.deck) << lenient.error;
  EXPECT_EQ(lenient.deck->notes, (std::vector<std::string>{"EXEC FOO deferred -- unrecognized analysis verb in the converter."}));
  // A model the solve refuses: the analysis error's text.
  EXPECT_EQ(detail(error_of("NOEUD 1 0 0\nEXEC CHARG")).substr(0, 15), "malformed exec:");
}

TEST(StrictExec, SelfWeightUsesTheSpecificWeight) {
  // RO 25000 N/m3 on SX 0.01: q = 250 N/m on a 4 m cantilever.
  const std::string deck =
      "NOEUD 1 0 0\nNOEUD 2 4 0\nBARRE 1 1 2\nCONS 1 E 2.1E11 NU 0.3 RO 25000\nCARA 1 SX 0.01 IZ 1E-4\n"
      "APPUI 1 DX DY RZ\nCHARG 1\nPOIDS PROPRE\nFIN\nEXEC CHARG\nGET DEPLA NOEUD 2\nECRIRE 'dy' $dy\n";
  const double tip = -250.0 * std::pow(4.0, 4) / (8 * 2.1e11 * 1e-4);
  EXPECT_EQ(output_of(deck), "dy " + std::string("-3.809524e-4") + "\n");
  EXPECT_NEAR(tip, -3.809524e-4, 1e-10);
  // The deck's model keeps its stated values; the analysis copy carries the mass density.
  const ksn::model::Model m = model_of(deck);
  EXPECT_EQ(m.materials[0].rho, 25000.0);
  const ksn::model::Model a = analysis_model(m);
  EXPECT_EQ(a.materials[0].rho, 25000.0 / 9.81);
  EXPECT_EQ(std::get<ksn::model::SelfWeight>(a.load_cases[0].loads[0]).gy, -9.81);
}

TEST(StrictExec, CombinedCaseKeepsItsFactorOnSelfWeight) {
  // A 10 m cantilever, RO 78500 on SX 0.01: R = RO A L = 7850 N, and 1.35 x 7850 = 10597.5 N
  // in the combined case, whatever the materials' g_dyn.
  for (const std::string g_dyn : {"", " G_DYN 10"}) {
    const std::string deck = "NOEUD 1 0 0\nNOEUD 2 10 0\nBARRE 1 1 2\nCARA 1 SX 0.01 IZ 1E-4\nCONS 1 E 2E11 RO 78500" + g_dyn +
                             "\nAPPUI 1 DX DY RZ\nCHARG 1 'G'\nPOIDS\nFIN\nCHARG 2 COMB 'ELU'\nCHARG 1 1.35\nFIN\n"
                             "EXEC CHARG\nGET REAC NOEUD 1 CHARG 2\nECRIRE $dy\nGET REAC NOEUD 1 CHARG 1\nECRIRE $dy\n";
    EXPECT_EQ(output_of(deck), "1.059750e4\n7.850000e3\n") << g_dyn;
  }
}

TEST(StrictExec, Modes) {
  const std::string massive = "NOEUD 1 0 0\nNOEUD 2 2 0\nNOEUD 3 4 0\nBARRE 1 1 2\nBARRE 2 2 3\n"
                              "CONS TOUT E 2.1E11 NU 0.3 RO 78500\nCARA TOUT SX 0.01 IZ 1E-4\nAPPUI 1 DX DY RZ\n";
  struct Case {
    std::string line;
    std::optional<std::int64_t> count;
  };
  const std::vector<Case> counts = {{"EXEC MODE", std::nullopt}, {"EXEC MODE 0", 1}, {"EXEC MODE 4.5 METHODE 1", 5}};
  for (const Case& c : counts) {
    const Outcome o = read_deck(massive + c.line);
    ASSERT_TRUE(o.deck) << o.error;
    ASSERT_TRUE(o.deck->modal_request);
    EXPECT_EQ(o.deck->modal_request->count, c.count) << c.line;
  }
  EXPECT_EQ(detail(error_of(massive + "EXEC MODE -3")),
            "malformed exec mode: expected METHODE/FREQUENCE/RATIO/AVANCE, got Some(Minus)");
  EXPECT_EQ(detail(error_of(massive + "EXEC MODE 2 FOO 1")), "malformed exec mode: unexpected token 'foo' in EXEC MODE");
  EXPECT_EQ(detail(error_of(massive + "EXEC DYNAM MASSE 3")),
            "malformed exec dynam: unexpected token Number(3.0, true) (only MASSE/PROPRE may follow)");
  EXPECT_EQ(detail(error_of(massive + "EXEC MODE\nRESU CHARG 1\nNOEUD 1\nFIN")),
            "malformed resu: RESU has static items (NOEUD/APPUI/BARRE/CABLE) but no static solve ran (EXEC CHARG)");
  const std::string modes = output_of(massive + "EXEC DYNAM MASSE PROPRE\nRESU CHARG 1\nMODE 1\nFIN");
  EXPECT_EQ(modes.substr(0, 72), "MODE\n  MODE        FREQ      PERIOD      MRAT_X      MRAT_Y      MRAT_Z\n");
  // Lenient: the request is recorded, nothing is solved.
  const Outcome lenient = read_deck(massive + "EXEC MODE 3", "plane", true);
  ASSERT_TRUE(lenient.deck);
  EXPECT_EQ(lenient.deck->modal_request->count, 3);
}

TEST(StrictResu, TablesGoToTheOutput) {
  const std::string out = output_of(kPortique + "EXEC CHARG\nRESU CHARG 1\nNOEUD 1,2\nBARRE TOUT CONTR\nFIN\n");
  EXPECT_EQ(out.substr(0, out.find("EFFORT")),
            "NOEUD CHARG 1\n"
            " NOEUD          DX          DY          RZ\n"
            "     1    0.0000e0    0.0000e0    0.0000e0\n"
            "     2    0.0000e0  -1.0159e-5  -3.8095e-6\n\n");
  EXPECT_NE(out.find("EFFORT CHARG 1 (N+ = tension)\n"), std::string::npos);
  EXPECT_NE(out.find("CONTR CHARG 1 (N+ = tension)\n"), std::string::npos);
  EXPECT_EQ(out.back(), '\n');
  const std::string comp = output_of(kPortique + "CONV EFFORT COMP\nEXEC CHARG\nRESU CHARG 1\nBARRE 1\nFIN\n");
  EXPECT_NE(comp.find("EFFORT CHARG 1 (N+ = compression)\n"), std::string::npos);
  EXPECT_NE(output_of(kPortique + "EXEC CHARG\nRESU COMB 2\nNOEUD TOUT\nFIN\n").find("RESU COMB 2\n"), std::string::npos);

  struct Case {
    std::string lines;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"RESU CHARG 1\nNOEUD 1\nFIN", "malformed resu: no EXEC before RESU"},
      {"RESU", "malformed resu: expected a source keyword"},
      {"RESU SURCH 1", "malformed resu: surch"},
      {"RESU ENV", "malformed value: expected a numeric value but the command ended early"},
      {"EXEC CHARG\nRESU CHARG 1\nAPPUI 3 GLO", "malformed resu appui: unexpected token Ident(\"GLO\") (expected LOC)"},
      {"EXEC CHARG\nRESU CHARG 1\nHISTORIQUE 1",
       "malformed resu historique: RESU HISTORIQUE (direct time integration) has no accelerogram input syntax yet "
       "(EXEC HISTORIQUE is rejected); refusing to accept an item that can never render"},
      {"EXEC CHARG\nRESU CHARG 1\nDEPLA 1", "malformed resu: depla"},
      {"EXEC CHARG\nRESU CHARG 1\n3", "malformed resu: Some(Number(3.0, true))"},
      {"CONV EFFORT", "malformed conv: expected TRAC or COMP after CONV EFFORT, got None"},
      {"CONV EFFORT COMP X", "malformed conv: unexpected trailing tokens after CONV EFFORT: Some(Ident(\"X\"))"},
      {"CONV FORCE TRAC", "malformed conv: expected EFFORT, got Some(Ident(\"FORCE\"))"},
      {"ETAT 0", "malformed etat: phase 0 out of range (1..=0)"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail(error_of(kPortique + c.lines)), c.message) << c.lines;
  EXPECT_EQ(output_of(kPortique + "conv effort trac"), "");
  const Outcome lenient = read_deck(kPortique + "ETAT 2", "plane", true);
  ASSERT_TRUE(lenient.deck);
  EXPECT_EQ(lenient.deck->notes.size(), 1u);
}

TEST(LenientResu, Requests) {
  const Outcome o = read_deck(kPortique +
                                  "RESU CHARG 3\nNOEUD 7\nBARRE TOUT CONTRG\nCOMB 2 APPUI 4 LOC\nDEPLA 1\n"
                                  "PHASAGE ETAT 2 NOEUD 1\nFIN\nRESU\nMODE\nFIN\nRESU CHARG TOUT\nNOEUD 1 A 2",
                              "plane", true);
  ASSERT_TRUE(o.deck) << o.error;
  const auto& r = o.deck->resu_requests;
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].source, ResuSource::Comb);
  EXPECT_EQ(r[0].id, 2);
  ASSERT_EQ(r[0].items.size(), 3u);
  EXPECT_EQ(r[0].items[0].kind, ResuItem::Kind::Noeud);
  EXPECT_EQ(r[0].items[0].selection.ids, (std::vector<DeckId>{7}));
  EXPECT_TRUE(r[0].items[1].selection.all);
  EXPECT_TRUE(r[0].items[1].effort && r[0].items[1].contrg && !r[0].items[1].depla);
  EXPECT_TRUE(r[0].items[2].loc);
  EXPECT_EQ(r[0].items[2].selection.ids, (std::vector<DeckId>{4}));
  EXPECT_EQ(r[1].source, ResuSource::Dynamic);
  EXPECT_EQ(r[1].items[0].kind, ResuItem::Kind::Mode);
  // A block open at the end of the deck is recorded; a second RESU header is no row of it.
  EXPECT_EQ(detail(error_of("RESU CHARG TOUT\nRESU CHARG 2.5\nNOEUD 1 A 2\nFIN\n", "plane", true)),
            "malformed resu: the RESU block opened at line 1 has no FIN before line 2, whose RESU it cannot take; "
            "close the block with FIN before the command");
  EXPECT_EQ(r[2].source, ResuSource::Dynamic);
  ASSERT_EQ(r[2].items.size(), 1u);
  EXPECT_EQ(r[2].items[0].selection.ids, (std::vector<DeckId>{1, 2}));
  const Outcome tout = read_deck("RESU CHARG TOUT\nFIN", "plane", true);
  ASSERT_TRUE(tout.deck);
  EXPECT_EQ(tout.deck->resu_requests.at(0).source, ResuSource::Dynamic);
  ASSERT_EQ(o.deck->notes.size(), 1u);
  EXPECT_EQ(o.deck->notes[0].substr(0, 24), "RESU item not lowered --");
}

TEST(StrictStaging, SpansAddedOneByOne) {
  // Two 5 m spans under q = 1000 N/m: one span alone carries qL/2 at each end, both together
  // 3qL/8, 5qL/4, 3qL/8.
  const std::string beam =
      "NOEUD 1 0 0\nNOEUD 2 5 0\nNOEUD 3 10 0\nBARRE 1 1 2\nBARRE 2 2 3\nCONS TOUT E 3E10 NU 0.2\n"
      "CARA TOUT SX 0.1 IZ 1E-3\nAPPUI 1 DX DY\nAPPUI 2 DY\nAPPUI 3 DY\nCHARG 1\nBARRE TOUT UNI FY -1000\nFIN\n";
  const std::string reactions = "GET REAC APPUI 1\nECRIRE $dy\nGET REAC APPUI 2\nECRIRE $dy\n";
  const std::string out = output_of(beam + "ACTIVER BARRE 1\nPHASAGE\n" + reactions + "ACTIVER BARRE 2\nPHASAGE 2 'two'\n" +
                                    reactions + "GET REAC APPUI 3\nECRIRE $dy\nETAT 1\n" + reactions);
  EXPECT_EQ(out, "2.500000e3\n2.500000e3\n1.875000e3\n6.250000e3\n1.875000e3\n2.500000e3\n2.500000e3\n");
  struct Case {
    std::string lines;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"ACTIVER BARRE 1\nPHASAGE\nETAT 3", "malformed etat: phase 3 out of range (1..=1)"},
      {"ACTIVER", "malformed activer: expected BARRE or APPUI"},
      {"DESACTIVER 3", "malformed activer: expected BARRE or APPUI"},
      {"ACTIVER NOEUD 1", "malformed activer: unknown entity noeud (expected BARRE/APPUI)"},
      // A word with nothing after it has no ids; the list reader would speak of a comma.
      {"ACTIVER APPUI", "malformed activer: missing ids after APPUI"},
      {"DESACTIVER barre", "malformed activer: missing ids after BARRE"},
      // A range left open says so, not that a comma is doubled.
      {"ACTIVER APPUI 1 A", "missing range end after A"},
      {"ACTIVER BARRE 1 A", "missing range end after A"},
      {"DESACTIVER BARRE 1 A", "missing range end after A"},
      {"ACTIVER BARRE 1 A 2 PAS", "missing range step after PAS"},
      // Every command reads its ids with the same reader.
      {"APPUI 1 A", "missing range end after A"},
      {"CHARG 2\nNOEUD 1 A 3 PAS\nFIN", "missing range step after PAS"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail(error_of(beam + c.lines)), c.message) << c.lines;
  EXPECT_EQ(detail(error_of(beam + "DESACTIVER BARRE 5\nPHASAGE")).substr(0, 19), "malformed phasage: ");
  // Lenient: one note, nothing solved.
  const Outcome lenient = read_deck(beam + "ACTIVER BARRE 1\nPHASAGE\nDESACTIVER BARRE 1\nPHASAGE\nETAT 1", "plane", true);
  ASSERT_TRUE(lenient.deck) << lenient.error;
  EXPECT_EQ(lenient.deck->notes.size(), 1u);
  EXPECT_TRUE(lenient.deck->active_bars.empty());
}

TEST(ExecRequests, MessagesAndRecords) {
  struct Case {
    std::string line;
    bool lenient;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"EXEC FLAMBEMENT CHARG 7", false, "malformed exec flambement: unknown reference load case 7"},
      {"EXEC FLAMBEMENT COMB 4", true, "malformed exec flambement: unexpected token 'comb' in EXEC FLAMBEMENT"},
      {"EXEC FLAMBEMENT VAR COMB 4", false,
       "malformed exec flambement: EXEC FLAMBEMENT COMB reference (id 4) deferred -- only a CHARG buckling reference "
       "is converted today; supply the component via the kestrane buckling API."},
      {"EXEC FLAMBEMENT VAR FOO 4", true, "malformed exec flambement: unknown FLAMBEMENT source 'foo'"},
      {"EXEC FLAMBEMENT VAR", true, "malformed exec flambement: expected a CHARG/COMB/ETAT/PHASAGE source, got None"},
      {"EXEC FLAMBEMENT 2 3", true, "malformed exec flambement: expected METHODE/CTE/VAR/CHARG, got Some(Number(3.0, true))"},
      {"EXEC SPECTRE DIR X AG 3 TB 0.1 TC 0.5", true, "malformed exec spectre: missing TD <value>"},
      {"EXEC SPECTRE AG 3", true, "malformed exec spectre: missing DIR <X|Y|Z>"},
      {"EXEC SPECTRE DIR W", true, "malformed exec spectre: DIR must be X, Y or Z, got 'w'"},
      {"EXEC SPECTRE DIR", true, "malformed exec spectre: DIR needs X, Y or Z"},
      {"EXEC SPECTRE DIR X FOO 1", true, "malformed exec spectre: unknown keyword 'foo'"},
      {"EXEC SPECTRE REPONSE 1", false,
       "malformed exec spectre: EXEC SPECTRE REPONSE references SPECTRE/AMORTISSEMENT block definitions not parsed on "
       "the strict interpreter path; only EXEC SPECTRE DIR ... (EC8 design) is wired"},
      {"EXEC HISTORIQUE 1", false,
       "malformed exec: EXEC HISTORIQUE (direct time integration) is not wired on the strict interpreter path; reach "
       "it via the legacy-deck converter"},
      {"EXEC DECOL", false,
       "malformed exec: EXEC DECOL (uplift / compression-only supports) is not wired: the builder cannot emit "
       "Unilateral supports yet; refusing to fall back to a static solve"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail(error_of(kPortique + c.line, "plane", c.lenient)), c.message) << c.line;

  const Outcome o = read_deck(kPortique +
                                  "CHARG 5\nFIN\nEXEC FLAMBEMENT 3.5 METHODE 1 VAR CHARG 5 CTE CHARG 1\n"
                                  "EXEC FLAMBEMENT VAR ETAT 2\nEXEC HISTORIQUE TEMPS TOUT\nEXEC SURCH\nEXEC SURCH\n"
                                  "EXEC PHASAGE\nACCELEROGRAMME 8\nFIN\nEXEC HISTORIQUE 2.9, 8",
                              "plane", true);
  ASSERT_TRUE(o.deck) << o.error;
  ASSERT_TRUE(o.deck->buckling_request);
  EXPECT_EQ(o.deck->buckling_request->var_case, 0u);  // the ETAT reference is deferred
  EXPECT_EQ(o.deck->buckling_request->count, 2);
  EXPECT_EQ(o.deck->history_request, (std::vector<DeckId>{2, 8}));
  EXPECT_EQ(o.deck->notes.size(), 2u);  // the ETAT reference and EXEC SURCH, once each
  const Outcome first = read_deck(kPortique + "CHARG 5\nFIN\nEXEC FLAMBEMENT 3.5 VAR CHARG 5 CTE CHARG 1", "plane", true);
  ASSERT_TRUE(first.deck);
  EXPECT_EQ(first.deck->buckling_request, (BucklingRequest{0u, 1u, 4}));
  const Outcome none = read_deck("EXEC HISTORIQUE TEMPS TOUT", "plane", true);
  ASSERT_TRUE(none.deck);
  EXPECT_EQ(none.deck->history_request, std::vector<DeckId>{});
}

/// A column of `bars` equal bars from (0, 0) up to (0, length), RO 78500 N/m3.
std::string column(int bars, double length) {
  std::string deck;
  for (int i = 0; i <= bars; ++i) {
    deck += "NOEUD " + std::to_string(i + 1) + " 0 " + std::to_string(length * i / bars) + "\n";
  }
  for (int i = 1; i <= bars; ++i) {
    deck += "BARRE " + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
  }
  return deck + "CONS TOUT E 2.1E11 NU 0.3 RO 78500\nCARA TOUT SX 0.01 IZ 1E-4\n";
}

/// The number in the last cell of the table row that starts with `label`.
double last_cell(const std::string& out, const std::string& label) {
  const auto row = out.find("\n" + label + " ");
  EXPECT_NE(row, std::string::npos) << label << " in " << out;
  if (row == std::string::npos) return NAN;
  const auto end = out.find('\n', row + 1);
  const std::string line = out.substr(row + 1, end - row - 1);
  return std::stod(line.substr(line.find_last_of(' ') + 1));
}

TEST(StrictExec, EulerColumnBuckles) {
  // Pinned-pinned, 10 m, EI = 2.1e7 N m2 under P = 1e6 N at the top: lambda P = pi^2 EI / L^2.
  const double euler = M_PI * M_PI * 2.1e7 / 100.0;
  const std::string deck = column(20, 10.0) + "APPUI 1 DX DY\nAPPUI 21 DX\nCHARG 1\nNOEUD 21 FY -1E6\nFIN\n";
  for (const std::string exec : {"EXEC FLAMBEMENT CHARG 1", "EXEC FLAMBEMENT", "EXEC FLAMBEMENT 1 VAR CHARG 1"}) {
    const std::string out = output_of(deck + exec + "\nRESU CHARG 1\nFLAMBEMENT 2, 1\nFIN\n");
    EXPECT_EQ(out.substr(0, 29), "FLAMBEMENT\n  MODE      LAMBDA") << exec;
    EXPECT_NEAR(last_cell(out, "     1") * 1e6 / euler, 1.0, 1e-3) << exec;
    // Rows in selection order: the second mode first, 4 pi^2 EI / L^2 for a pinned column.
    EXPECT_LT(out.find("\n     2 "), out.find("\n     1 ")) << exec;
    EXPECT_NEAR(last_cell(out, "     2") * 1e6 / (4 * euler), 1.0, 1e-2) << exec;
  }
  // Static items still need EXEC CHARG.
  EXPECT_EQ(detail(error_of(deck + "EXEC FLAMBEMENT\nRESU CHARG 1\nNOEUD 1\nFIN")),
            "malformed resu: RESU has static items (NOEUD/APPUI/BARRE/CABLE) but no static solve ran (EXEC CHARG)");
  // Lenient: the request is recorded and nothing is analysed, not even a model without loads.
  EXPECT_EQ(lenient_deck("NOEUD 1 0 0\nEXEC FLAMBEMENT").buckling_request, (BucklingRequest{std::nullopt, 0u, 2}));
  EXPECT_EQ(detail(error_of("NOEUD 1 0 0\nEXEC FLAMBEMENT")).substr(0, 27), "malformed exec flambement: ");
  const Deck recorded = lenient_deck(deck + "EXEC FLAMBEMENT 4 CHARG 1\nRESU CHARG 1\nFLAMBEMENT TOUT\nFIN\n");
  EXPECT_EQ(recorded.buckling_request, (BucklingRequest{std::nullopt, 0u, 4}));
  EXPECT_EQ(recorded.output, "");
}

TEST(StrictExec, HeavyColumnBucklesUnderItsSpecificWeight) {
  // A cantilever column under its own weight q = RO SX: Greenhill's q_cr L^3 = 7.8373 EI.
  // POIDS PROPRE weighs what the deck's specific weight says, not g_dyn times more. Each bar
  // buckles under its mean axial force.
  const double q = 78500 * 0.01;
  const std::string out = output_of(column(100, 10.0) + "APPUI 1 DX DY RZ\nCHARG 1\nPOIDS PROPRE\nFIN\n"
                                    "EXEC FLAMBEMENT\nRESU CHARG 1\nFLAMBEMENT 1\nFIN\n");
  EXPECT_NEAR(last_cell(out, "     1") * q * 1000.0 / (7.8373 * 2.1e7), 1.0, 0.005);
}

TEST(StrictExec, SpectreDirRunsTheResponseSpectrum) {
  // One free DOF (uy at the guided end of a 4 m bar): k = 12 EI / L^3, consistent mass
  // m = 156/420 (RO/g) SX L, mass ratio 1 in Y; on the plateau Sd = ag S 2.5 / q.
  const std::string guided = "NOEUD 1 0 0\nNOEUD 2 4 0\nBARRE 1 1 2\nCONS 1 E 2.1E11 NU 0.3 RO 78500\n"
                             "CARA 1 SX 0.01 IZ 1E-4\nAPPUI 1 DX DY RZ\nAPPUI 2 DX RZ\n";
  const double m = 156.0 / 420.0 * (78500 / 9.81) * 0.01 * 4.0;
  const double k = 12 * 2.1e11 * 1e-4 / 64.0;
  const double sd = 3 * 1.2 * 2.5 / 1.5;
  const std::string out = output_of(guided +
                                    "EXEC SPECTRE DIR Y AG 3 TB 0.01 TC 0.5 TD 2 S 1.2 Q 1.5\n"
                                    "RESU CHARG 1\nSPECTRE TOUT\nMODE 1\nFIN\n");
  EXPECT_EQ(out.substr(0, 26), "SPECTRE\n  MODE       VBASE");
  EXPECT_NEAR(last_cell(out, "     1") / (m * sd), 1.0, 1e-4);
  EXPECT_NEAR(last_cell(out, "   ALL") / (m * sd), 1.0, 1e-4);
  const auto mode = out.find("\nMODE\n");
  ASSERT_NE(mode, std::string::npos);
  const double f = std::stod(out.substr(out.find("     1 ", mode) + 6, 12));
  EXPECT_NEAR(f / (std::sqrt(k / m) / (2 * M_PI)), 1.0, 1e-4);
  // The same line runs in the converter too, and records nothing.
  const Deck lenient = lenient_deck(guided + "EXEC SPECTRE DIR Y AG 3 TB 0.01 TC 0.5 TD 2");
  EXPECT_TRUE(lenient.spectrum_requests.empty());
  EXPECT_TRUE(lenient.notes.empty());
  // A model without mass fails in both modes with the analysis error's text.
  const std::string massless = kPortique + "EXEC SPECTRE DIR Y AG 3 TB 0.1 TC 0.5 TD 2";
  EXPECT_EQ(detail(error_of(massless)).substr(0, 23), "malformed exec spectre:");
  EXPECT_EQ(detail(error_of(massless, "plane", true)), detail(error_of(massless)));
}

TEST(StrictExec, SpectreDirCombinesTwinModesWithoutLosingMass) {
  // A one-bar circular column (IY = IZ) fixed at its foot: its two first bending modes share one
  // frequency and the eigen solver splits the X mass between them at random. Without a rule the
  // line combines them by CQC, whose sum does not depend on the split: it equals the sum of the
  // X-Z plane's own two modes (2 x 2 pencil of the top's ux, ry: K = EI/L^3 [12 -6L; -6L 4L^2],
  // consistent M = m L / 420 [156 -22L; -22L 4L^2] with the rotary inertia rho I L / 3 on ry).
  const double e = 3e10, sx = 0.01, inertia = 2e-4, len = 3.0, mass = 78500 / 9.81 * sx;
  const std::string deck = "NOEUD 1 0 0 0\nNOEUD 2 0 0 3\nBARRE 1 1 2\nCONS 1 E 3E10 NU 0.3 RO 78500\n"
                           "CARA 1 SX 0.01 IX 4E-4 IY 2E-4 IZ 2E-4\nAPPUI 1 DX DY DZ RX RY RZ\n"
                           "EXEC SPECTRE DIR X AG 3 TB 0.1 TC 0.5 TD 2 S 1.2 Q 1.5\nRESU CHARG 1\nSPECTRE TOUT\nFIN\n";
  const double k[2][2] = {{12 * e * inertia / std::pow(len, 3), -6 * e * inertia / (len * len)},
                          {-6 * e * inertia / (len * len), 4 * e * inertia / len}};
  const double m[2][2] = {{156 * mass * len / 420, -22 * mass * len * len / 420},
                          {-22 * mass * len * len / 420,
                           4 * mass * std::pow(len, 3) / 420 + 78500 / 9.81 * inertia * len / 3}};
  // det(K - lambda M) = a lambda^2 + b lambda + c.
  const double a = m[0][0] * m[1][1] - m[0][1] * m[0][1];
  const double b = -(k[0][0] * m[1][1] + k[1][1] * m[0][0] - 2 * k[0][1] * m[0][1]);
  const double c = k[0][0] * k[1][1] - k[0][1] * k[0][1];
  const auto design = [](double t) {
    const double plateau = 3 * 1.2 * 2.5 / 1.5;
    if (t <= 0.1) return 3 * 1.2 * (2.0 / 3.0 + t / 0.1 * (2.5 / 1.5 - 2.0 / 3.0));
    return t <= 0.5 ? plateau : std::max(t <= 2 ? plateau * 0.5 / t : plateau * 0.5 * 2 / (t * t), 0.2 * 3);
  };
  double omega[2], shear[2];
  for (int i = 0; i < 2; ++i) {
    const double lambda = (-b + (i == 0 ? -1 : 1) * std::sqrt(b * b - 4 * a * c)) / (2 * a);
    const double phi[2] = {k[0][1] - lambda * m[0][1], -(k[0][0] - lambda * m[0][0])};
    const double mr = phi[0] * m[0][0] + phi[1] * m[1][0];
    const double mm = phi[0] * (m[0][0] * phi[0] + m[0][1] * phi[1]) + phi[1] * (m[1][0] * phi[0] + m[1][1] * phi[1]);
    omega[i] = std::sqrt(lambda);
    shear[i] = mr * mr / mm * design(2 * M_PI / omega[i]);
  }
  const double r = omega[0] / omega[1], xi = 0.05;
  const double rho = 8 * xi * xi * (1 + r) * std::pow(r, 1.5) / (std::pow(1 - r * r, 2) + 4 * xi * xi * r * std::pow(1 + r, 2));
  const double cqc = std::sqrt(shear[0] * shear[0] + shear[1] * shear[1] + 2 * rho * shear[0] * shear[1]);
  const Outcome o = read_deck(deck, "spatiale");
  ASSERT_TRUE(o.deck) << o.error;
  // VBASE prints five significant digits; SRSS of this split reads 13 % low.
  EXPECT_NEAR(last_cell(o.deck->output, "   ALL") / cqc, 1.0, 5e-5) << o.deck->output;
}

TEST(StrictExec, SpectreClausesInOrder) {
  // Clauses are read in line order; then DIR, AG, TB, TC and TD are required in that order.
  struct Case {
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"EXEC SPECTRE TD 2 TC 1 TB 0.1 AG 3", "malformed exec spectre: missing DIR <X|Y|Z>"},
      {"EXEC SPECTRE DIR X", "malformed exec spectre: missing AG <value>"},
      {"EXEC SPECTRE TD 2 TC 1 DIR Z", "malformed exec spectre: missing AG <value>"},
      {"EXEC SPECTRE DIR X AG 3 TD 2", "malformed exec spectre: missing TB <value>"},
      {"EXEC SPECTRE DIR X AG 3 TB 0.1 TD 2", "malformed exec spectre: missing TC <value>"},
      {"EXEC SPECTRE DIR X AG 3 TB 0.1 TC 0.5", "malformed exec spectre: missing TD <value>"},
      {"EXEC SPECTRE DIR W AG 3", "malformed exec spectre: DIR must be X, Y or Z, got 'w'"},
      {"EXEC SPECTRE FOO 1 DIR", "malformed exec spectre: unknown keyword 'foo'"},
      {"EXEC SPECTRE DIR X 3", "malformed exec spectre: expected a keyword, got Some(Number(3.0, true))"},
      {"EXEC SPECTRE DIR X AG", "malformed value: expected a numeric value but the command ended early"},
      // The spectrum's parameters are checked before any analysis runs.
      {"EXEC SPECTRE DIR X AG 3 TB 0.1 TC 0.5 TD 2 Q 0.5",
       "malformed exec spectre: EN 1998-1 design spectrum: q = 0.5 must be finite and >= 1"},
      {"EXEC SPECTRE DIR X AG 3 TB 0.5 TC 0.1 TD 2",
       "malformed exec spectre: EN 1998-1 design spectrum: tc = 0.1 must be finite and >= 0.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail(error_of(kPortique + c.line)), c.message) << c.line;
    EXPECT_EQ(detail(error_of(kPortique + c.line, "plane", true)), c.message) << c.line;
  }
}

TEST(StrictExec, ModalModelCarriesMassDensities) {
  BuilderState state;
  state.deck.model = model_of("NOEUD 1 0 0\nCONS 1 E 2E11 NU 0.3 RO 25000 G_DYN 10\nCONS 2 E 2E11 NU 0.3\n");
  const ksn::model::Model copy = modal_model(state);
  EXPECT_EQ(copy.materials[0].rho, 2500.0);
  EXPECT_EQ(copy.materials[1].rho, std::nullopt);
  EXPECT_EQ(state.deck.model.materials[0].rho, 25000.0);
}

}  // namespace
