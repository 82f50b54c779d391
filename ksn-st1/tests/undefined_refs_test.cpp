// Records naming a node or bar the deck has not defined: the strict reader refuses them with the
// line, the lenient converter leaves them out with a note naming the same line.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "deck_fixture.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;

// Lines 1 to 6: three nodes, two bars, supports at both ends.
const std::string kFrame =
    "NOEUD 1 0 0\nNOEUD 2 4 0\nNOEUD 3 8 0\nBARRE 1 1 2\nBARRE 2 2 3\nAPPUI 1 A 3 DY\n";

TEST(UndefinedRefs, StrictRefusesWithTheLineAndLenientLeavesOut) {
  struct Case {
    std::string rows;
    std::size_t line;
    std::string subject, record;  // the refusal is "malformed {subject}: {record} names undefined ..."
    std::string undefined;
  };
  const std::string node_hint = " (define it with NOEUD/GENER before this line)";
  const std::string bar_hint = " (define it with BARRE/GENER before this line)";
  const std::vector<Case> cases = {
      {"BARRE 15 2 99", 7, "barre", "bar 15", "node 99"},
      {"BARRE 15 99 2", 7, "barre", "bar 15", "node 99"},
      {"GENER 2 BARRE ID 15 DE 2 1 A 3 1", 7, "gener", "bar 16", "node 4"},
      {"APPUI 99 DY", 7, "appui", "a support", "node 99"},
      {"APPUI\n2 DX\n99 DY", 9, "appui", "a support", "node 99"},
      {"CHARG 1\nNOEUD 2 FY -1\nNOEUD 99 FY -5\nFIN", 9, "charg", "a load", "node 99"},
      {"CHARG 1\nAPPUI 99 DY -0.01\nFIN", 8, "charg appui", "a load", "node 99"},
      {"CHARG 1\nBARRE 150 UNI FY -5\nFIN", 8, "barre-load", "a load", "bar 150"},
      {"CHARG 1\nBARRE\n1 UNI FY -5\n150 CON 0.5 FY -5\nFIN", 10, "barre-load", "a load", "bar 150"},
      {"CHARG 1\nTEMP 150 20\nFIN", 8, "charg", "a load", "bar 150"},
      {"CHARG 1\nDEFOR 150 UNI DX 1e-4\nFIN", 8, "defor uni", "a load", "bar 150"},
      // The tables are read as they stand at the line: a later definition does not help.
      {"BARRE 15 2 4\nNOEUD 4 12 0", 7, "barre", "bar 15", "node 4"},
  };
  for (const Case& c : cases) {
    const std::string deck = kFrame + c.rows;
    const std::string what = c.record + " names undefined " + c.undefined;
    const std::string hint = c.undefined.starts_with("node") ? node_hint : bar_hint;
    EXPECT_EQ(error_of(deck),
              "parse error: line " + std::to_string(c.line) + ": malformed " + c.subject + ": " + what + hint)
        << c.rows;

    std::string command = c.subject;
    for (char& ch : command) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const Deck lenient = lenient_deck(deck);
    EXPECT_EQ(lenient.notes, std::vector<std::string>{"line " + std::to_string(c.line) + ": " + command + ": " + what +
                                                      "; it is left out of the converted model"})
        << c.rows;
  }
}

}  // namespace
