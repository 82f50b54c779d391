// The SORTIE / RESU and ECRIRE sections, the SORTIE command and the triple-quoted literal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_fixture.hpp"
#include "ksn/st1/emit.hpp"
#include "ksn/st1/literal.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;
namespace model = ksn::model;

/// Nodes 1..3, bars 3 and 5, load cases 1 and 2.
Deck output_deck(model::AnalysisOption option = model::AnalysisOption::Plane) {
  // Results are read by the position of a load case, so CHARG 1 is index 0 and CHARG 2 is index 1.
  // The bar ids 3 and 5 differ from their positions, which tells an id apart from an index in the
  // printed lines.
  Deck deck;
  deck.model.option = option;
  for (int i = 1; i <= 3; ++i) deck.model.nodes.push_back({.id = i});
  deck.model.bars = {{.id = 3, .n1 = 1, .n2 = 2}, {.id = 5, .n1 = 2, .n2 = 3}};
  deck.model.load_cases = {{.id = 1}, {.id = 2}};
  return deck;
}

ResuItem item(ResuItem::Kind kind, std::vector<DeckId> ids = {}) {
  ResuItem i;
  i.kind = kind;
  i.selection.all = ids.empty();
  i.selection.ids = std::move(ids);
  return i;
}

std::string output_section(const Deck& deck) {
  std::string out;
  emit_output(out, deck, deck.model);
  return out;
}

constexpr const char* kHeader = "\n# ===== SORTIE / RESU output (manual s.13) =====\n";

TEST(EmitOutput, ChargItemsPrintTheSolvedCaseByItsIndex) {
  Deck deck = output_deck();
  deck.resu_requests = {{ResuSource::Charg, 2,
                         {item(ResuItem::Kind::Noeud, {2}), item(ResuItem::Kind::Appui, {1}),
                          item(ResuItem::Kind::Barre, {5, 3, 5})}}};
  // CHARG 2 is the second case, hence the last argument 1 in each call. Bars are printed in the
  // request's order and once each, so 5, 3, 5 gives 5 then 3, with one line for the origin (0.0)
  // and one for the end (1.0). A plane deck prints only dx, dy, rz and n, ty, mz.
  EXPECT_EQ(output_section(deck),
            std::string(kHeader) +
                "# RESU CHARG 2\n"
                "print(\"RESU CHARG 2 NOEUD 2 disp:\", \"dx\", res.node_disp(nodes[2], \"dx\", 1), \"dy\", "
                "res.node_disp(nodes[2], \"dy\", 1), \"rz\", res.node_disp(nodes[2], \"rz\", 1))\n"
                "print(\"RESU CHARG 2 APPUI 1 reaction:\", \"dx\", res.reaction(nodes[1], \"dx\", 1), \"dy\", "
                "res.reaction(nodes[1], \"dy\", 1), \"rz\", res.reaction(nodes[1], \"rz\", 1))\n"
                "print(\"RESU CHARG 2 BARRE 5 effort @origin:\", \"n\", res.bar_force_at(bars[5], \"n\", 0.0, 1), "
                "\"ty\", res.bar_force_at(bars[5], \"ty\", 0.0, 1), \"mz\", res.bar_force_at(bars[5], \"mz\", 0.0, 1))\n"
                "print(\"RESU CHARG 2 BARRE 5 effort @end:\", \"n\", res.bar_force_at(bars[5], \"n\", 1.0, 1), "
                "\"ty\", res.bar_force_at(bars[5], \"ty\", 1.0, 1), \"mz\", res.bar_force_at(bars[5], \"mz\", 1.0, 1))\n"
                "print(\"RESU CHARG 2 BARRE 3 effort @origin:\", \"n\", res.bar_force_at(bars[3], \"n\", 0.0, 1), "
                "\"ty\", res.bar_force_at(bars[3], \"ty\", 0.0, 1), \"mz\", res.bar_force_at(bars[3], \"mz\", 0.0, 1))\n"
                "print(\"RESU CHARG 2 BARRE 3 effort @end:\", \"n\", res.bar_force_at(bars[3], \"n\", 1.0, 1), "
                "\"ty\", res.bar_force_at(bars[3], \"ty\", 1.0, 1), \"mz\", res.bar_force_at(bars[3], \"mz\", 1.0, 1))\n");
}

TEST(EmitOutput, SixComponentsOutsideThePlaneAndSelectionsOverTheModel) {
  Deck deck = output_deck(model::AnalysisOption::Spatiale);
  // The node item has no ids and so covers nodes 1 to 3, while bar 9 and support 7 do not exist in
  // the model and must leave no line at all.
  deck.resu_requests = {{ResuSource::Charg, 1,
                         {item(ResuItem::Kind::Noeud), item(ResuItem::Kind::Barre, {9}),
                          item(ResuItem::Kind::Appui, {7})}}};
  const std::string out = output_section(deck);
  for (const int n : {1, 2, 3}) {
    EXPECT_NE(out.find("print(\"RESU CHARG 1 NOEUD " + std::to_string(n) + " disp:\", \"dx\", res.node_disp(nodes[" +
                       std::to_string(n) + "], \"dx\", 0), \"dy\""),
              std::string::npos);
  }
  EXPECT_NE(out.find("\"rx\", res.node_disp(nodes[1], \"rx\", 0), \"ry\", res.node_disp(nodes[1], \"ry\", 0), "
                     "\"rz\", res.node_disp(nodes[1], \"rz\", 0))\n"),
            std::string::npos);
  // Ids that are no model entity select nothing.
  EXPECT_EQ(out.find("BARRE"), std::string::npos);
  EXPECT_EQ(out.find("APPUI"), std::string::npos);
  // The grill deck prints the out-of-plane bar forces too; the match starts at tz, the first
  // component that a plane deck leaves out.
  Deck bars = output_deck(model::AnalysisOption::Grill);
  bars.resu_requests = {{ResuSource::Charg, 1, {item(ResuItem::Kind::Barre, {3})}}};
  EXPECT_NE(output_section(bars).find("\"tz\", res.bar_force_at(bars[3], \"tz\", 0.0, 0), \"mx\", res.bar_force_at("
                                      "bars[3], \"mx\", 0.0, 0), \"my\", res.bar_force_at(bars[3], \"my\", 0.0, 0), "
                                      "\"mz\", res.bar_force_at(bars[3], \"mz\", 0.0, 0))\n"),
            std::string::npos);
}

TEST(EmitOutput, OneNotePerStaticItemOfAnUnresolvedSource) {
  const auto note = [](const std::string& label, const std::string& what) {
    return "# NOTE: RESU " + label + " for " + what +
           " needs a result the converter does not build (only a CHARG solve is emitted); reproduce it from `res` "
           "once you build that source.\n";
  };
  const std::vector<ResuItem> items = {item(ResuItem::Kind::Noeud), item(ResuItem::Kind::Appui, {1}),
                                       item(ResuItem::Kind::Barre), item(ResuItem::Kind::Cable)};
  const std::string cable =
      "# NOTE: RESU CABLE (tendon tension/stress/loss) -- the converted model has no prestress; build the cable "
      "result surface to extract it.\n";
  // CHARG 9 belongs with the other sources here because the deck has no such load case. The
  // Dynamic source prints a fixed label in place of its number.
  const std::vector<std::pair<ResuRequest, std::string>> cases = {
      {{ResuSource::Comb, 1, items}, "COMB 1"},       {{ResuSource::Charg, 9, items}, "CHARG 9"},
      {{ResuSource::Env, -2, items}, "ENV -2"},       {{ResuSource::Surch, 0, items}, "SURCH 0"},
      {{ResuSource::Etat, 3, items}, "ETAT 3"},       {{ResuSource::Phasage, 4, items}, "PHASAGE 4"},
      {{ResuSource::Dynamic, 0, items}, "(dynamics)"},
  };
  for (const auto& [request, label] : cases) {
    Deck deck = output_deck();
    deck.resu_requests = {request};
    EXPECT_EQ(output_section(deck), kHeader + ("# RESU " + label + "\n") + note(label, "NOEUD displacements") +
                                        note(label, "APPUI reactions") + note(label, "BARRE forces") + cable);
  }
}

TEST(EmitOutput, DynamicItemsOnlyWhenTheirResultsExist) {
  const std::vector<ResuItem> items = {item(ResuItem::Kind::Mode), item(ResuItem::Kind::Spectre),
                                       item(ResuItem::Kind::Historique), item(ResuItem::Kind::Flambement)};
  Deck deck = output_deck();
  deck.resu_requests = {{ResuSource::Dynamic, 0, items}};
  EXPECT_EQ(output_section(deck), std::string(kHeader) + "# RESU (dynamics)\n");

  // Definitions alone bring no output: spectra 4 and 2 exist, but nothing requests them. A
  // buckling request with cte_case set does not print lambda either, whereas the default one below
  // does.
  deck.buckling_request = BucklingRequest{.cte_case = 1};
  deck.spectrum_response_defs = {{.id = 4}, {.id = 2}};
  EXPECT_EQ(output_section(deck), std::string(kHeader) + "# RESU (dynamics)\n");

  // The spectrum request names only 2, but an item without ids prints each defined spectrum, in
  // definition order 4, 2. An empty history list still counts as a request, because the optional
  // holds a value. MODE prints although modal_request is unset, so the other requests are enough
  // to bring it.
  deck.buckling_request = BucklingRequest{};
  deck.spectrum_requests = {2};
  deck.history_request = std::vector<DeckId>{};
  EXPECT_EQ(output_section(deck), std::string(kHeader) +
                                      "# RESU (dynamics)\n"
                                      "print(\"RESU MODE frequencies (Hz):\", modal.frequencies())\n"
                                      "print(\"RESU SPECTRE 4 base shear:\", resp_base.get(4))\n"
                                      "print(\"RESU SPECTRE 2 base shear:\", resp_base.get(2))\n"
                                      "print(\"RESU HISTORIQUE peak |displacement| per accelerogram:\", th_results)\n"
                                      "print(\"RESU FLAMBEMENT lambda:\", lam)\n");

  // Clearing the requests silences SPECTRE even though the definitions remain. The items now hang
  // on a CHARG source, which shows that MODE depends on the modal result and not on the kind of
  // source.
  deck.spectrum_requests.clear();
  deck.modal_request = ModalRequest{};
  deck.resu_requests = {{ResuSource::Charg, 1, {item(ResuItem::Kind::Mode), item(ResuItem::Kind::Spectre)}}};
  EXPECT_EQ(output_section(deck), std::string(kHeader) + "# RESU CHARG 1\n" +
                                      "print(\"RESU MODE frequencies (Hz):\", modal.frequencies())\n");

  deck.spectrum_requests = {4};
  deck.resu_requests = {{ResuSource::Dynamic, 0, {item(ResuItem::Kind::Spectre, {2, 8, 2})}}};
  EXPECT_NE(output_section(deck).find("# RESU (dynamics)\nprint(\"RESU SPECTRE 2 base shear:\", resp_base.get(2))\n"),
            std::string::npos);
  // When no listed id is defined, the item falls back to printing the whole resp_base table.
  deck.resu_requests = {{ResuSource::Dynamic, 0, {item(ResuItem::Kind::Spectre, {8})}}};
  EXPECT_NE(output_section(deck).find("# RESU (dynamics)\nprint(\"RESU SPECTRE base shears:\", resp_base)\n"),
            std::string::npos);
}

TEST(EmitOutput, SortieBannersAreStringLiterals) {
  Deck deck = output_deck();
  // Names go into Python string literals, so a quote or line break in one must be escaped:
  // unescaped, the third name would end the literal early and the fourth would split it over two
  // lines. An empty name drops the colon as well.
  deck.sortie_files = {"resultats", "", "x\") ; print(\"", "two\nlines"};
  EXPECT_EQ(output_section(deck), std::string(kHeader) +
                                      "print(\"=== SORTIE: resultats ===\")\n"
                                      "print(\"=== SORTIE ===\")\n"
                                      "print(\"=== SORTIE: x\\\") ; print(\\\" ===\")\n"
                                      "print(\"=== SORTIE: two\\nlines ===\")\n");
  EXPECT_EQ(output_section(output_deck()), "");
}

TEST(EmitOutput, CasesAreCountedInTheModelTheScriptSolves) {
  Deck deck = output_deck();
  // The record points at load case 2, and the script then solves that case alone. This renumbers
  // it: index 1 in the deck's own list becomes index 0 in res.
  deck.incendie_defs = {{.number = 1, .feu = 1, .charg = 2}};
  deck.resu_requests = {{ResuSource::Charg, 2, {item(ResuItem::Kind::Noeud, {1})}},
                        {ResuSource::Charg, 1, {item(ResuItem::Kind::Noeud, {1})}}};
  const std::string script = emit_script(deck).value();
  // Only case 2 is solved, as case 0 of `res`; case 1 is not in the script.
  EXPECT_NE(script.find("res.node_disp(nodes[1], \"dx\", 0)"), std::string::npos);
  // A call ending in index 1 would read a case that res does not hold.
  EXPECT_EQ(script.find("\", 1)"), std::string::npos);
  EXPECT_NE(script.find("# NOTE: RESU CHARG 1 for NOEUD displacements"), std::string::npos);
}

TEST(EmitOutput, EcrireTextIsPrintedExactly) {
  // Trailing white space is trimmed, Unicode spaces included, and leading space is kept. In a run
  // of three quotes the third is escaped, and so is a final quote, which would otherwise merge
  // with the closing ones. Backslashes are doubled, and carriage return, NUL, 0x7F and U+0085
  // become escapes. The last text needs its explicit length of 9, because a plain literal would
  // end at the NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"dy -1.015873e-5\n", "print(\"\"\"dy -1.015873e-5\"\"\")\n"},
      {"  lead\n\ttab\nline \xC3\xA9 \t\n \xE3\x80\x80", "print(\"\"\"  lead\n\ttab\nline \xC3\xA9\"\"\")\n"},
      {"q \"\"\" and \"\"\"\"\"\" x", "print(\"\"\"q \"\"\\\" and \"\"\\\"\"\"\\\" x\"\"\")\n"},
      {"ends \"", "print(\"\"\"ends \\\"\"\"\")\n"},
      {"two \"\"", "print(\"\"\"two \"\\\"\"\"\")\n"},
      {"a\\", "print(\"\"\"a\\\\\"\"\")\n"},
      {"\\N{x} \\x4", "print(\"\"\"\\\\N{x} \\\\x4\"\"\")\n"},
      {std::string("c\rr\0n\x7f\xC2\x85z", 9), "print(\"\"\"c\\rr\\x00n\\x7f\\x85z\"\"\")\n"},
  };
  for (const auto& [text, line] : cases) {
    Deck deck;
    deck.output = text;
    std::string out;
    emit_ecrire(out, deck);
    EXPECT_EQ(out, "\n# ECRIRE output\n" + line) << text;
  }
  // Text made only of white space, here also a no-break space and a line separator, prints
  // nothing, not even the heading.
  for (const std::string blank : {"", " \n\t\n", "\xC2\xA0\xE2\x80\xA8"}) {
    Deck deck;
    deck.output = blank;
    std::string out;
    emit_ecrire(out, deck);
    EXPECT_EQ(out, "");
  }
}

TEST(Sortie, NamesOfTheConverter) {
  const Deck d = lenient_deck("SORTIE 'res.lis' 'other'\nSORTIE\nSORTIE 3 'x'\n");
  // Each command adds one entry, even without a usable name. The second name 'other' is ignored,
  // and SORTIE 3 'x' gives an empty name because its first value is a number.
  EXPECT_EQ(d.sortie_files, (std::vector<std::string>{"res.lis", "", ""}));
  EXPECT_EQ(error_of("SORTIE 'res.lis'\n"), "parse error: line 1: command `sortie` is not handled by the strict reader (import_st1); the file converter (import_st1_file) converts it");
}

}  // namespace
