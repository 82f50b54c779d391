// SPECTRE n REPONSE blocks of the lenient converter: the response requests they record and the
// rows they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_fixture.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;
using Rule = SpectrumResponse::Rule;

// The whole vector of recorded responses is compared, so an extra or missing record fails just
// like a wrong field.
TEST(SpectreReponse, Records) {
  struct Case {
    std::string deck;
    std::vector<SpectrumResponse> expected;
  };
  // In the second deck 2.5 becomes id 3 and 1.5 becomes reference 2, so halves round up here, and
  // the later Y 3 overrides Y 2 to give {1, 3, 0}. In the third, the last combination row wins
  // (LIN, SRSS, LIN gives Lin) and a bare POND leaves zero factors. A SPECTRE row inside the block
  // names the spectrum the response refers to; it does not open a new block.
  const std::vector<Case> cases = {
      {"SPECTRE 2 REPONSE\nSPECTRE 5\nPOND X 1 Z 0.3\nFIN\n", {{2, 5, {1.0, 0.0, 0.3}, Rule::Default}}},
      {"SPECTRE 2.5 REPONSE 7\nCQC\nSPECTRE 1.5\nPOND Y 2 X 1 Y 3\nFIN\n", {{3, 2, {1.0, 3.0, 0.0}, Rule::Cqc}}},
      {"SPECTRE -1 REPONSE\nLIN\nSRSS\nLIN\nSPECTRE -4\nPOND\nFIN\n", {{-1, -4, {0.0, 0.0, 0.0}, Rule::Lin}}},
      // Still open at the end of the deck: recorded with its spectrum, dropped without one.
      {"SPECTRE 1 REPONSE\nSPECTRE 3\nPOND Z 1\n", {{1, 3, {0.0, 0.0, 1.0}, Rule::Default}}},
      {"SPECTRE 1 REPONSE\nPOND Z 1\n", {}},
  };
  for (const Case& c : cases) {
    const Deck d = lenient_deck(c.deck);
    EXPECT_EQ(d.spectrum_response_defs, c.expected) << c.deck;
    // Both kinds of block start with SPECTRE, so this checks that a REPONSE header leaves no plain
    // spectrum behind.
    EXPECT_TRUE(d.spectrum_defs.empty()) << c.deck;
  }
}

TEST(SpectreReponse, RefusedRows) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"POND X 1 W 2", "line 2: malformed spectre reponse: POND axis must be X/Y/Z, got 'w'"},
      {"POND 1", "line 2: malformed spectre reponse: expected X/Y/Z, got Some(Number(1.0, true))"},
      {"POND X", "line 2: malformed value: expected a numeric value but the command ended early"},
      {"1 2", "line 2: malformed spectre reponse: unexpected Some(Number(1.0, true))"},
      {"HORIZONTAL AG 3", "line 2: malformed spectre reponse: unexpected keyword 'horizontal'"},
      {"FIN", "line 2: malformed spectre reponse: response 2 has no SPECTRE reference"},
  };
  for (const auto& [row, message] : cases) {
    EXPECT_EQ(error_of("SPECTRE 2 REPONSE\n" + row + "\nFIN\n", "plane", true), "parse error: " + message) << row;
  }
  // Called without the last two arguments, the deck meets the strict reader, which refuses the
  // header before any row matters.
  EXPECT_EQ(error_of("SPECTRE 2 REPONSE\nSPECTRE 1\nFIN\n"), "parse error: line 1: command `spectre` is not handled by the strict reader (import_st1); the file converter (import_st1_file) converts it");
}

}  // namespace
