// The RESU evaluator on a solved cantilever: closed-form values, source resolution, NOTE
// tables, support frames, column sets and envelope effort tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cantilever_fixture.hpp"
#include "ksn/output/evaluator.hpp"

namespace ksn::output {
namespace {

using testing::kLength;
using testing::kLoad;
using testing::kTension;
using testing::Solved;

// Solves a small cantilever, runs evaluate_resu on it through run, and checks the titles, cells
// and rendered text that come back. Case 1 bends the bar and case 2 stretches it, so each check
// can pick the case in which the quantity it looks at is known in closed form. Solved keeps model,
// results and envelope sources together, because the sources point into the results. Checks
// against closed forms use a tolerance; checks of one table against another are exact.
ResuItem item(ResuItem::Kind kind, ResuSelection sel = ResuSelection::all()) {
  ResuItem it;
  it.kind = kind;
  it.selection = std::move(sel);
  return it;
}

ResuItem barre(bool depla = false) {
  ResuItem it = item(ResuItem::Kind::Barre);
  // EFFORT is requested by default, so a test that wants a Barre item without it builds the item
  // directly.
  it.effort = true;
  it.depla = depla;
  return it;
}

std::vector<OutputTable> run(const Solved& s, ResuSourceKind kind, std::int64_t id, std::vector<ResuItem> items,
                             bool ncp = false, std::span<const analysis::Envelope> envelopes = {},
                             const model::Model* model = nullptr) {
  const ResuRequest req{kind, id, std::move(items)};
  // A replacement model reaches the evaluator only; the results and sources still come from the
  // model that was solved. This lets a test change the option or break the model without solving
  // again.
  return evaluate_resu(req, model ? *model : s.model, s.results, s.sources, {}, envelopes, ncp);
}

// Uses at() on both levels, so a missing row or column fails the test with an exception instead of
// reading out of bounds.
double cell(const OutputTable& t, std::size_t r, std::size_t c) { return t.rows.at(r).at(c).number; }

std::string render_all(const std::vector<OutputTable>& tables) {
  std::string out;
  for (const auto& t : tables) out += render_table(t);
  return out;
}

TEST(EvaluateResu, CantileverClosedForms) {
  const Solved s(testing::cantilever_model());
  const auto tables = run(s, ResuSourceKind::Charg, 1, {item(ResuItem::Kind::Noeud), barre()});
  ASSERT_EQ(tables.size(), 2u);
  const double ei = testing::kE * testing::kI;
  // With P = 3, L = 2 and EI = 1000 this is -24 / 3000 = -0.008, the -8.0000e-3 in the rendered
  // table. The tip rotation there follows from -P L^2 / 2EI = -12 / 2000 = -0.006.
  const double tip = -kLoad * kLength * kLength * kLength / (3.0 * ei);
  EXPECT_NEAR(cell(tables[0], 1, 2), tip, 1e-12);
  EXPECT_EQ(render_table(tables[0]),
            "NOEUD CHARG 1\n"
            " NOEUD          DX          DY          RZ\n"
            "     1    0.0000e0    0.0000e0    0.0000e0\n"
            "     2    0.0000e0  -8.0000e-3  -6.0000e-3\n");
  const OutputTable& effort = tables[1];
  EXPECT_EQ(effort.title, "EFFORT CHARG 1 (N+ = tension)");
  ASSERT_EQ(effort.rows.size(), 2u);
  EXPECT_EQ(cell(effort, 0, 1), 0.0);  // END 0 first
  // Columns are BARRE, END, N, Ty, Mz, so 3 is the shear and 4 the moment. Absolute values leave
  // the sign convention of the end forces out of this check.
  EXPECT_NEAR(std::fabs(cell(effort, 0, 3)), kLoad, 1e-9);
  EXPECT_NEAR(std::fabs(cell(effort, 0, 4)), kLoad * kLength, 1e-9);
  EXPECT_EQ(cell(effort, 1, 1), 1.0);
  EXPECT_NEAR(cell(effort, 1, 4), 0.0, 1e-9);
}

TEST(EvaluateResu, BarreTablesFollowTheEffortTable) {
  const Solved s(testing::cantilever_model());
  // One Barre item with all these flags yields four tables. Their order is fixed by the evaluator
  // and not by the flags: PRESS comes before CONTR although contr is set first.
  ResuItem b = barre(true);
  b.contr = true;
  b.press = true;
  const auto tables = run(s, ResuSourceKind::Charg, 1, {b});
  ASSERT_EQ(tables.size(), 4u);
  EXPECT_EQ(tables[0].title, "EFFORT CHARG 1 (N+ = tension)");
  EXPECT_EQ(tables[1].title, "DEPLA CHARG 1");
  EXPECT_EQ(tables[2].title, "PRESS CHARG 1");
  EXPECT_EQ(tables[3].title, "CONTR CHARG 1 (N+ = tension)");
  // CONTR equals EFFORT row for row.
  EXPECT_EQ(tables[3].rows, tables[0].rows);
  // PRESS: the fixed end carries the reaction, the free end none.
  EXPECT_NEAR(cell(tables[2], 0, 3), kLoad, 1e-9);
  // Column 1 of PRESS holds the node id, not the end number, so the bar's second row reads 2.
  EXPECT_EQ(cell(tables[2], 1, 1), 2.0);
  EXPECT_NEAR(cell(tables[2], 1, 3), 0.0, 1e-9);
}

TEST(EvaluateResu, UnresolvedSourcesAndNotes) {
  const Solved s(testing::cantilever_model());
  ResuItem bd = item(ResuItem::Kind::Barre);
  bd.depla = true;
  // An unresolved source replaces the whole output: two items, but a single NOTE table titled
  // after the source.
  const auto comb = run(s, ResuSourceKind::Comb, 2, {item(ResuItem::Kind::Noeud), bd});
  ASSERT_EQ(comb.size(), 1u);
  EXPECT_EQ(render_table(comb[0]),
            "RESU COMB 2\n" + std::string(60, ' ') +
                "NOTE\nsource not available (unsupported result type or not yet computed); nothing to display\n");
  EXPECT_EQ(run(s, ResuSourceKind::Surch, 1, {item(ResuItem::Kind::Noeud)})[0].title, "RESU SURCH 1");
  // A known kind with an id that is no load case of the model is treated the same way.
  EXPECT_EQ(run(s, ResuSourceKind::Charg, 9, {item(ResuItem::Kind::Noeud)})[0].title, "RESU CHARG 9");

  // An ENV source is handled item by item instead. The Barre item gives two NOTEs, one for the
  // missing EFFORT table and one for DEPLA, so three items lead to four tables. No envelopes are
  // passed here, hence the unknown id message.
  const auto env = run(s, ResuSourceKind::Env, 3,
                       {item(ResuItem::Kind::Noeud), item(ResuItem::Kind::Appui), barre(true)});
  ASSERT_EQ(env.size(), 4u);
  const auto message = [](const OutputTable& t) { return t.rows.at(0).at(0).text; };
  EXPECT_EQ(env[0].title, "NOEUD ENV 3");
  EXPECT_EQ(message(env[0]),
            "node envelopes are not produced for an ENV source here; use the per-bar EFFORT envelope or the "
            "programmatic node-envelope API");
  EXPECT_EQ(env[1].title, "APPUI ENV 3");
  EXPECT_EQ(message(env[1]),
            "support reaction envelopes are not produced for an ENV source here; use the per-bar EFFORT envelope "
            "or the programmatic API");
  EXPECT_EQ(env[2].title, "EFFORT ENV 3");
  EXPECT_EQ(message(env[2]),
            "ENV 3 produced no EFFORT table (dangling/unknown envelope id, or no matching bars)");
  EXPECT_EQ(env[3].title, "BARRE ENV 3");
  EXPECT_EQ(message(env[3]),
            "DEPLA not produced for an ENV source (envelopes carry per-bar EFFORT min/max only)");

  // Cable answers with a NOTE, while Mode adds nothing at all, so only one table comes back.
  const auto cable = run(s, ResuSourceKind::Charg, 1, {item(ResuItem::Kind::Cable), item(ResuItem::Kind::Mode)});
  ASSERT_EQ(cable.size(), 1u);
  EXPECT_EQ(cable[0].title, "CABLE CHARG 1");
  EXPECT_EQ(message(cable[0]), "CABLE output not yet implemented in RESU");
}

TEST(EvaluateResu, Supports) {
  const double alpha = 0.5;
  const Solved s(testing::cantilever_model(alpha));
  const auto global = run(s, ResuSourceKind::Charg, 1, {item(ResuItem::Kind::Appui)});
  ASSERT_EQ(global[0].rows.size(), 2u);  // the unsupported tip is listed with zeros
  EXPECT_EQ(global[0].title, "APPUI CHARG 1 (global)");
  EXPECT_EQ(cell(global[0], 1, 0), 2.0);
  for (std::size_t c = 1; c < 4; ++c) EXPECT_NEAR(cell(global[0], 1, c), 0.0, 1e-9);
  // Columns 1 to 3 are the X force, the Y force and the moment about Z. The support must balance
  // the tip load of -3 at distance 2, which gives 3 and 3 * 2 = 6.
  const double r0 = cell(global[0], 0, 1), r1 = cell(global[0], 0, 2), r5 = cell(global[0], 0, 3);
  EXPECT_NEAR(r1, kLoad, 1e-9);
  EXPECT_NEAR(r5, kLoad * kLength, 1e-9);

  ResuItem loc = item(ResuItem::Kind::Appui, ResuSelection::of_ids({1}));
  loc.loc = true;
  const auto framed = run(s, ResuSourceKind::Charg, 1, {loc});
  EXPECT_EQ(framed[0].title, "APPUI CHARG 1 (support frame)");
  const double c = std::cos(alpha), sn = std::sin(alpha);
  // The forces are turned by alpha about Z, and the moment about that same axis stays as it is.
  // These comparisons are exact, so the evaluator has to compute the same products and sums; a
  // rearranged formula could differ in the last bit and fail.
  EXPECT_EQ(cell(framed[0], 0, 1), c * r0 + sn * r1);
  EXPECT_EQ(cell(framed[0], 0, 2), -sn * r0 + c * r1);
  EXPECT_EQ(cell(framed[0], 0, 3), r5);

  // A support frame of angle 0 keeps the global values under the support-frame title.
  const Solved plain(testing::cantilever_model());
  // For angle 0 cantilever_model leaves rot_alpha unset, so this also covers a support without a
  // rotation.
  const auto unrotated = run(plain, ResuSourceKind::Charg, 1, {loc});
  EXPECT_EQ(unrotated[0].title, "APPUI CHARG 1 (support frame)");
  EXPECT_EQ(unrotated[0].rows, run(plain, ResuSourceKind::Charg, 1, {item(ResuItem::Kind::Appui,
                                                                         ResuSelection::of_ids({1}))})[0].rows);

  // A model whose index fails: the LOC item gives its NOTE and the next item still prints.
  model::Model broken = s.model;
  // Repeating the first bar gives two bars with id 1. Only the copy is broken, so the results
  // remain those of the sound model.
  broken.bars.push_back(broken.bars[0]);
  const auto notes = run(s, ResuSourceKind::Charg, 1, {loc, item(ResuItem::Kind::Noeud)}, false, {}, &broken);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].title, "APPUI CHARG 1");
  EXPECT_EQ(notes[0].rows[0][0].text, "cannot build the support-frame (LOC) table: duplicate bar id 1");
  EXPECT_EQ(notes[1].title, "NOEUD CHARG 1");
}

TEST(EvaluateResu, ColumnSetsByOption) {
  const Solved s(testing::cantilever_model());
  const auto headers = [](const OutputTable& t) {
    std::string h;
    for (const auto& c : t.columns) h += c.header + " ";
    return h;
  };
  struct Case {
    model::AnalysisOption option;
    const char* node;
    const char* bar;
  };
  const Case cases[] = {
      {model::AnalysisOption::Plane, "NOEUD DX DY RZ ", "BARRE END N Ty Mz "},
      {model::AnalysisOption::Grill, "NOEUD DZ RX RY ", "BARRE END Tz Mx My "},
      {model::AnalysisOption::Spatiale, "NOEUD DX DY DZ RX RY RZ ", "BARRE END N Ty Tz Mx My Mz "},
  };
  for (const Case& c : cases) {
    // Only the option of a copy changes. The values still come from the plane solve and mean
    // nothing for the other options, which is why just the headers are compared.
    model::Model m = s.model;
    m.option = c.option;
    const auto t = run(s, ResuSourceKind::Charg, 1, {item(ResuItem::Kind::Noeud), barre()}, false, {}, &m);
    EXPECT_EQ(headers(t[0]), c.node);
    EXPECT_EQ(headers(t[1]), c.bar);
  }
}

TEST(EvaluateResu, AxialSign) {
  const Solved s(testing::cantilever_model());
  const auto tension = run(s, ResuSourceKind::Charg, 2, {barre()});
  const auto compression = run(s, ResuSourceKind::Charg, 2, {barre()}, true);
  EXPECT_EQ(compression[0].title, "EFFORT CHARG 2 (N+ = compression)");
  EXPECT_NEAR(cell(tension[0], 0, 2), kTension, 1e-9);
  // Exact equality holds because both tables start from the same solved value and differ by a
  // negation.
  EXPECT_EQ(cell(compression[0], 0, 2), -cell(tension[0], 0, 2));
  // Only N is negated; a zero N prints without a sign.
  EXPECT_EQ(cell(compression[0], 0, 3), cell(tension[0], 0, 3));
  // Case 1 has no axial load, so plain negation of its N could leave -0.0 in the cell.
  const auto bent = run(s, ResuSourceKind::Charg, 1, {barre()}, true);
  EXPECT_EQ(render_table(bent[0]).find("-0.0000e0"), std::string::npos);
  // The renderer prints -0.0 as 0.0000e0, so the text check alone would miss a negative zero; this
  // looks at the stored number.
  EXPECT_FALSE(std::signbit(cell(bent[0], 0, 2)));
}

TEST(EvaluateResu, EnvelopeEffortRows) {
  const Solved s(testing::cantilever_model());
  // The index picks the effort component that decides the extremes: 0 is N and 5 is Mz in the uses
  // below. Both load cases are terms, so they compete for the least and the greatest value.
  const auto envelope = [](std::size_t comp) {
    analysis::Envelope e;
    e.id = 3;
    e.terms = {{analysis::SourceKind::Case, 1, 1.0, 1.0}, {analysis::SourceKind::Case, 2, 1.0, 1.0}};
    e.privileged = analysis::PrivilegedComponent{analysis::PrivilegedComponent::Family::Effort, comp};
    return std::vector<analysis::Envelope>{e};
  };
  const auto on_n = envelope(0);
  const auto tension = run(s, ResuSourceKind::Env, 3, {barre()}, false, on_n);
  ASSERT_EQ(tension.size(), 1u);
  // A produced table is titled ENV 3 EFFORT, while the NOTE for a failed one is titled EFFORT ENV
  // 3. The last check of this test depends on that difference.
  EXPECT_EQ(tension[0].title, "ENV 3 EFFORT (N+ = tension)");
  EXPECT_EQ(tension[0].columns[1].header, "WHICH");
  ASSERT_EQ(tension[0].rows.size(), 2u);
  EXPECT_NEAR(cell(tension[0], 0, 2), 0.0, 1e-9);        // least N: the bending case
  EXPECT_NEAR(cell(tension[0], 1, 2), kTension, 1e-9);   // greatest N: the tension case

  // Compression-positive on N: WHICH 0 is the state where tension-positive N was greatest.
  const auto compression = run(s, ResuSourceKind::Env, 3, {barre()}, true, on_n);
  // Negation turns the range 0 to 10 into -10 to 0, so the rows must trade places for WHICH 0 to
  // stay the least printed N.
  EXPECT_EQ(cell(compression[0], 0, 1), 0.0);
  EXPECT_NEAR(cell(compression[0], 0, 2), -kTension, 1e-9);
  EXPECT_EQ(cell(compression[0], 1, 2), 0.0);
  EXPECT_FALSE(std::signbit(cell(compression[0], 1, 2)));

  // Privileged Mz: no swap, WHICH 0 is the state where Mz was least.
  const auto on_mz = envelope(5);
  const auto mz = run(s, ResuSourceKind::Env, 3, {barre()}, true, on_mz);
  // Mz is least in the bending case, -3 * 2 = -6, so row 0 is case 1. Row 1 is then the tension
  // case, whose N of 10 prints as -10: the sign still flips although the rows do not swap.
  EXPECT_NEAR(cell(mz[0], 0, 4), -kLoad * kLength, 1e-9);
  EXPECT_NEAR(cell(mz[0], 1, 2), -kTension, 1e-9);

  // An envelope of another id is not this source's definition.
  auto other = envelope(0);
  other[0].id = 4;
  EXPECT_EQ(run(s, ResuSourceKind::Env, 3, {barre()}, false, other)[0].title, "EFFORT ENV 3");
}

TEST(EvaluateResu, Selections) {
  const Solved s(testing::cantilever_model());
  // In {2, 2, 7} the repeat collapses and 7 is no node, leaving one row. The reversed range {2, 1}
  // is walked upwards, so node 1 comes first.
  const auto t = run(s, ResuSourceKind::Charg, 1,
                     {item(ResuItem::Kind::Noeud, ResuSelection::of_ids({2, 2, 7})),
                      item(ResuItem::Kind::Noeud, ResuSelection::of_ranges({{2, 1}}))});
  ASSERT_EQ(t[0].rows.size(), 1u);
  EXPECT_EQ(cell(t[0], 0, 0), 2.0);
  ASSERT_EQ(t[1].rows.size(), 2u);
  EXPECT_EQ(cell(t[1], 0, 0), 1.0);
  EXPECT_FALSE(render_all(t).empty());
}

}  // namespace
}  // namespace ksn::output
