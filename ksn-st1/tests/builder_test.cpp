// Whole decks through the builder: control flow, dispatch in both modes, deferred commands,
// error lines, and the bounds on work, output and nesting.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ksn/st1/builder.hpp"
#include "ksn/st1/deferred.hpp"
#include "ksn/st1/dispatch.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"
#include "ksn/util/interrupt.hpp"
#include "deck_fixture.hpp"
#include "token_fixture.hpp"

namespace {

using namespace ksn::st1;
using ksn::InterruptScope;
using ksn::set_interrupt_check;
using ksn::st1::testing::Outcome;
using ksn::st1::testing::read_deck;
using ksn::st1::testing::stream_of;

// Runs whole decks and compares what they print, note or report as an error, character for
// character. `run` is the common path: it reads a deck in strict mode unless told otherwise, under
// the limits in the given options, and `output` and `error` wrap it for decks that must succeed or
// must fail. A few tests build a `BuilderState` by hand instead, to reach a single step with a
// state no short deck would give. The tests of limits lower one bound at a time and probe both
// sides of it, so a change in what is charged shows up as a moved threshold.
Outcome run(std::string_view text, bool lenient = false, const RunOptions& options = {}) {
  return read_deck(text, std::nullopt, lenient, options);
}

// A refused deck is recorded as a failure but does not stop the test. The empty string returned
// then lets the caller's comparison run, so the checks after it still report.
std::string output(std::string_view text, bool lenient = false) {
  Outcome o = run(text, lenient);
  EXPECT_TRUE(o.deck.has_value()) << text << ": " << o.error;
  return o.deck ? o.deck->output : std::string();
}

// The reverse of `output`: a deck that reads is the failure here, and the text returned is the one
// to compare.
std::string error(std::string_view text, bool lenient = false, const RunOptions& options = {}) {
  Outcome o = run(text, lenient, options);
  EXPECT_FALSE(o.deck.has_value()) << text;
  return o.error;
}

TEST(Builder, ProgramWithLoopsAndBranches) {
  const std::string deck =
      "A = - 2 ** 2\n"
      "B = 2 ** 3 ** 2\n"
      "S = 0\n"
      "FAIRE I = 1, 10, 2 << S = S + I >>\n"
      "POUR J = 5 A 1 PAS 1 << S = 1000 >>\n"
      "X = 2\n"
      "SI X > 1 << ECRIRE 'big' >> SINON << ECRIRE 'small' >>\n"
      "ECRIRE A B S I\n"
      "ECRIRE 'L =' 0.1+0.2\n";
  EXPECT_EQ(output(deck), "big\n-4.000000e0 5.120000e2 2.500000e1 9.000000e0\nL = 3.000000e-1\n");
}

TEST(Builder, EmptyDeck) {
  // A deck of separators alone is valid and yields the defaults, not an error.
  Outcome o = run("\n;;\n  \n");
  ASSERT_TRUE(o.deck.has_value());
  EXPECT_EQ(o.deck->model.option, ksn::model::AnalysisOption::Spatiale);
  EXPECT_TRUE(o.deck->model.nodes.empty());
  EXPECT_EQ(o.deck->output, "");
  EXPECT_TRUE(o.deck->notes.empty());
  EXPECT_FALSE(o.deck->title.has_value());
}

TEST(Builder, FaireCounts) {
  struct Case {
    std::string bounds, printed;
  };
  // Both bounds are included when the step lands on them: 1 to 10 by 2 stops at 9. The step
  // defaults to 1 even when the bounds descend, so `10, 1` runs zero times and needs an explicit
  // -1 to count down.
  const std::vector<Case> cases = {
      {"1, 10", "1 2 3 4 5 6 7 8 9 10 "},
      {"1, 10, 2", "1 3 5 7 9 "},
      {"10, 1", ""},
      {"10, 1, -1", "10 9 8 7 6 5 4 3 2 1 "},
      {"2*1, 3", "2 3 "},
  };
  for (const auto& c : cases) {
    // The loop collects its values in a list that starts as VIDE, so the zero-iteration case still
    // leaves something for POUR to walk, and prints nothing.
    Outcome o = run("L = VIDE\nFAIRE I = " + c.bounds + " << L = L, I >>\nPOUR V = L << ECRIRE V >>");
    ASSERT_TRUE(o.deck.has_value()) << c.bounds << ": " << o.error;
    std::string printed;
    // Each printed line is read back as a number and shortened to an integer, which keeps the
    // expected strings readable. The scan relies on a line feed ending every line.
    for (std::size_t at = 0; at < o.deck->output.size();) {
      const std::size_t lf = o.deck->output.find('\n', at);
      const double v = std::stod(o.deck->output.substr(at, lf - at));
      printed += std::to_string(static_cast<int>(v)) + " ";
      at = lf + 1;
    }
    EXPECT_EQ(printed, c.printed) << c.bounds;
  }
  // Eleven values k * 0.1, computed from k, not accumulated.
  Outcome tenths = run("FAIRE I = 0, 1, 0.1 << ECRIRE I >>");
  ASSERT_TRUE(tenths.deck.has_value());
  std::string expected;
  for (int k = 0; k <= 10; ++k) expected += ksn::text::exp_form(0.0 + k * 0.1, 6) + "\n";
  EXPECT_EQ(tenths.deck->output, expected);
}

TEST(Builder, PasserBriserAndSinon) {
  EXPECT_EQ(output("FAIRE I = 1, 4 << SI I = 2 << PASSER >>\nECRIRE I >>"),
            "1.000000e0\n3.000000e0\n4.000000e0\n");
  EXPECT_EQ(output("FAIRE I = 1, 4 << SI I = 3 << BRISER >>\nECRIRE I >>\nECRIRE 'after'"),
            "1.000000e0\n2.000000e0\nafter\n");
  EXPECT_EQ(output("POUR I = 1, 2 << FAIRE J = 1, 3 << SI J = 2 << BRISER >>\nECRIRE I J >> >>"),
            "1.000000e0 1.000000e0\n2.000000e0 1.000000e0\n");
  // Outside a loop PASSER ends the run without an error, and 'b' is not printed.
  EXPECT_EQ(output("ECRIRE 'a'\nPASSER\nECRIRE 'b'"), "a\n");
  // Blank lines and semicolons may stand between the SI block and its SINON without separating the
  // two.
  EXPECT_EQ(output("SI 0 << ECRIRE 'then' >>\n\n;\nSINON << ECRIRE 'else' >>"), "else\n");
  EXPECT_EQ(output("SI 1\n<< ECRIRE 'next line' >>"), "next line\n");
  EXPECT_EQ(output("SI 2 > 1 Y << ECRIRE 'y ignored' >>"), "y ignored\n");
  EXPECT_EQ(output("POUR N = TOUT << ECRIRE N >>\nECRIRE 'none'"), "none\n");
  // An empty range leaves the variable untouched, at 7.
  EXPECT_EQ(output("I = 7\nPOUR I = 5 A 1 PAS 1 << I = 0 >>\nECRIRE I"), "7.000000e0\n");
  // The body may overwrite the loop variable: the value it leaves last, 10, is what remains after
  // the loop.
  EXPECT_EQ(output("POUR I = 1, 2, 3 << I = 10 >>\nECRIRE I"), "1.000000e1\n");
}

TEST(Builder, PourTakesEveryNodeForTout) {
  // The nodes are placed straight into the model, out of numeric order, to show that TOUT follows
  // the order of storage (4, then 2) and does not sort.
  BuilderState state;
  state.deck.model.nodes = {{.id = 4}, {.id = 2}};
  const TokenStream s = stream_of("POUR N = TOUT << ECRIRE N >>");
  ASSERT_TRUE(execute_statements(state, Toks(s)).has_value());
  EXPECT_EQ(state.deck.output, "4.000000e0\n2.000000e0\n");
}

TEST(Builder, ErrorsWithTheirLines) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"X = 1\nY = 2\nSI 1 << ECRIRE 'a'\n", "parse error: line 3: malformed control: unbalanced `<<` / `>>`"},
      {"\n\nSI 1 ECRIRE 'a'", "parse error: line 3: malformed control: expected a `<<` block"},
      {"\n\nFAIRE I = 1, 10, 0 << >>", "parse error: line 3: malformed faire: FAIRE step must be non-zero"},
      {"\n\nFAIRE I = 1, 10, 0 X << >>",
       "parse error: line 3: malformed faire: unexpected tokens after the FAIRE bounds: Some(Ident(\"X\"))"},
      {"\n\nFAIRE I = 1 << >>", "parse error: line 3: malformed faire: FAIRE needs 'deb , fin' bounds"},
      {"FAIRE 3 = 1, 2 << >>", "parse error: line 1: malformed faire: expected a loop variable"},
      {"FAIRE I 1, 2 << >>", "parse error: line 1: malformed faire: expected '=' after the FAIRE variable"},
      {"POUR = 1 << >>", "parse error: line 1: malformed pour: expected a loop variable"},
      {"POUR I 1 << >>", "parse error: line 1: malformed pour: expected '='"},
      {"POUR I = 1 A 10 PAS 4 << >>",
       "parse error: line 1: interval `pas` step does not evenly divide the range"},
      {"\n\nTITRE Pont", "parse error: line 3: malformed titre: expected a quoted string"},
      {"\n\nFoo 3", "parse error: line 3: unknown command `foo`"},
      {"\n\n<< ECRIRE 'x' >>",
       "parse error: line 3: malformed ?: command must start with a keyword, got Some(BlockOpen)"},
      {"SI 1 <<\nECRIRE 'a'\nECRIRE 1/0\n>>",
       "parse error: line 3: expression evaluated to a non-finite value (division by zero, or "
       "sqrt/log of a negative)"},
      {"SI << >>", "parse error: line 1: unexpected end of expression"},
      {"SINON << >>", "parse error: line 1: unknown command `sinon`"},
      {"L = 1, 2\nFAIRE L = 1, 2 << >>",
       "parse error: line 2: `L` is already defined as a different kind (type-once)"},
      {"A\n'b", "parse error: line 2: unterminated quoted string (missing closing `'`)"},
  };
  for (const auto& [deck, message] : cases) EXPECT_EQ(error(deck), message) << deck;
}

TEST(Builder, DeferredCommandsAndModes) {
  for (const bool lenient : {false, true}) {
    // The rows of a deferred block are skipped up to FIN, whatever the case of the letters. MAT
    // and MASSE appear twice but are noted once, in order of first appearance. LISTER has no FIN
    // here, and the ECRIRE after it must still run.
    Outcome o = run("MAT 1\nNOEUD 1 0 0\nFIN\nmat\nx\nfin\nMASSE\nFIN\nmasse\nFIN\nLISTER\nECRIRE 'z'",
                    lenient);
    ASSERT_TRUE(o.deck.has_value()) << o.error;
    EXPECT_EQ(o.deck->notes, (std::vector<std::string>{std::string(deferred_note("mat")),
                                                       std::string(deferred_note("masse")),
                                                       std::string(deferred_note("lister"))}));
    EXPECT_EQ(o.deck->output, "z\n");
    // SPECTRE ends the skipped region: an unknown command, or the converter's spectrum block.
    if (lenient) EXPECT_EQ(run("DESS\nSPECTRE 1", lenient).deck->spectrum_defs.size(), 1u);
    else EXPECT_EQ(error("DESS\nSPECTRE 1", lenient), "parse error: line 2: command `spectre` is not handled by the strict reader (import_st1); the file converter (import_st1_file) converts it");
    // DESS has no FIN: its rows are skipped until a known command starts a line.
    EXPECT_EQ(output("DESS\nCOUL 3\n4 5\nECRIRE 'end'", lenient), "end\n");
    EXPECT_EQ(output("ETUDE\nCOUL 3\nFIN\nECRIRE 'end'", lenient), "end\n");
    // SURCH, in contrast, swallows even a known command such as ECRIRE until its FIN.
    EXPECT_EQ(output("SURCH\nECRIRE 'dropped'\nFIN\nECRIRE 'kept'", lenient), "kept\n");
    EXPECT_EQ(error("OPTION Plan", lenient), "parse error: line 1: malformed option: plan");
    EXPECT_EQ(error("OPTION", lenient), "parse error: line 1: malformed option: expected PLANE/GRILL/SPATIALE");
  }
  // This is checked in strict mode only: the whole TABLIER block, ZONE_TRANS row included, is
  // passed over and leaves one note.
  Outcome strict_tablier = run("TABLIER\nZONE_TRANS 3\nFIN\nECRIRE 'after'");
  ASSERT_TRUE(strict_tablier.deck.has_value()) << strict_tablier.error;
  EXPECT_EQ(strict_tablier.deck->notes, std::vector<std::string>{std::string(deferred_note("tablier"))});
  EXPECT_EQ(strict_tablier.deck->output, "after\n");

  // A FIN with no block open is ignored in both modes.
  for (const bool lenient : {false, true}) EXPECT_EQ(output("FIN\nECRIRE 'ok'\nFIN", lenient), "ok\n");
  EXPECT_EQ(error("FEU 1"), "parse error: line 1: command `feu` is not handled by the strict reader (import_st1); the file converter (import_st1_file) converts it");

  // TITRE takes the first quoted string and leaves the second unused.
  Outcome grill = run("OPTION GRILL\nTITRE 'Pont' 'x'");
  ASSERT_TRUE(grill.deck.has_value());
  EXPECT_EQ(grill.deck->model.option, ksn::model::AnalysisOption::Grill);
  EXPECT_EQ(grill.deck->title, "Pont");
}

TEST(Builder, ContinuationTests) {
  BuilderState state;
  // L has to exist as a list before the table runs: `L 3` continues a CONS because L is known,
  // while `M 3` does not because M is undefined.
  ASSERT_TRUE(state.env.set_list("L", {1}).has_value());
  struct Case {
    ContinuationContext context;
    std::string line;
    bool continues;
  };
  // The same line can continue one context and end another: `XL 3` goes on under CaraPse but not
  // under Cara. Under Noeud an unknown word such as `foo` continues, whereas a command name or a
  // leading minus sign ends the context.
  const std::vector<Case> cases = {
      {ContinuationContext::Noeud, "2 1 0 0", true},   {ContinuationContext::Noeud, "foo 3", true},
      {ContinuationContext::Noeud, "SPECTRE 1", false}, {ContinuationContext::Noeud, "-3 0 0", false},
      {ContinuationContext::Cons, "TOUT 3", true},      {ContinuationContext::Cons, "L 3", true},
      {ContinuationContext::Cons, "M 3", false},        {ContinuationContext::Cara, "ipol 3", true},
      {ContinuationContext::Cara, "XL 3", false},       {ContinuationContext::CaraPse, "XL 3", true},
      {ContinuationContext::CaraPse, "EXTY 3", false},  {ContinuationContext::Exc, "'q'", false},
  };
  for (const auto& c : cases) {
    state.context = c.context;
    const TokenStream s = stream_of(c.line);
    EXPECT_EQ(continues_context(state, Toks(s)), c.continues) << c.line;
  }
}

TEST(Builder, RunawayWorkIsBounded) {
  // The iteration count is worked out from the bounds and refused before the loop starts, so this
  // returns at once instead of running up to the limit.
  EXPECT_EQ(error("FAIRE I = 1, 1E15 << >>"),
            "parse error: line 1: malformed faire: FAIRE would run 1000000000000000 iterations "
            "(limit 10000000)");
  // A loop costs steps even when its body is empty: 900 iterations fit in a budget of 1000, and
  // 2000 do not.
  RunOptions small;
  small.limits.steps = 1000;
  EXPECT_EQ(error("FAIRE I = 1, 2000 << >>", false, small),
            "parse error: line 1: malformed control: run budget of 1000 steps exhausted");
  EXPECT_TRUE(run("FAIRE I = 1, 900 << >>", false, small).deck.has_value());

  RunOptions tiny_output;
  // Each line costs its ten characters and a line feed. The first brings the total to 11, and the
  // second would make it 22, above 20.
  tiny_output.limits.output_bytes = 20;
  EXPECT_EQ(error("ECRIRE '0123456789'\nECRIRE '0123456789'", false, tiny_output),
            "parse error: line 2: malformed ecrire: deck output limit of 20 bytes reached");

  BuilderState state;
  state.options.limits.model_records = 3;
  state.options.limits.model_bytes = 100;
  // The byte figure is per record: 2 x 40 = 80 bytes and 2 records are now charged.
  EXPECT_TRUE(count_model_records(state, "noeud", 40, 2).has_value());
  // Two more records would make four, above the limit of three.
  EXPECT_EQ(count_model_records(state, "barre", 1, 2).error().message(),
            "malformed barre: model limit of 3 records reached");
  // The record would fit as the third, but 80 + 21 = 101 bytes exceeds 100.
  EXPECT_EQ(count_model_records(state, "cara", 21).error().message(),
            "malformed cara: model limit of 100 bytes reached");
  // Exactly reaching both limits, 3 records and 100 bytes, is allowed. It also shows that the two
  // refused calls charged nothing, since either would have left no room here.
  EXPECT_TRUE(count_model_records(state, "cara", 20).has_value());
  // A count so large that its bytes would overflow is refused, not wrapped round.
  state.options.limits.model_records = UINT64_MAX;
  // The record limit is out of the way, so the bytes decide: 2^20 times nearly 2^54 is far beyond
  // 64 bits.
  EXPECT_FALSE(count_model_records(state, "charg", 1u << 20, UINT64_MAX / 1024).has_value());

  // The check asked before every step (interval 0) stops the run at its second answer.
  static int polls = 0;
  // The counter is static so that the lambda can use it without a capture.
  set_interrupt_check([] { return ++polls == 2; });
  {
    // The scope ends before the check is removed below. The loop asks for 1E7 iterations, exactly
    // the FAIRE limit, so the iteration count does not refuse it first.
    InterruptScope armed(std::chrono::nanoseconds(0));
    Outcome stopped = run("FAIRE I = 1, 1E7 << >>", false);
    EXPECT_EQ(stopped.error, "interrupted");
  }
  // The check is global to the process and would otherwise be asked during later tests. A count of
  // exactly two shows that nothing asked again once the run had stopped.
  set_interrupt_check(nullptr);
  EXPECT_EQ(polls, 2);
}

TEST(Builder, ValuesMadeAreChargedToTheRunBudget) {
  // Counting statements alone, each of these decks takes a few hundred steps; the array
  // elements and list values they make take thousands.
  RunOptions small;
  small.limits.steps = 1000;
  const std::pair<std::string, bool> cases[] = {
      {"POUR I = 1 A 100 << DIM A(I) >>", false},
      {"POUR I = 1 A 20 << DIM A(I) >>", true},
      {"POUR I = 1 A 10 << L = 1 A 300 >>", false},
      {"POUR I = 1 A 2 << L = 1 A 300 >>", true},
  };
  for (const auto& [deck, accepted] : cases) {
    const Outcome outcome = run(deck, false, small);
    if (accepted) {
      EXPECT_TRUE(outcome.deck.has_value()) << deck << ": " << outcome.error;
    } else {
      EXPECT_EQ(outcome.error, "parse error: line 1: malformed control: run budget of 1000 steps exhausted") << deck;
    }
  }
}

TEST(Builder, ModelRecordsAreCountedAsTheyAreMade) {
  RunOptions few;
  few.limits.model_records = 5;
  // Nodes, bars, load cases and loads share one count. In the second deck two nodes and three bars
  // fill it, so the fourth BARRE is refused; in the third, a node and its case leave room for
  // three loads.
  const std::pair<std::string, std::string> cases[] = {
      {"POUR I = 1 A 10 << NOEUD I 0 0 0 >>", "line 1: malformed noeud"},
      {"NOEUD 1 0 0 0\nNOEUD 2 1 0 0\nPOUR I = 1 A 10 << BARRE I 1 2 >>", "line 3: malformed barre"},
      {"NOEUD 1 0 0 0\nCHARG 1\nPOUR I = 1 A 10 << NOEUD 1 FY 1 >>\nFIN", "line 3: malformed charg"},
      // Three nodes and the case leave room for one load: the row's three are refused whole.
      {"NOEUD 1 0 0 0\nNOEUD 2 1 0 0\nNOEUD 3 2 0 0\nCHARG 1\nNOEUD 1 A 3 FY 1\nFIN", "line 5: malformed charg"},
  };
  for (const auto& [deck, where] : cases) {
    EXPECT_EQ(error(deck, false, few), "parse error: " + where + ": model limit of 5 records reached") << deck;
  }
  // Three nodes, one case and one load make exactly five, which is still accepted.
  EXPECT_TRUE(run("NOEUD 1 0 0 0\nNOEUD 2 1 0 0\nNOEUD 3 2 0 0\nCHARG 1\nNOEUD 1 FY 1\nFIN", false, few).deck.has_value());
}

TEST(Builder, LargeRecordsSpendTheModelBytesSooner) {
  // Room for twenty nodes' bytes: as many nodes fit, but a section holds about ten nodes' worth.
  RunOptions tight;
  // The limit is a multiple of `kNodeBytes`, not a fixed figure, so the thresholds below follow if
  // the size charged for a node changes.
  tight.limits.model_bytes = 20 * kNodeBytes;
  // CARA and CONS both name bar 1, so the bar and its two nodes must come first, and they use up
  // part of the allowance.
  const std::string bar = "NOEUD 1 0 0 0\nNOEUD 2 1 0 0\nBARRE 1 1 2\n";
  const std::pair<std::string, std::string> refused[] = {
      {"POUR I = 1 A 21 << NOEUD I 0 0 0 >>", "line 1: malformed noeud"},
      {bar + "POUR I = 1 A 10 << CARA 1 SX I IZ 1 >>", "line 4: malformed cara"},
      {bar + "POUR I = 1 A 10 << CONS 1 E I NU 0.3 >>", "line 4: malformed cons"},
  };
  const std::string text = "model limit of " + std::to_string(20 * kNodeBytes) + " bytes reached";
  for (const auto& [deck, where] : refused) {
    EXPECT_EQ(error(deck, false, tight), "parse error: " + where + ": " + text) << deck;
  }
  EXPECT_TRUE(run("POUR I = 1 A 20 << NOEUD I 0 0 0 >>", false, tight).deck.has_value());
  // One section does fit beside the bar, so the refusal above comes from repeating CARA, not from
  // the first one.
  EXPECT_TRUE(run(bar + "CARA 1 SX 1 IZ 1", false, tight).deck.has_value());
}

TEST(Builder, RecordsKeptForTheScriptAndPhaseStatesAreBounded) {
  RunOptions few;
  few.limits.script_records = 3;
  // Each row an open block takes, and each SORTIE, is one record; the fourth is refused.
  EXPECT_EQ(error("PHASAGE 1\nFAIRE I = 1, 5 << DATE I >>\nFIN", true, few),
            "parse error: line 2: malformed date: script limit of 3 records reached");
  // The SORTIE without a name counts too. If it did not, 'd' would be the third record and would
  // be accepted.
  EXPECT_EQ(error("SORTIE 'a'\nSORTIE 'b'\nSORTIE\nSORTIE 'd'", true, few),
            "parse error: line 4: malformed sortie: script limit of 3 records reached");
  EXPECT_TRUE(run("PHASAGE 1\nDATE 1\nDATE 2\nFIN", true, few).deck.has_value());
  // Each reference the lenient reader leaves out is one, even when its note repeats.
  EXPECT_EQ(error("NOEUD 1 0 0 0\nCHARG 1\nPOUR I = 1 A 4 << NOEUD 2 FY 1 >>\nFIN", true, few),
            "parse error: line 3: malformed charg: script limit of 3 records reached");
  // Node 2 does not exist, so each pass leaves one reference out. Three of them just fit.
  EXPECT_TRUE(run("NOEUD 1 0 0 0\nCHARG 1\nPOUR I = 1 A 3 << NOEUD 2 FY 1 >>\nFIN", true, few).deck.has_value());

  // A strict run holds every phase state for ETAT, within its byte limit: with room for n
  // states of this beam, the phase n + 1 is refused on its own line.
  const std::string beam =
      "OPTION PLANE\nNOEUD 1 0 0\nNOEUD 2 4 0\nBARRE 1 1 2\nCONS 1 E 2.1E11 NU 0.3\nCARA 1 SX 0.01 IZ 1E-4\n"
      "APPUI 1 DX DY RZ\nCHARG 1\nNOEUD 2 FY -1000\nFIN\n";
  const auto outcome = [&](std::size_t limit) {
    RunOptions o;
    o.limits.phase_state_bytes = limit;
    return run(beam + "PHASAGE\nPHASAGE\nPHASAGE\nETAT 1\n", false, o).error;
  };
  EXPECT_EQ(outcome(0), "parse error: line 11: malformed phasage: phase state limit of 0 bytes reached");
  // The least limit that holds one state.
  std::size_t low = 0, high = 1 << 20;
  while (high - low > 1) {
    const std::size_t mid = (low + high) / 2;
    (outcome(mid).find("line 11:") == std::string::npos ? high : low) = mid;
  }
  const std::size_t one = high;
  // With room for one state the second phase fails, with room for two the third. This relies on
  // the three states being of equal size, which holds because the model does not change between
  // them.
  EXPECT_EQ(outcome(one), ksn::text::format("parse error: line 12: malformed phasage: phase state limit of {} bytes reached", one));
  EXPECT_EQ(outcome(2 * one),
            ksn::text::format("parse error: line 13: malformed phasage: phase state limit of {} bytes reached", 2 * one));
  EXPECT_EQ(outcome(3 * one), "");
}

TEST(Builder, DeepNestingRunsWithoutRecursion) {
  // The blocks are nested, not in sequence: 15 open per line and 40 close per line, with a single
  // ECRIRE at the centre. A reader that called itself for each level would need 105000 nested
  // calls.
  constexpr int kDepth = 105000;
  std::string deck;
  for (int i = 0; i < kDepth; ++i) deck += (i % 15 == 14) ? "SI 1 <<\n" : "SI 1 << ";
  deck += "\nECRIRE 'deep'\n";
  for (int i = 0; i < kDepth; ++i) deck += (i % 40 == 39) ? ">>\n" : ">> ";
  // In a child process, so that a stack overflow fails this test, not the whole run.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through `_exit`, which skips the exit handlers and does not flush output
  // buffers copied from the parent, so nothing of the test run is printed twice. Status 1 means
  // that the deck was refused or printed something else.
  if (child == 0) {
    auto r = transpile_st1(deck, ".", St1Par{}, false);
    ::_exit(r && r->output == "deep\n" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A crash in the child arrives here as a signal. The exit status below has a meaning only when
  // the child ended normally, so this is checked first.
  EXPECT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
