// Hostile decks nested far past the reading limit, and large flat ones: each gets the
// outcome of a plain reading (refusal text and position, or the model), in time linear in
// its size; and the recognition and blanking of clean flow content behind that.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../src/deck/flow_thinning.hpp"
#include "../src/deck/yaml_events.hpp"
#include "ksn/io/deck_reader.hpp"

namespace {

std::string outcome(const std::string& deck) {
  auto read = ksn::io::read_model_dto(deck);
  return read ? std::string("read") : read.error().message();
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

constexpr int kDeep = 100000;

/// ", &name [*previous, ... `times` times]"
std::string text_of_aliases(char name, int times) {
  std::string out = ", &" + std::string(1, name) + " [";
  for (int k = 0; k < times; ++k) out += std::string(k == 0 ? "*" : ", *") + static_cast<char>(name - 1);
  return out + "]";
}

struct Hostile {
  const char* name;
  std::string deck;
  std::string expected;
};

TEST(DeckHostile, DeepDecksGetThePlainReadingsOutcome) {
  const std::string head = "option: plane\n";
  const std::vector<Hostile> table = {
      {"nested flow sequences", head + "units: " + repeat("[", kDeep) + repeat("]", kDeep) + "\n",
       "recursion limit exceeded at line 2 column 135"},
      {"nested flow mappings in a free value",
       head + "units: {w: " + repeat("{a: ", kDeep) + "x" + repeat("}", kDeep) + "}\n",
       "recursion limit exceeded at line 2 column 516"},
      {"nested flow sequences over many lines",
       head + "units: " + repeat("[\n", kDeep) + repeat("]\n", kDeep),
       "recursion limit exceeded at line 129 column 1"},
      {"nesting in an array tail that is passed over",
       head + "bars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, ecc_or: [1, 2, 3, " +
           repeat("[a, {b: ", kDeep) + "z" + repeat("}]", kDeep) + ", x]}]\nnodes: [\n",
       "bars[0].ecc_or: invalid length 5, expected sequence of 3 elements at line 2 column 63"},
      {"a coordinate replaced by nested mappings",
       head + "nodes:\n  - {id: 1, x: 0, y: " + repeat("{a: ", kDeep) + "0" + repeat("}", kDeep) +
           ", z: 0}\n",
       "nodes[0].y: invalid type: map, expected f64 at line 3 column 22"},
      {"a syntax fault after nesting that is passed over",
       head + "bars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, ecc_or: [1, 2, 3, " +
           repeat("[", kDeep) + repeat("]", kDeep) + ", ,]}]\n",
       "did not find expected node content at line 2 column 200075, while parsing a flow node"},
      {"nested flow sequences under an anchor",
       head + "units: &a " + repeat("[", kDeep) + repeat("]", kDeep) + "\n",
       "recursion limit exceeded at line 2 column 138"},
      {"nested flow sequences in an anchored mapping, then an alias",
       head + "units: &m {w: " + repeat("[", kDeep) + repeat("]", kDeep) + "}\nnodes: *m\n",
       "recursion limit exceeded at line 2 column 141"},
      // Each alias read is charged the anchored node's events, those thinned away included.
      {"nested flow sequences in an anchored sequence that repeats itself",
       head + "units: &a [*a, " + repeat("[", kDeep) + repeat("]", kDeep) + "]\n",
       "repetition limit exceeded"},
      {"nested flow sequences after a quoted ampersand",
       head + "units: [\"&\", " + repeat("[", kDeep) + repeat("]", kDeep) + "]\n",
       "recursion limit exceeded at line 2 column 140"},
      // libyaml stops at the control character after the events its look-ahead has given.
      {"a control character soon after nested flow sequences",
       head + "units: [" + repeat("[", 1400) + repeat("]", 300) + "\x07" + repeat("]", 1101) + "\n",
       "recursion limit exceeded at line 2 column 135"},
      // A word and a bracket libyaml's parser refuses, then a fault its scanner meets first.
      {"a bad escape past a refused bracket",
       head + "units: " + repeat("[", kDeep) + "K[\"\\q\"\n", "recursion limit exceeded at line 2 column 135"},
      {"a control character past a refused bracket",
       head + "units: " + repeat("[", kDeep) + "K[\"\x01\"\n", "recursion limit exceeded at line 2 column 135"},
      {"many lines nested past the limit",
       head + "units: [\n" + repeat("  " + repeat("[", 500) + repeat("]", 500) + ",\n", 200) + "]\n",
       "recursion limit exceeded at line 3 column 129"},
      {"a long flat sequence",
       head + "units: [" + repeat("123456.5, ", kDeep) + "0]\n", "read"},
      // A scalar deep inside, then more nesting: libyaml refuses the bracket after it.
      {"a scalar inside nested flow sequences",
       head + "units: " + repeat("[", kDeep) + "x" + repeat("[", kDeep) + "1" + repeat("]", 2 * kDeep) + "\n",
       "recursion limit exceeded at line 2 column 135"},
      {"a scalar inside nesting in an array tail that is passed over",
       head + "bars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, ecc_or: [1, 2, 3, " + repeat("[", kDeep) +
           "x" + repeat("[", kDeep) + "1" + repeat("]", 2 * kDeep) + ", x]}]\n",
       "did not find expected ',' or ']' at line 2 column 100074, while parsing a flow sequence at line 2 "
       "column 100072"},
      {"a scalar and a blank inside nesting in an array tail that is passed over",
       head + "bars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, ecc_or: [1, 2, 3, " + repeat("[", kDeep) +
           "x " + repeat("[", kDeep) + "1" + repeat("]", 2 * kDeep) + ", x]}]\n",
       "did not find expected ',' or ']' at line 2 column 100075, while parsing a flow sequence at line 2 "
       "column 100072"},
      {"a quoted scalar inside nested flow sequences",
       head + "units: " + repeat("[", kDeep) + "\"x\"" + repeat("[", kDeep) + "1" + repeat("]", 2 * kDeep) + "\n",
       "recursion limit exceeded at line 2 column 135"},
      {"quoted scalars, anchors and tags at every level",
       head + "units: " + repeat("[&a !t 'q', ", kDeep) + "x" + repeat("]", kDeep) + "\n",
       "recursion limit exceeded at line 2 column 1532"},
      {"text of several bytes and comments at every level, over many lines",
       head + "units: " + repeat("{\"\u00e9\": [!!str \u00fc, # \u00df\n", kDeep) + "x" + repeat("]}", kDeep) + "\n",
       "recursion limit exceeded at line 65 column 7"},
      {"quoted text of several bytes in an array tail that is passed over",
       head + "bars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, ecc_or: [1, 2, 3, " +
           repeat("[&a 'x', {b: \"\u00e9\", c: ", kDeep) + "z" + repeat("}]", kDeep) + ", x]}]\n",
       "bars[0].ecc_or: invalid length 5, expected sequence of 3 elements at line 2 column 63"},
  };
  for (const Hostile& h : table) {
    SCOPED_TRACE(h.name);
    EXPECT_EQ(outcome(h.deck), h.expected);
  }
}

// Faults deep inside nesting that is passed over, met through few open levels: each keeps
// the message and places of a plain reading.
TEST(DeckHostile, FaultsDeepInsideKeepTheirMessagesAndPlaces) {
  const std::string tail = "option: plane\nbars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, ecc_or: [1, 2, 3, ";
  const std::string nesting = repeat("[", kDeep);
  const auto deck = [&](const std::string& fault) { return tail + nesting + fault + repeat("]", kDeep) + ", x]}]\n"; };
  // Columns counted from 1 at the fault.
  const std::string column = std::to_string(tail.size() - tail.find('\n') + kDeep);
  const std::string past = std::to_string(tail.size() - tail.find('\n') + kDeep + 1);
  struct Case {
    const char* name;
    std::string fault;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a character no token starts with", "@",
       "found character that cannot start any token at line 2 column " + column + ", while scanning for the next token"},
      {"a bad escape", "\"\\q\"",
       "found unknown escape character at line 2 column " + past + ", while parsing a quoted scalar at line 2 column " +
           column},
      {"a control character", "\x01", "control characters are not allowed at position " +
                                        std::to_string(tail.size() + kDeep)},
      {"a bracket after an item, then closing brackets", "x[", "did not find expected ',' or ']' at line 2 column " + past +
                                         ", while parsing a flow sequence at line 2 column " +
                                         std::to_string(tail.size() - tail.find('\n') + kDeep - 1)},
      {"an alias of an anchor never written", "*zz", "unknown anchor at line 2 column " + column},
      {"a block entry", "- x", "did not find expected node content at line 2 column " + column + ", while parsing a flow node"},
      {"a document marker", "\n--- ", "did not find expected node content at line 3 column 1, while parsing a flow node"},
      {"a tag handle no directive declares", "!e!x a",
       "found undefined tag handle at line 2 column " + column + ", while parsing a node"},
      {"a per cent sign", "%",
       "found character that cannot start any token at line 2 column " + column + ", while scanning for the next token"},
      {"an anchor without a name", "& a",
       "did not find expected alphabetic or numeric character at line 2 column " + past +
           ", while scanning an anchor at line 2 column " + column},
      {"a bad escape past a refused bracket", "x[\"\\q\"",
       "found unknown escape character at line 2 column " + std::to_string(std::stoul(column) + 3) +
           ", while parsing a quoted scalar at line 2 column " + std::to_string(std::stoul(column) + 2)},
      {"closing brackets, then a bad escape past a refused bracket", "x[]] \"\\q\"",
       "found unknown escape character at line 2 column " + std::to_string(std::stoul(column) + 6) +
           ", while parsing a quoted scalar at line 2 column " + std::to_string(std::stoul(column) + 5)},
      {"a control character past a refused bracket", "x[\"\x01",
       "control characters are not allowed at position " + std::to_string(tail.size() + kDeep + 3)},
      {"a colon before a flow indicator", "a:]",
       "found unexpected ':' at line 2 column " + past + ", while scanning a plain scalar at line 2 column " + column},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(deck(c.fault)), c.expected);
  }
  EXPECT_EQ(outcome(tail + nesting), "did not find expected node content at line 3 column 1, while parsing a flow node");
}

// Faults libyaml finds after nesting thinned away keep the places of a plain reading: its
// reader counts bytes, and blanking drops some of those of text of several bytes.
TEST(DeckHostile, FaultsAfterThinnedTextKeepTheirPlaces) {
  const std::string tail = "option: plane\nbars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, ecc_or: [1, 2, 3, ";
  const std::string control = tail + repeat("[&a 'x', {b: \"\u00e9\", c: ", kDeep) + "z" + repeat("}]", kDeep) + ", \x07]}]\n";
  EXPECT_EQ(outcome(control), "control characters are not allowed at position " + std::to_string(control.find('\x07')));
  const std::string escape = tail + repeat("[\"\u00e9\", ", kDeep) + "\"\\ud800\"" + repeat("]", kDeep) + ", x]}]\n";
  // Columns count characters: each level holds one of two bytes.
  const std::size_t column = escape.find("\"\\ud800") - escape.find('\n') - kDeep;
  EXPECT_EQ(outcome(escape), "found invalid Unicode character escape code at line 2 column " + std::to_string(column + 3) +
                                 ", while parsing a quoted scalar at line 2 column " + std::to_string(column));
}

// Aliases that repeat 548,076 events, then nesting: within 100 times the deck's own events
// only when those of the nesting count, thinned or not.
TEST(DeckHostile, ThinnedEventsStillCountTowardTheRepetitionBound) {
  std::string deck = "option: plane\nunits: [&a [" + repeat("x, ", 9) + "x]";
  for (const char name : {'b', 'c', 'd', 'e'}) deck += text_of_aliases(name, 10);
  deck += text_of_aliases('f', 3);
  deck += ", " + repeat("[", 20000) + repeat("]", 20000) + "]\n";
  EXPECT_EQ(outcome(deck), "recursion limit exceeded at line 2 column 367");
}

// Whatever thinning takes away, each collection's events and the document's still add up
// to what the text holds: 2 per collection level here.
TEST(DeckHostile, ThinningKeepsTheEventCountsOfTheText) {
  constexpr std::size_t kLevels = 3000;
  const std::string text = "a: &x " + repeat("[", kLevels) + repeat("]", kLevels) + "\nb: " +
                           repeat("{k: ", kLevels) + "v" + repeat("}", kLevels) + "\n";
  const auto list = ksn::io::deck::collect_events(text);
  ASSERT_FALSE(list.document_error.has_value());
  ASSERT_GT(list.blanked_events, 0u);
  // Mapping, a, the anchored levels, b, the mapping levels with a key each, the innermost
  // value, end of the mapping.
  EXPECT_EQ(list.events.size() + list.blanked_events, 1 + 1 + 2 * kLevels + 1 + 3 * kLevels + 1 + 1);
  const auto& anchored = list.events[2];
  EXPECT_EQ(anchored.end - 2 + anchored.blanked, 2 * kLevels);
}

TEST(DeckHostile, CleanFlowContentIsRecognisedOnlyWhenLibyamlReadsItWithoutFault) {
  using ksn::io::deck::StopKind;
  struct Row {
    std::string text;
    bool clean;
    std::size_t end;
    StopKind stop = StopKind::MayRead;
    std::size_t fault_at = 0;
  };
  const std::vector<Row> table = {
      {"[]", true, 1},
      {"[a, [b], {c: d, e: [f]}] tail", true, 23},
      {"{a: {b: c}}", true, 10},
      {"[a: b, c]", true, 8},
      {"[\n [1,\n 2]\n]", true, 11},
      {"[-1.5e+3, a_b/c, .5]", true, 19},
      {"[a, 'b''c', \"d\\\" \\x41\\u00e9\\U0010FFFF\"]", true, 38},
      {"{'k': v, \"l\": [w], 'm':x, \"n\":[y]}", true, 33},
      {"[&x b, !t c, !!str d, ! e, &y !u [f], !v &z {g: h}, !<tag:a,b%20> i]", true, 67},
      {"{&k !t a: b}", true, 11},
      {"[a, # comment\n\tb]", true, 16},
      {"[\u00e9t\u00e9, '\u20ac \U0001F600', # \u00df\n\u00a0x]", true, 28},
      {"[&r b, *r, *k, [*k], {a: *r}]", true, 28},
      {"[*k : b, {*k : c}, *k: d]", true, 24},  // aliases as keys
      {"[&a, !t , &b]", true, 12},        // anchors and tags without their node
      {"[&a : b, {!t : c}, &d: e]", true, 24},  // empty keys with an anchor or tag
      {"[? &a : b, {? !t : c}, ? &d]", true, 27},
      {"{? : b, ? :, ?}", true, 14},
      {"{&a, !t , b: c}", true, 14},
      {"[!t: b, !a;b=c d, !t, !<a,[b]> f, !t%C3%A9 g, -, -#]", true, 51},  // tags of URI characters; dashes
      {"[&a " + std::string(1021, 'k') + ": v]", true, 1028},  // the longest key
      // Values left out, keys without a colon, anchors and tags without their node.
      {"[{a}, {b, c: , d: &x }, e: , &f , !t , [g, ]]", true, 44},
      {"[a : b, {'c'  : d}, e :f, {g :h}]", true, 32},  // blanks before a key's colon
      {"[? a, ? [b]: c, ?d, {? e, ? [f]\n : g, ?}]", true, 40},  // explicit keys
      {"[[a]: b, {c: d} : e, {[f]: g, {h}, [i]:j}]", true, 41},   // collections as keys
      // Line breaks of several bytes, byte order marks (passed over where a line starts), and
      // comments straight after a token.
      {"['\u2028', a\u0085 b,\u2029\uFEFFc, '\uFEFFd',#e\n f]", true, 35},
      {"['a\nb', \"a\\\nb\"]", true, 14},  // quoted scalars over two lines
      // Plain scalars run on over blanks and line breaks, and hold colons, as libyaml reads them.
      {"[a#b, a @, a \"\\q\", x - y, a(b)$, -a, a b: c, a\n b, a:b::c]", true, 57},
      // Left to libyaml, which may well read it.
      {"x[]", false, 0},                // not a collection
      // Where libyaml's reader or scanner certainly stops: a character its reader refuses,
      // wherever it stands; one no token starts with, a bad escape, a colon before a flow
      // indicator in a plain scalar, a name left out, where a token starts.
      {"[a, \x07]", false, 4, StopKind::Scanner, 4},
      {"['a\x7F']", false, 1, StopKind::Scanner, 3},
      {"[a, # \xC2\x80\n]", false, 6, StopKind::Scanner, 6},
      {"[\"\xED\xA0\x80\"]", false, 1, StopKind::Scanner, 2},  // a surrogate written out
      {"[a, @]", false, 4, StopKind::Scanner, 4},
      {"[&a |]", false, 4, StopKind::Scanner, 4},
      {"['a' `]", false, 5, StopKind::Scanner, 5},
      {"[a, %]", false, 4, StopKind::Scanner, 4},
      {"[a, \"\\q\"]", false, 4, StopKind::Scanner, 5},
      {"[a, \"\\ud800\"]", false, 4, StopKind::Scanner, 5},
      {"[a, \"\\x4\"]", false, 4, StopKind::Scanner, 5},
      {"[a, 'b", false, 4, StopKind::Scanner, 6},
      {"['a\n--- b']", false, 1, StopKind::Scanner, 4},
      {"[a:]", false, 1, StopKind::Scanner, 2},
      {"[a :[b]]", false, 1, StopKind::Scanner, 3},
      {"[& a]", false, 1, StopKind::Scanner, 1},
      {"[!! c]", false, 1, StopKind::Scanner, 1},
      {"[!t]", false, 1, StopKind::Scanner, 1},
      {"[&a@ b]", false, 3, StopKind::Scanner, 3},
      {"[*k@]", false, 3, StopKind::Scanner, 3},
      {"[&a[b]]", false, 1, StopKind::Scanner, 1},   // a name that ends where libyaml refuses it
      {"[!t[a] b]", false, 1, StopKind::Scanner, 1},  // tags libyaml's scanner refuses
      {"[!<a#b> x]", false, 1, StopKind::Scanner, 1},
      {"[!<\u00e9> x]", false, 1, StopKind::Scanner, 1},
      {"[!t%FF b]", false, 1, StopKind::Scanner, 1},
      {"[!t%C3 b]", false, 1, StopKind::Scanner, 1},
      // Where its parser (or the event list) certainly stops, after every event before.
      {"[a,, b]", false, 3, StopKind::Parser, 3},
      {"[}", false, 1, StopKind::Parser, 1},
      {"{,}", false, 1, StopKind::Parser, 1},
      {"[a, : b]", false, 4, StopKind::Parser, 4},      // an empty key
      {"{a: : b}", false, 4, StopKind::Parser, 4},
      {"{a: ]", false, 4, StopKind::Parser, 4},
      {"{a: b]", false, 5, StopKind::Parser, 5},
      {"{a: b: c}", false, 5, StopKind::Parser, 5},
      {"{a: b [}", false, 6, StopKind::Parser, 6},
      {"['a'b]", false, 4, StopKind::Parser, 4},
      {"[[a] b]", false, 5, StopKind::Parser, 5},
      {"[a, - b]", false, 4, StopKind::Parser, 4},
      {"[a\n--- b]", false, 3, StopKind::Parser, 3},
      {"[a, *x]", false, 4, StopKind::Parser, 4},     // an alias of an anchor never written
      {"[&a &b c]", false, 4, StopKind::Parser, 4},   // two anchors on one node
      {"[&r *k]", false, 4, StopKind::Parser, 4},     // an alias with an anchor
      {"[&a? b]", false, 3, StopKind::Parser, 3},     // an explicit key after an anchor
      {"[?]", false, 2, StopKind::Parser, 2},         // an explicit key left out in a sequence
      {"[? ? a]", false, 3, StopKind::Parser, 3},
      {"{? [a] [b]}", false, 7, StopKind::Parser, 7},
      {"[a: b : c]", false, 6, StopKind::Parser, 6},   // a colon after a value
      {"{a: ? b}", false, 4, StopKind::Parser, 4},
      {"[&a - b]", false, 4, StopKind::Parser, 4},
      {"[&a }", false, 4, StopKind::Parser, 4},
      {"{a: &x : b}", false, 7, StopKind::Parser, 7},
      {"[!a!b c]", false, 1, StopKind::Parser, 1},    // a tag handle no directive declares
      {"[[a", false, 3, StopKind::Parser, 3},         // the end of the text
      {"['a\nb': c]", false, 6, StopKind::Parser, 6},  // a key over two lines
      {"[a b\n: c]", false, 5, StopKind::Parser, 5},   // a key's colon on a later line
      {"{a\n: b}", false, 3, StopKind::Parser, 3},
      {"[[a]\n: b]", false, 5, StopKind::Parser, 5},
      {"[[" + std::string(1023, 'k') + "]: v]", false, 1026, StopKind::Parser, 1026},  // too long a key
      {"[&a " + std::string(1022, 'k') + ": v]", false, 1026, StopKind::Parser, 1026},  // too long a key
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.text);
    const auto scan = ksn::io::deck::scan_clean_flow(r.text, 0, [](std::string_view name) { return name == "k"; });
    EXPECT_EQ(scan.clean, r.clean);
    EXPECT_EQ(scan.end, r.end);
    EXPECT_EQ(scan.stop, r.stop);
    if (r.stop != StopKind::MayRead) {
      EXPECT_EQ(scan.fault_at, r.fault_at);
    }
  }
  EXPECT_EQ(ksn::io::deck::scan_clean_flow("%TAG !a! tag:x\n[!a!b c]", 15, {}).stop, StopKind::MayRead);
}

// Blanking from each node start of a collection takes away exactly the events it says.
TEST(DeckHostile, BlankedEventsAreThoseLibyamlNoLongerYields) {
  for (const std::string flow :
       {"[a, [b, c], {d: [e], f: g}, h: i, [j: {k: l}]]", "{a: [b, {c: d}], e: f, g: {h: i}}",
        "[[a,\n b], {c: d,\n e: [f]}, g]",
        "['a', &x \"b c\", !t [c, 'd': e], {&y 'f': !!str g, h: # note\n i}, j: &z k, !u 'l': m]",
        "[{a, b: , c: &x , d: [e, ], f: {g}}, h: , &i , !t , [j, ], k]",
        "[? a, ? [b, c]: d, ? e : [f], ? &x {h: i}, g]", "{? a, ? [b, {c: d}]: e, ?, h: i, ? j}",
        "[[a, b]: c, {d: e} : [f], &x [g]: h, i]", "{[a, b]: c, {d: e}, [f]: [g, h], i: j}",
        "[&a : b, {!t : c, &d : [e]}, !u : f, g]", "[? &a : b, ? !t, {? &c, ? !u : d}, e]",
        "{? : a, ? :, b: c, ? : [d]}", "{&a, !t , b: c, &d}"}) {
    const std::string text = "u: " + flow + "\n";
    const std::size_t open = 3;
    const auto scan = ksn::io::deck::scan_clean_flow(text, open, {});
    ASSERT_TRUE(scan.clean);
    const std::size_t whole = ksn::io::deck::collect_events(text).events.size();
    for (std::size_t from = open + 1; from < scan.end; ++from) {
      if (ksn::io::deck::next_node_start(text, open, from, scan.end) != from) continue;
      SCOPED_TRACE(text.substr(0, from));
      std::string thinned = text;
      ksn::io::deck::blank_flow_rest(thinned, open, from, scan.end);
      const auto list = ksn::io::deck::collect_events(thinned);
      ASSERT_FALSE(list.document_error.has_value());
      EXPECT_EQ(list.events.size() + ksn::io::deck::blanked_events(text, open, from, scan.end), whole);
    }
  }
}

// Before a token libyaml's parser refuses, what goes ends at the innermost collection, and the
// closing brackets its scanner reads past the refusal go too; where a colon there may settle a
// key they stay, and so does one more collection for each. Nothing goes when the scanner may
// meet a fault there.
TEST(DeckHostile, ContentBeforeARefusedTokenGoesWhenTheRefusalStands) {
  const std::string deep = std::string(2000, '[');
  struct Case {
    const char* name;
    std::string text;
    std::string blanked;  // the text's start once blanked
    std::size_t events;
  };
  const std::vector<Case> cases = {
      {"a word then a bracket", "[[[[x" + deep, "[  [x[", 2},
      {"an item then a bracket", "[[[[[a] " + deep, "[  [[a] [", 2},
      {"closing brackets soon after", "[[[[x[1]]" + deep, "[  [x[1  ", 2},
      {"a colon soon after keeps the closers", "[[[[[[x[a: b]" + deep, "[  [[[x[a: b]", 2},
      {"a control character soon after", "[[[[x[\x07" + deep, "[[[[x[\x07", 0},
      {"items before the innermost", "[[a, [[x" + deep, "[     [x[", 3},
      {"a mapping innermost", "[[[{a: b [" + deep, "[  {a: b [", 2},
      {"a key of a one-pair mapping before", "[[k: [[x" + deep, "[     [x[", 4},
      {"a line break kept", "[[ [\n[[x" + deep, "[   \n [x[", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scan = ksn::io::deck::scan_clean_flow(c.text, 0, {});
    ASSERT_EQ(scan.stop, ksn::io::deck::StopKind::Parser);
    const auto far = ksn::io::deck::far_before_fault(c.text, 0, 1, scan);
    std::string text = c.text;
    ksn::io::deck::blank_stretch(text, far.from, far.to);
    for (const std::size_t closer : far.closers) text[closer] = ' ';
    EXPECT_EQ(text.substr(0, c.blanked.size()), c.blanked);
    EXPECT_EQ(far.events, c.events);
  }
}

// Where the scanner may meet a fault past the refused token, what goes ends a look-ahead
// before the refusal, and more collections stay open than closing brackets stand there.
TEST(DeckHostile, ContentFarBeforeARefusedTokenGoesWhenAFaultMayFollowIt) {
  const std::string deep = std::string(3000, '[');
  const std::string scalar(1500, 'y');
  struct Case {
    const char* name;
    std::string text;
    std::size_t to;  // the end of what goes, from 1
  };
  const std::vector<Case> cases = {
      {"a bad escape", deep + "x[\"\\q\"", 3001 - 1280},
      {"a control character", deep + "x[\x01", 3001 - 1280},
      {"closing brackets first, near", deep + "x[]] \"\\q\"", 3001 - 1280},
      {"closing brackets first, after a long word", deep + scalar + "x[]] \"\\q\"", 3000 - 3},
      {"closing brackets first, in a comment", deep + scalar + "x[ #]]\n\"\\q\"", 3000 - 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scan = ksn::io::deck::scan_clean_flow(c.text, 0, {});
    ASSERT_EQ(scan.stop, ksn::io::deck::StopKind::Parser);
    const auto far = ksn::io::deck::far_before_fault(c.text, 0, 1, scan);
    EXPECT_EQ(far.from, 1u);
    EXPECT_EQ(far.to, c.to);
    EXPECT_EQ(far.events, c.to - 1);  // the starts of the collections that go
    EXPECT_TRUE(far.closers.empty());
  }
  // Too few collections open for the closing brackets past the refusal: nothing goes.
  const std::string shallow = "[[" + scalar + "x[]]]] \"\\q\"";
  const auto scan = ksn::io::deck::scan_clean_flow(shallow, 0, {});
  const auto far = ksn::io::deck::far_before_fault(shallow, 0, 1, scan);
  EXPECT_EQ(far.to, far.from);
}

TEST(DeckHostile, BlankingKeepsTheClosersOfWhatIsOpenAndEveryPosition) {
  std::string text = "[a, [b, {c: [d]}, e], f]";
  // Parsed up to "[a, [b, {c" (10 characters): three collections are open there.
  ksn::io::deck::blank_flow_rest(text, 0, 10, 23);
  EXPECT_EQ(text, "[a, [b, {c     }   ]   ]");
  std::string lines = "[[x,\n [y]],\n z]";
  ksn::io::deck::blank_flow_rest(lines, 0, 3, 14);
  EXPECT_EQ(lines, "[[x \n    ] \n  ]");
}

}  // namespace
