// Values inside commands, assignments, DIM, ECRIRE and GET, called on one builder state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ksn/st1/assign.hpp"
#include "ksn/st1/values.hpp"
#include "token_fixture.hpp"

namespace {

using namespace ksn::st1;
using ksn::st1::testing::stream_of;
namespace analysis = ksn::analysis;

using Handler = std::expected<void, ParseErrorKind> (*)(BuilderState&, Toks);

/// Runs `handler` on the tokens of `text`; returns the error text, or "" on success.
std::string run(BuilderState& state, Handler handler, std::string_view text) {
  const TokenStream s = stream_of(text);
  auto r = handler(state, Toks(s));
  return r ? std::string() : r.error().message();
}

/// NAME = rhs or NAME(index) = rhs, split as the dispatcher splits it.
std::string assign(BuilderState& state, std::string_view text) {
  // For "A(2) = 5" the tokens are A ( 2 ) = 5, so `close` is 3 and the right-hand side starts at
  // close + 2 = 5, past the parenthesis and the equals sign. The index ends at the first closing
  // parenthesis, so it cannot hold a nested pair. The text must contain one, since the search has
  // no other end.
  const TokenStream s = stream_of(text);
  const Toks t(s);
  if (t[1].is(TokenKind::Eq)) {
    auto r = assign_statement(state, t[0].text(), t.from(2));
    return r ? std::string() : r.error().message();
  }
  std::size_t close = 2;
  while (!t[close].is(TokenKind::RParen)) ++close;
  auto r = assign_array_element(state, t[0].text(), t.range(2, close), t.from(close + 2));
  return r ? std::string() : r.error().message();
}

// The ASSERT macros need a function returning void, so a missing name is reported with EXPECT_NE
// and a sentinel is returned. This avoids reading through the null pointer and lets the caller's
// comparison fail too.
double scalar(const BuilderState& state, std::string_view name) {
  const double* v = state.env.scalar(name);
  EXPECT_NE(v, nullptr) << name;
  return v ? *v : -12345.0;
}

const std::string kNonFinite =
    "expression evaluated to a non-finite value (division by zero, or sqrt/log of a negative)";

TEST(ReadValue, RunsEndAtBlanksAndCommas) {
  BuilderState state;
  ASSERT_TRUE(state.env.set_scalar("L", 4).has_value());
  ASSERT_TRUE(state.env.set_scalar("X", 7).has_value());
  // With L = 4 and X = 7 the run "2*L+1" has no blanks and gives 9. "X -1" is two values, 7 and
  // -1, and not the difference 6, because the blank ends the first run.
  const TokenStream s = stream_of("1 2*L+1 0 1,2 X -1");
  const Toks t(s);
  std::vector<double> values;
  std::vector<std::size_t> next;
  for (std::size_t i = 0; i < t.size();) {
    auto v = read_value(state, t, i);
    ASSERT_TRUE(v.has_value()) << v.error().message();
    values.push_back(v->first);
    next.push_back(v->second);
    // read_value returns the index of the first token it did not use and leaves a comma in place,
    // so the caller steps over it. Without this step the next read would start on the comma.
    i = v->second < t.size() && t[v->second].is(TokenKind::Comma) ? v->second + 1 : v->second;
  }
  EXPECT_EQ(values, (std::vector<double>{1, 9, 0, 1, 2, 7, -1}));
  EXPECT_EQ(next[3], 8u);  // the comma after "1"

  const TokenStream bad = stream_of("2) X");
  EXPECT_EQ(read_value(state, Toks(bad), 0).error().message(),
            "unexpected token in expression: RParen");
  // The text has three tokens, so index 3 is just past the end and must give the "ended early"
  // message instead of a value.
  EXPECT_EQ(read_value(state, Toks(bad), 3).error().message(),
            "malformed value: expected a numeric value but the command ended early");
  const TokenStream inf = stream_of("1/0");
  EXPECT_EQ(read_value(state, Toks(inf), 0).error().message(), kNonFinite);
}

TEST(Assign, ScalarsListsAndElements) {
  BuilderState state;
  // The ids are deliberately out of numeric order, so the list made from TOUT shows whether deck
  // order is kept.
  state.deck.model.nodes = {{.id = 8}, {.id = 2}};
  struct Case {
    std::string text, error;
  };
  // The cases run in order on one state: "L = 3" is refused because an earlier case made L a list.
  // Unlike a value inside a command, a right-hand side may contain blanks, so "2 * 3" is 6. TOUT
  // on its own is looked up as a variable; followed by a comma it is a list keyword.
  const std::vector<Case> cases = {
      {"S = 2*3", ""},
      {"T = 2 * 3", ""},
      {"L = 1, 2, 5", ""},
      {"R = 1 A 4", ""},
      {"E = VIDE", ""},
      {"N = TOUT, 3", ""},
      {"P = (1, 2)", "unexpected token in expression: expected RParen, found Some(Comma)"},
      {"X = 1 2", "unexpected token in expression: Number(2.0, true)"},
      {"X = 1/0", kNonFinite},
      {"L = 3", "`L` is already defined as a different kind (type-once)"},
      {"X = TOUT", "undefined variable `TOUT`"},
  };
  for (const auto& c : cases) EXPECT_EQ(assign(state, c.text), c.error) << c.text;
  EXPECT_EQ(scalar(state, "S"), 6.0);
  EXPECT_EQ(scalar(state, "T"), 6.0);
  // Three assignments to X failed, and none may leave it defined, or a later valid assignment
  // could be refused by the type-once rule.
  EXPECT_EQ(state.env.kind_of("X"), std::nullopt);
  // A missing list comes back as {-1}, which keeps it apart from the empty list that VIDE must
  // create.
  const auto list = [&](std::string_view name) {
    auto l = state.env.list(name);
    return l ? std::vector<double>(l->begin(), l->end()) : std::vector<double>{-1};
  };
  EXPECT_EQ(list("L"), (std::vector<double>{1, 2, 5}));
  EXPECT_EQ(list("R"), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(list("E"), (std::vector<double>{}));
  // "N = TOUT, 3" gives the node ids in deck order, 8 then 2; the 3 after the comma adds nothing.
  EXPECT_EQ(list("N"), (std::vector<double>{8, 2}));
}

TEST(Assign, ArrayElements) {
  BuilderState state;
  ASSERT_EQ(run(state, cmd_dim, "A(3)"), "");
  // The messages fix the order of the checks. "A(0) = 1/0" reports the value, so the right-hand
  // side is evaluated before the bounds test. "B(0) = 1" reports bounds with length 0 while "B(1)
  // = 1" reports an undefined name, so a zero index is refused before the name is.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A(2) = 5", ""},
      {"A(2.5) = 1", ""},
      {"A(0) = 1", "array index 0 out of bounds for `A` (length 3)"},
      {"A(4) = 1", "array index 4 out of bounds for `A` (length 3)"},
      {"A(0) = 1/0", kNonFinite},
      {"A(1 2) = 3", "unexpected token in expression: Number(2.0, true)"},
      {"A(1) = 3 4", "unexpected token in expression: Number(4.0, true)"},
      {"B(1) = 1", "undefined variable `B`"},
      {"B(0) = 1", "array index 0 out of bounds for `B` (length 0)"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(assign(state, text), error) << text;
  const auto a = *state.env.array("A");
  // Indices count from 1: A(2) = 5 fills the second element, and A(2.5) rounds to the third. The
  // untouched first element shows that DIM starts at zero.
  EXPECT_EQ(std::vector<double>(a.begin(), a.end()), (std::vector<double>{0, 5, 1}));
}

TEST(Dim, Declarations) {
  BuilderState state;
  ASSERT_TRUE(state.env.set_scalar("X", 1).has_value());
  // A(2.5) rounds to 3 elements, but A(0.5) is refused: the limit of 1 applies to the number as
  // written, before rounding. Declarations are separated by blanks, not commas. X(2) fails because
  // X is already a scalar, and Z(1E15) is stopped by the limit on stored values.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A(2.5)", ""},
      {"C(3) D(4)", ""},
      {"", ""},
      {"A(0.5)", "malformed dim: DIM A: dimension must be >= 1, got 0.5"},
      {"A(3), B(4)", "malformed dim: expected an array name, got Some(Comma)"},
      {"3", "malformed dim: expected an array name, got Some(Number(3.0, true))"},
      {"A 3", "malformed dim: DIM A must be followed by `(n)`"},
      {"A", "malformed dim: DIM A must be followed by `(n)`"},
      {"A((3)", "malformed dim: DIM A: unbalanced `(`"},
      {"A(3, 4)", "unexpected token in expression: Comma"},
      {"X(2)", "`X` is already defined as a different kind (type-once)"},
      {"Z(1E15)", "`Z` would take the deck's variables past 20000000 stored values"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(run(state, cmd_dim, text), error) << text;
  EXPECT_EQ(state.env.array("A")->size(), 3u);
  EXPECT_EQ(state.env.array("C")->size(), 3u);
  EXPECT_EQ(state.env.array("D")->size(), 4u);
  // An array may be declared again with another size; the type-once rule concerns the kind of a
  // name, not its length.
  EXPECT_EQ(run(state, cmd_dim, "A(5)"), "");
  EXPECT_EQ(state.env.array("A")->size(), 5u);

  // A and B together hold 1E7 + 1E7 = 20000000 values, exactly the limit, and are accepted. C is
  // the first to go past it and must not be left half defined.
  BuilderState big;
  EXPECT_EQ(run(big, cmd_dim, "A(1E7) B(1E7) C(1E7)"),
            "`C` would take the deck's variables past 20000000 stored values");
  EXPECT_FALSE(big.env.array("C").has_value());
}

TEST(Ecrire, Lines) {
  BuilderState state;
  ASSERT_TRUE(state.env.set_scalar("L", 12).has_value());
  // Numbers are written with six decimals and an unpadded exponent, so 12 becomes 1.200000e1, and
  // -0.0 keeps its sign. Pieces are joined by one blank. An empty string in the middle still
  // counts as a piece, so a and b end up two blanks apart, but at the start it adds no blank
  // before x. An empty command writes an empty line.
  const std::vector<std::string> lines = {"12", "-0.0025", "0", "-0.0", "'L =' L", "'a' '' 'b'",
                                          "'' 'x'", ""};
  for (const std::string& line : lines) EXPECT_EQ(run(state, ecrire_statement, line), "") << line;
  EXPECT_EQ(state.deck.output,
            "1.200000e1\n-2.500000e-3\n0.000000e0\n-0.000000e0\nL = 1.200000e1\na  b\nx\n\n");
  // Both failing commands begin with a valid 'a'. The output must stay unchanged, so a line is
  // written only once all its pieces have been read.
  const std::string before = state.deck.output;
  EXPECT_EQ(run(state, ecrire_statement, "'a' 1,2"), "unexpected token in expression: Comma");
  EXPECT_EQ(run(state, ecrire_statement, "'a' Y"), "undefined variable `Y`");
  EXPECT_EQ(state.deck.output, before);
}

/// Two nodes, one bar, two load cases with ids 3 and 2^64 - 1 (-1 read signed).
analysis::Results hand_built_results() {
  // Each number encodes its origin: displacement i of the case at position k is 100 * (k + 1) + i,
  // so 106 is the first component of the second node in the first case. Reactions are the same
  // numbers negated and bar forces use 10 in place of 100, so reading the wrong table, case or
  // node shows in the value.
  std::vector<analysis::CaseResults> cases(2);
  for (std::size_t k = 0; k < 2; ++k) {
    auto& c = cases[k];
    c.u_full.resize(12);
    c.reactions.resize(12);
    for (std::size_t i = 0; i < 12; ++i) {
      c.u_full[i] = 100.0 * (k + 1) + i;
      c.reactions[i] = -(100.0 * (k + 1) + i);
    }
    analysis::BarForces bar;
    bar.bar = 5;
    for (std::size_t i = 0; i < 12; ++i) bar.f_local[i] = 10.0 * (k + 1) + i;
    c.bar_forces = {bar};
  }
  cases[0].case_id = 3;
  cases[1].case_id = ~std::uint64_t{0};
  // The position in this vector picks the block of six components: node 1 owns indices 0 to 5 and
  // node 7 owns 6 to 11.
  const std::vector<ksn::model::Node> nodes = {{.id = 1}, {.id = 7}};
  return analysis::Results(std::move(cases), nodes);
}

std::vector<double> buffers(const BuilderState& state, std::vector<std::string> names) {
  std::vector<double> out;
  for (const auto& n : names) out.push_back(scalar(state, n));
  return out;
}

TEST(Get, StrictReadsOfResults) {
  BuilderState state;
  // Without results GET still succeeds as a command. The deck learns of the failure through $err =
  // 1, and no displacement buffer is created, nor any note in strict mode.
  EXPECT_EQ(run(state, cmd_get, "DEPLA NOEUD 1"), "");
  EXPECT_EQ(scalar(state, "$err"), 1.0);
  EXPECT_EQ(state.env.scalar("$dx"), nullptr);
  EXPECT_TRUE(state.deck.notes.empty());

  state.current_results = hand_built_results();
  const std::vector<std::string> disp = {"$dx", "$dy", "$dz", "$rx", "$ry", "$rz", "$err"};
  // Without CHARG the first case is read, hence 106 to 111 and not 206 to 211.
  EXPECT_EQ(run(state, cmd_get, "DEPLA NOEUD 7"), "");
  EXPECT_EQ(buffers(state, disp), (std::vector<double>{106, 107, 108, 109, 110, 111, 0}));
  EXPECT_EQ(run(state, cmd_get, "depla noeud 1 CHARG -1"), "");
  EXPECT_EQ(buffers(state, disp), (std::vector<double>{200, 201, 202, 203, 204, 205, 0}));
  // REAC fills the same buffers as DEPLA. Words after the case number are ignored.
  EXPECT_EQ(run(state, cmd_get, "REAC APPUI 7 charg 3 ignored"), "");
  EXPECT_EQ(buffers(state, disp), (std::vector<double>{-106, -107, -108, -109, -110, -111, 0}));
  // An unknown node or case leaves the buffers as they were.
  EXPECT_EQ(run(state, cmd_get, "DEPLA NOEUD 999"), "");
  EXPECT_EQ(buffers(state, disp), (std::vector<double>{-106, -107, -108, -109, -110, -111, 1}));
  EXPECT_EQ(run(state, cmd_get, "DEPLA NOEUD 7 CHARG 4"), "");
  EXPECT_EQ(scalar(state, "$err"), 1.0);
  EXPECT_EQ(scalar(state, "$dx"), -106.0);

  const std::vector<std::string> forces = {"$n", "$ty", "$tz", "$mx", "$my", "$mz", "$err"};
  EXPECT_EQ(run(state, cmd_get, "EFFORT BARRE 5 CHARG -1"), "");
  // The bar's first six local forces in the second case are 20 to 25, and the buffers hold them
  // with the sign reversed.
  EXPECT_EQ(buffers(state, forces), (std::vector<double>{-20, -21, -22, -23, -24, -25, 0}));
  EXPECT_EQ(run(state, cmd_get, "EFFORT BARRE 6"), "");
  EXPECT_EQ(scalar(state, "$err"), 1.0);
  EXPECT_EQ(state.env.scalar("$fx"), nullptr);

  EXPECT_EQ(run(state, cmd_get, "EFFORT NOEUD 1"),
            "malformed get: entity 'noeud' does not match kind 'effort' (DEPLA\u2192NOEUD, "
            "REAC\u2192APPUI/NOEUD, EFFORT\u2192BARRE)");
  EXPECT_EQ(run(state, cmd_get, ""), "malformed get: expected DEPLA/REAC/EFFORT");
  EXPECT_EQ(run(state, cmd_get, "DEPLA 3"), "malformed get: expected an entity (NOEUD/APPUI/BARRE)");
  EXPECT_EQ(run(state, cmd_get, "DEPLA NOEUD"),
            "malformed value: expected a numeric value but the command ended early");

  // A selected phase state takes precedence; past the end there is no result set.
  state.phase_states = {hand_built_results()};
  // The selection counts from 0, so 1 is past the end of a vector with one state. The read fails
  // even though current_results is still set: there is no fallback to it. Index 0 then reads node
  // 1 of the first case, 100 to 105.
  state.selected_phase = 1;
  EXPECT_EQ(run(state, cmd_get, "DEPLA NOEUD 7"), "");
  EXPECT_EQ(scalar(state, "$err"), 1.0);
  state.selected_phase = 0;
  EXPECT_EQ(run(state, cmd_get, "DEPLA NOEUD 1"), "");
  EXPECT_EQ(buffers(state, disp), (std::vector<double>{100, 101, 102, 103, 104, 105, 0}));
}

TEST(Get, LenientZeroesTheBuffersAndNotesOnce) {
  BuilderState state;
  state.lenient = true;
  // A name cannot change kind, so setting $ty to zero would be an error. The lenient GET has to
  // pass over it and still succeed.
  ASSERT_TRUE(state.env.set_list("$ty", {1}).has_value());  // a list name is skipped
  // Strict mode refuses EFFORT with NOEUD; here it is accepted. The zeroes cover the names of all
  // kinds of read, $fx, $fy and $fz included, so later expressions that use a buffer still find a
  // value.
  EXPECT_EQ(run(state, cmd_get, "EFFORT NOEUD 1"), "");
  EXPECT_EQ(run(state, cmd_get, "DEPLA NOEUD 2"), "");
  for (const char* name : {"$dx", "$dy", "$dz", "$rx", "$ry", "$rz", "$n", "$tz", "$mx", "$my",
                           "$mz", "$fx", "$fy", "$fz"}) {
    EXPECT_EQ(scalar(state, name), 0.0) << name;
  }
  EXPECT_EQ(scalar(state, "$err"), 1.0);
  // Two GET commands ran but one note is expected, so a deck with many reads does not flood the
  // list.
  ASSERT_EQ(state.deck.notes.size(), 1u);
  EXPECT_TRUE(state.deck.notes[0].starts_with(
      "GET (read a solved result into a $-buffer) cannot be resolved -- the lenient converter "
      "does not solve"));
  EXPECT_TRUE(state.deck.notes[0].ends_with(
      "Reproduce with res.node_disp / reaction / bar_force_at after building that case."));
}

}  // namespace
