// ENV blocks of the lenient converter and the ENV / COMB section of the script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_fixture.hpp"
#include "ksn/st1/emit.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;

EnvTerm term(std::vector<DeckId> ids, double cfmin, double cfmax, EnvSource source = EnvSource::Charg) {
  EnvTerm t;
  t.ids = std::move(ids);
  t.cfmin = cfmin;
  t.cfmax = cfmax;
  t.source = source;
  return t;
}

// The expected form of a term whose source is not resolved to load cases: no ids are kept and both
// factors are 1, whatever numbers stood on the line.
EnvTerm bare(EnvSource source) { return term({}, 1.0, 1.0, source); }

std::vector<EnvDef> envs(const std::string& text) {
  const Outcome o = read_deck(text, "plane", /*lenient=*/true);
  // A failed read is recorded here and then yields an empty list, so the calling test reports the
  // parse error instead of dereferencing a missing deck.
  EXPECT_TRUE(o.deck) << text << ": " << o.error;
  return o.deck ? o.deck->env_defs : std::vector<EnvDef>{};
}

// Wraps the rows in one ENV block and returns the terms of that block. The empty check covers a
// deck that failed to read.
std::vector<EnvTerm> terms(const std::string& rows) {
  const auto defs = envs("ENV 3\n" + rows + "\nFIN");
  return defs.empty() ? std::vector<EnvTerm>{} : defs[0].terms;
}

TEST(EnvBlock, Headers) {
  // The three headers cover a plain block, one with COMB and a name, and one without FIN, which
  // must still be recorded when the deck ends. The list 1,2 stays a single term with two ids that
  // share the factors 1.35 and 1.5.
  const auto defs = envs("ENV 3\nCHARG 1,2 1.35 1.5\nFIN\nENV 4 COMB 'ELU'\nFIN\nENV 2.5\nCHARG 1");
  ASSERT_EQ(defs.size(), 3u);
  EXPECT_EQ(defs[0].number, 3);
  EXPECT_EQ(defs[0].name, std::nullopt);
  EXPECT_FALSE(defs[0].comb);
  EXPECT_EQ(defs[0].terms, (std::vector<EnvTerm>{term({1, 2}, 1.35, 1.5)}));
  EXPECT_TRUE(defs[1].comb);
  EXPECT_EQ(defs[1].name, "ELU");
  EXPECT_EQ(defs[2].number, 3);  // recorded at the end of the deck, id rounded
  // COMB is accepted only ahead of the name. After it, the word counts as a leftover token and the
  // deck is refused.
  EXPECT_EQ(error_of("ENV 3 'ELU' COMB", "plane", true),
            "parse error: line 1: malformed env: unexpected tokens after ENV header: Some(Ident(\"COMB\"))");
  EXPECT_EQ(error_of("ENV 3", "plane", false), "parse error: line 1: command `env` is not handled by the strict reader (import_st1); the file converter (import_st1_file) converts it");
}

TEST(EnvBlock, TermLines) {
  const EnvTerm unrecognised = bare(EnvSource::Unrecognized);
  struct Case {
    std::string rows;
    std::vector<EnvTerm> terms;
  };
  // A missing factor means 1, and a single factor fills both bounds. A keyword alone on its line
  // adds no term but sets the source for the rows below it, and SURCH and FOO pass their source on
  // in the same way. Inside the block, ENV 2 is a term and not a new header. Ids round halves away
  // from zero, so 2.5 gives 3 and -2.5 gives -3, and 1 A 3 expands to 1, 2, 3.
  const std::vector<Case> cases = {
      {"CHARG 7", {term({7}, 1, 1)}},
      {"CHARG 7 1.2", {term({7}, 1.2, 1.2)}},
      {"CHARG 7 1 1.35 1.5", {unrecognised}},
      {"CHARG TOUT 1.35", {unrecognised}},
      {"CHARG\n4 1.35", {term({4}, 1.35, 1.35)}},
      {"SURCH 2 1.5\n5", {bare(EnvSource::Surch), bare(EnvSource::Surch)}},
      {"FOO 1\n2 1.5", {unrecognised, unrecognised}},
      {"ENV 2\nCOMB 1\nSPECTRE 1\nETAT 1\nPHASAGE 1\nSPEC 1",
       {bare(EnvSource::Env), bare(EnvSource::Comb), bare(EnvSource::Spectre), bare(EnvSource::Etat),
        bare(EnvSource::Phasage), unrecognised}},
      {"CHARG 2.5\nCHARG -2.5", {term({3}, 1, 1), term({-3}, 1, 1)}},
      {"charg 1 A 3 0.9 1.1", {term({1, 2, 3}, 0.9, 1.1)}},
  };
  for (const Case& c : cases) EXPECT_EQ(terms(c.rows), c.terms) << c.rows;
  // The first row has no keyword above it to inherit from, and that fails the whole deck instead
  // of giving an unrecognised term as FOO does.
  EXPECT_EQ(error_of("ENV 3\n1 1.35", "plane", true),
            "parse error: line 2: malformed env: a bare ENV term (<list> <coef>) needs a preceding source keyword "
            "(CHARG/ENV/SURCH/...) on an earlier line to inherit");
  EXPECT_EQ(error_of("ENV 3\n'x'", "plane", true),
            "parse error: line 2: malformed env: an ENV term line must start with a source keyword "
            "(CHARG/ENV/SURCH/...) or a bare <list> <coef> continuation");
}

// The script refers to cases by position and not by id, so with the default list id 1 is written
// as 0 and id 2 as 1.
Deck deck_with(std::vector<EnvDef> defs, std::vector<DeckId> case_ids = {1, 2}) {
  Deck d;
  for (const DeckId id : case_ids) d.model.load_cases.push_back({.id = id});
  d.env_defs = std::move(defs);
  return d;
}

EnvDef def(DeckId number, bool comb, std::vector<EnvTerm> t, std::optional<std::string> name = std::nullopt) {
  EnvDef d;
  d.number = number;
  d.comb = comb;
  d.terms = std::move(t);
  d.name = std::move(name);
  return d;
}

std::string section(const Deck& d) {
  std::string out;
  emit_env_section(out, d, d.model);
  return out;
}

const std::string kHead = "\n# ===== ENV / COMB post-solve combinations & envelopes (manual s.13) =====\n";

TEST(EmitEnv, Definitions) {
  // No definitions give no output at all. Definitions without any load case give the header and
  // one note, without the env_results dictionary.
  EXPECT_EQ(section(deck_with({})), "");
  EXPECT_EQ(section(deck_with({def(1, false, {term({1}, 1, 1)})}, {})),
            kHead + "# NOTE: the deck solved no load cases (`res`), so no ENV/COMB can be evaluated.\n");
  // The term with equal factors is the same in both corners and is written first. Only the 1.35 /
  // 1 term varies, which gives 2^1 = 2 corners. The factors keep their deck order even though the
  // first is the larger one.
  EXPECT_EQ(section(deck_with({def(3, true, {term({1}, 1.35, 1), term({2}, 1.5, 1.5)}, "ELU")})),
            kHead + "env_results = {}\n"
                    "# ENV COMB 3 ('ELU') -- factored combination: per-component min/max over 2 corners\n"
                    "env_results[3] = res.envelope([[(1, 1.5), (0, 1.35)], [(1, 1.5), (0, 1)]])\n"
                    "print(\"ENV COMB 3 ('ELU') defined (min,max over 2 corners)\")\n");
  // Near 1.35 doubles are about 2.2e-16 apart, so adding 1e-16 rounds back to 1.35 and the two
  // factors are equal. With nothing left to vary, the combination becomes one linear sum over both
  // cases instead of an envelope.
  EXPECT_EQ(section(deck_with({def(4, true, {term({1, 2}, 1.35, 1.35 + 1e-16)})})),
            kHead + "env_results = {}\n"
                    "# ENV COMB 4 ('') -- linear combination\n"
                    "env_results[4] = res.combine([(0, 1.35), (1, 1.35)])\n"
                    "print(\"COMB 4 ('') defined (1 case)\")\n");
  // Without COMB the cases are alternatives and are not added up. Each id is a source of its own,
  // and different factors double it: two ids with 0.9 and 1.35 give four sources, grouped by case.
  EXPECT_EQ(section(deck_with({def(5, false, {term({1, 2}, 1, 1)}), def(6, false, {term({1, 2}, 0.9, 1.35)})})),
            kHead + "env_results = {}\n"
                    "# ENV 5 ('') -- envelope of load cases\n"
                    "env_results[5] = res.envelope([[(0, 1)], [(1, 1)]])\n"
                    "print(\"ENV 5 ('') defined (min,max over 2 sources)\")\n"
                    "# ENV 6 ('') -- envelope of load cases\n"
                    "env_results[6] = res.envelope([[(0, 0.9)], [(0, 1.35)], [(1, 0.9)], [(1, 1.35)]])\n"
                    "print(\"ENV 6 ('') defined (min,max over 4 sources)\")\n");
}

TEST(EmitEnv, Notes) {
  // One source that cannot be built drops the whole definition, even though its CHARG 1 term could
  // be resolved.
  const std::string upstream = section(deck_with({def(7, false, {term({1}, 1, 1), bare(EnvSource::Spectre)}, "S")}));
  EXPECT_NE(upstream.find("# NOTE: ENV 7 ('S') references an upstream SPECTRE result -- the converter does not build "
                          "that source (only CHARG load cases are solved); add it via the kestrane "
                          "traffic/phasing/spectrum API -- skipped.\n"),
            std::string::npos);
  // Ids 9 and 12 are both missing, and the note names the first of them.
  EXPECT_NE(section(deck_with({def(8, true, {term({1, 9, 12}, 1, 2)})}))
                .find("# NOTE: ENV COMB 8 ('') references CHARG 9, which is not a solved load case -- skipped.\n"),
            std::string::npos);
  EXPECT_NE(section(deck_with({def(9, false, {term({}, 1, 1)})})).find("# NOTE: ENV 9 ('') has no resolvable source terms -- skipped.\n"),
            std::string::npos);

  std::vector<EnvTerm> eight, nine;
  // The ninth pass puts one term into nine, and the insert below adds the other eight. The terms
  // all name case 1, yet each counts as a separate varying source.
  for (int k = 0; k < 9; ++k) (k < 8 ? eight : nine).push_back(term({1}, 1, 2));
  nine.insert(nine.begin(), eight.begin(), eight.end());
  const std::string many = section(deck_with({def(10, true, eight)}));
  EXPECT_NE(many.find("over 256 corners\n"), std::string::npos);
  // The two brackets besides the corners are the subscript of env_results and the outer list.
  EXPECT_EQ(std::count(many.begin(), many.end(), '['), 1 + 256 + 1);  // "([" ... one list per corner
  // Eight varying sources, 2^8 = 256 corners, are still written out. A ninth would double that to
  // 512, so the definition shrinks to a note while the results dictionary is still created.
  EXPECT_EQ(section(deck_with({def(11, true, nine, "N")})),
            kHead + "env_results = {}\n"
                    "# NOTE: ENV COMB 11 ('N') has 9 favourable/unfavourable factored sources (2^9 corners) -- too many "
                    "to emit; build it with the engine `Envelope` API instead.\n");
}

}  // namespace
