// The script frame, the literal forms and the static-solve section.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ksn/st1/emit.hpp"
#include "ksn/st1/literal.hpp"

namespace {

using namespace ksn::st1;
namespace model = ksn::model;

// Numbers are written in plain decimal notation, without an exponent, using the digits of the
// shortest form. 1e300 therefore becomes a 1 and 300 zeros rather than the exact binary value, and
// negative zero keeps its sign. NaN and both infinities collapse to the same float('nan') text.
TEST(Literal, Reals) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, std::string>> cases = {
      {3.0, "3"},      {-0.0, "-0"},        {1e-7, "0.0000001"},       {0.5, "0.5"},
      {1e21, "1000000000000000000000"}, {1e300, "1" + std::string(300, '0')},
      {std::nan(""), "float('nan')"}, {inf, "float('nan')"}, {-inf, "float('nan')"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(float_literal(x), text) << x;
  const std::vector<double> list = {1.0, -2.5};
  EXPECT_EQ(float_list_literal(list), "[1, -2.5]");
  EXPECT_EQ(float_list_literal({}), "[]");
  EXPECT_EQ(int_literal(-12), "-12");
  // Keys go through string escaping, but values are pasted in as ready-made literals: the text 1
  // comes out as the number 1 and [] as an empty list. A caller must therefore pass values that
  // are already valid script text.
  const std::vector<DictEntry> entries = {{"a", "1"}, {"b\"", "[]"}};
  EXPECT_EQ(dict_literal(entries), "{\"a\": 1, \"b\\\"\": []}");
}

TEST(Literal, TextsCannotLeaveTheirLiteral) {
  // Printable UTF-8 passes through unchanged, while quotes, backslashes, control characters and
  // the Unicode line separators are escaped. The NUL case gives its length of 3 explicitly,
  // because a plain C string would stop after the n.
  const std::vector<std::pair<std::string, std::string>> strings = {
      {"plain \xC3\xA9t\xC3\xA9", "\"plain \xC3\xA9t\xC3\xA9\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::string("n\0l", 3), "\"n\\x00l\""},
      {"\x7f\xC2\x85\xE2\x80\xA8\xE2\x80\xA9", "\"\\x7f\\x85\\u2028\\u2029\""},
  };
  for (const auto& [text, literal] : strings) EXPECT_EQ(string_literal(text), literal);
  // Each quote is escaped separately and the line break becomes a backslash and an n, so the text
  // can neither close the surrounding triple quotes nor start a new script line.
  EXPECT_EQ(docstring_text("x\"\"\"\ny"), "x\\\"\\\"\\\"\\ny");

  // The explicit length 12 covers the letters a to e and their seven single-byte separators. One
  // space replaces each character, not each byte: after the e come three control characters,
  // U+0085, U+2028, U+2029 and NUL, which gives the seven spaces expected below.
  const std::string breaks = std::string("a\rb\nc\vd\fe\x1c\x1d\x1e", 12) + "\xC2\x85\xE2\x80\xA8\xE2\x80\xA9" +
                             std::string(1, '\0') + "z";
  EXPECT_EQ(comment_text(breaks), "a b c d e" + std::string(7, ' ') + "z");
  EXPECT_EQ(comment_text("plain \xC3\xA9 # text"), "plain \xC3\xA9 # text");

  EXPECT_EQ(id_name(3), "3");
  EXPECT_EQ(id_name(-3), "m3");
  // The magnitude of the smallest 64-bit integer, 2^63, does not fit in the signed type, so the
  // sign has to be dropped without a signed negation.
  EXPECT_EQ(id_name(std::numeric_limits<std::int64_t>::min()), "m9223372036854775808");
}

/// A plane deck with `cases` load cases (ids 1, 2, ...), ten nodes and nine bars.
Deck frame_deck(std::size_t cases, model::AnalysisOption option) {
  Deck deck;
  deck.model.option = option;
  for (int i = 1; i <= 10; ++i) deck.model.nodes.push_back({.id = i});
  // Bar i joins node i to node i + 1, so the ninth bar ends on the tenth node and the nodes form
  // one chain.
  for (int i = 1; i <= 9; ++i) deck.model.bars.push_back({.id = i, .n1 = i, .n2 = i + 1});
  for (std::size_t k = 1; k <= cases; ++k) deck.model.load_cases.push_back({.id = static_cast<model::Id>(k)});
  return deck;
}

TEST(Emit, StaticSolveSection) {
  std::string out;
  emit_static_solve(out, frame_deck(3, model::AnalysisOption::Plane).model);
  EXPECT_EQ(out,
            "res = m.solve()\n"
            "__ksn_solves__.append((\"static\", res))\n"
            "print(\"solved 3 load case(s) over 10 node(s), 9 bar(s)\")\n"
            "for nid in nodes:\n"
            "    print(f\"  node {nid} dy=\"+repr(res.node_disp(nodes[nid], \"dy\", 0)))\n");
  // A plane deck reports dy, while grillage and spatial decks report dz. The buffer is emptied
  // before each call so that a match can only come from the section just written.
  for (const auto option : {model::AnalysisOption::Grill, model::AnalysisOption::Spatiale}) {
    out.clear();
    emit_static_solve(out, frame_deck(1, option).model);
    EXPECT_NE(out.find("node {nid} dz=\"+repr(res.node_disp(nodes[nid], \"dz\", 0))"), std::string::npos);
  }
  out.clear();
  // With no load cases the section is a single comment line, with neither a solve call nor an
  // entry in __ksn_solves__.
  emit_static_solve(out, frame_deck(0, model::AnalysisOption::Plane).model);
  EXPECT_EQ(out, "# No load cases in the deck \u2014 geometry/properties only; nothing to solve.\n");
}

TEST(Emit, IncendieSolvesTheCaseOfTheLastBlock) {
  Deck deck = frame_deck(3, model::AnalysisOption::Plane);
  // A second case with id 2 brings the deck to four cases. Ids may repeat, so selecting by id has
  // to keep both matches, in deck order.
  deck.model.load_cases.push_back({.id = 2, .name = "again"});
  EXPECT_FALSE(single_case_model(deck).has_value());
  // The last block decides: its charg of 2 selects the two cases with that id, and the first
  // block's charg of 1 has no effect. The nodes are carried over whole, and the script then
  // reports 2 solved cases instead of 4.
  deck.incendie_defs = {{.number = 1, .feu = 1, .charg = 1}, {.number = 2, .feu = 1, .charg = 2}};
  const auto single = single_case_model(deck);
  ASSERT_TRUE(single.has_value());
  ASSERT_EQ(single->load_cases.size(), 2u);
  EXPECT_EQ(single->load_cases[0].id, 2);
  EXPECT_EQ(single->load_cases[1].name, "again");
  EXPECT_EQ(single->nodes, deck.model.nodes);
  EXPECT_NE(emit_script(deck).value().find("solved 2 load case(s) over 10 node(s)"), std::string::npos);

  deck.incendie_defs.back().charg = 7;  // no such case: every case is solved
  // The first block still names case 1, which exists, yet it is not used as a fallback once the
  // last block's case is missing.
  EXPECT_FALSE(single_case_model(deck).has_value());
  EXPECT_NE(emit_script(deck).value().find("solved 4 load case(s)"), std::string::npos);
}

TEST(Emit, Frame) {
  Deck deck;
  deck.model.option = model::AnalysisOption::Grill;
  deck.title = "T";
  // The line break inside the second note must turn into a space. Otherwise the word after it
  // would land outside the comment and be read as script code.
  deck.notes = {"first", "two\nlines"};
  // The whole text is compared, so the order of the sections is fixed too. __ksn_solves__ is
  // created ahead of the model because later sections append to it, and the four dictionaries are
  // written even when they stay empty.
  EXPECT_EQ(emit_script(deck).value(),
            "\"\"\"Auto-generated from a legacy deck by ksn-st1::emit. Title: T\n"
            "Run: PYTHONPATH=<dir-with-kestrane.so> python3 model.py\"\"\"\n"
            "import kestrane\n\n"
            "__ksn_solves__ = []  # (analysis_type, result_object) per analysis run\n\n"
            "# ===== legacy-deck -> kestrane converter NOTES (deferred / not auto-converted) =====\n"
            "# NOTE: first\n"
            "# NOTE: two lines\n\n"
            "m = kestrane.Model(option=\"grill\")\n\n"
            "mats = {}\n\nsecs = {}\n\nnodes = {}\n\nbars = {}\n\n"
            "# No load cases in the deck \u2014 geometry/properties only; nothing to solve.\n");
}

}  // namespace

TEST(Emit, ScriptIsBoundedTo64MiB) {
  // SORTIE banners of one MiB each: 63 fit in the script, 64 pass its bound.
  Deck deck;
  // The bound is 64 x 1048576 = 67108864 bytes. 63 banners leave one MiB for the rest of the
  // script, while 64 fill the bound by themselves, so the text around them pushes it over. The
  // result is then an error, not a shortened script.
  deck.sortie_files.assign(63, std::string(1u << 20, 'a'));
  const auto fits = emit_script(deck);
  ASSERT_TRUE(fits.has_value());
  EXPECT_GT(fits->size(), std::size_t{63} << 20);
  deck.sortie_files.emplace_back(1u << 20, 'a');
  const auto refused = emit_script(deck);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "script exceeds 67108864 bytes");
}
