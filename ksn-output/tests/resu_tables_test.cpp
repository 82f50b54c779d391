// BARRE keyword tables on hand-built states: fibre stresses, end-node rows, envelope NOTEs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ksn/output/resu_tables.hpp"

namespace ksn::output {
namespace {

// Builds a three-bar model and a matching case state by hand, then asks build_resu_table for the
// tables of one Barre item. The tests vary the section kind, the requested keywords, the sign
// convention and whether a state is present. Some bars and values are left incomplete on purpose,
// so that row counts show what gets skipped and what reads as zero. The position maps must agree
// with the order of the model's vectors, because tables find nodes and bars through them.
struct Fixture {
  model::Model model;
  analysis::CaseResults state;
  std::vector<std::int64_t> bar_ids;
  PositionMap nodes, bars;
  std::vector<std::size_t> components;

  // All three bars share the one section, so its kind decides the stress formula for the whole
  // fixture.
  explicit Fixture(model::SectionKind kind) {
    model.option = model::AnalysisOption::Spatiale;
    model.nodes = {{1, {}}, {2, {1.0, 0.0, 0.0}}};
    model.sections = {{.id = 5, .kind = std::move(kind)}};
    // Bar 2 ends at a node the model lacks; bar 3 has no force record.
    model.bars = {{.id = 1, .n1 = 1, .n2 = 2, .section = 5}, {.id = 2, .n1 = 2, .n2 = 9, .section = 5},
                  {.id = 3, .n1 = 1, .n2 = 2, .section = 5}};
    for (std::size_t i = 0; i < model.nodes.size(); ++i) nodes[model.nodes[i].id] = i;
    for (std::size_t i = 0; i < model.bars.size(); ++i) {
      bars[model.bars[i].id] = i;
      bar_ids.push_back(model.bars[i].id);
    }
    state.u_full = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};  // one value short: read as 0.0
    state.reactions.assign(12, 0.5);
    state.bar_forces.resize(2);
    // A positive end force at the origin pushes into the bar, so tension-positive N is -100 there.
    // Entry 5 is the moment about Z at the same end.
    state.bar_forces[0].f_local[0] = 100.0;  // compressed at the origin
    state.bar_forces[0].f_local[5] = 7.0;
    components = option_components(model.option);
  }

  std::vector<OutputTable> tables(const ResuItem& item, bool ncp, bool envelope = false) const {
    // The source is fixed to ENV 3, so titles read that way even with a case state. What selects
    // the envelope NOTE is the null state.
    const TableContext ctx{model, bar_ids, nodes, bars, components, ncp, ResuSourceKind::Env, 3};
    return build_resu_table(item, envelope ? nullptr : &state, ctx);
  }
};

model::Props fibre_props(double iz) {
  return {.sx = 0.01, .ix = 1.0, .iy = 1.0, .iz = iz, .vy = 0.1, .wy = 0.1, .vz = 0.1, .wz = 0.1};
}

ResuItem barre(bool depla, bool contr, bool contrg, bool press) {
  ResuItem it;
  it.kind = ResuItem::Kind::Barre;
  it.selection = ResuSelection::of_ids({1});
  // EFFORT is set but build_resu_table gives no table for it, as the empty result in OrderAndSigns
  // shows.
  it.effort = true;
  it.depla = depla;
  it.contr = contr;
  it.contrg = contrg;
  it.press = press;
  return it;
}

std::vector<double> row_values(const OutputTable& t, std::size_t r) {
  std::vector<double> v;
  for (const auto& c : t.rows.at(r)) v.push_back(c.number);
  return v;
}

TEST(ResuTables, FibreStresses) {
  // Iz = 0: Mz (7.0 at the origin) does not enter.
  const Fixture f(model::Constant{fibre_props(0.0)});
  const auto tension = f.tables(barre(false, false, true, false), false);
  ASSERT_EQ(tension.size(), 1u);
  EXPECT_EQ(tension[0].title, "CONTRG ENV 3 (N+ = tension)");
  // N / Sx is -100 / 0.01 = -1e4 at the origin. Had the zero Iz been divided by, the first two
  // fibres would not be finite.
  EXPECT_EQ(row_values(tension[0], 0), (std::vector<double>{1, 0, -1e4, -1e4, -1e4, -1e4}));
  const auto compression = f.tables(barre(false, false, true, false), true);
  EXPECT_EQ(row_values(compression[0], 0), (std::vector<double>{1, 0, 1e4, 1e4, 1e4, 1e4}));
  EXPECT_EQ(render_table(compression[0]),
            "CONTRG ENV 3 (N+ = compression)\n"
            " BARRE  END        S_VY        S_WY        S_VZ        S_WZ\n"
            "     1    0    1.0000e4    1.0000e4    1.0000e4    1.0000e4\n"
            "     1    1    0.0000e0    0.0000e0    0.0000e0    0.0000e0\n");
  // With Iz the bending term -Mz y / Iz enters at the y fibres only.
  const Fixture g(model::Constant{fibre_props(1.0)});
  // The bending part is 7 * 0.1 / 1 = 0.7, added at VY and subtracted at WY; the two z fibres keep
  // N / Sx.
  EXPECT_EQ(row_values(g.tables(barre(false, false, true, false), false)[0], 0),
            (std::vector<double>{1, 0, -1e4 + 0.7, -1e4 - 0.7, -1e4, -1e4}));
  // A varying section holds no fibre distances: N / Sx in all four.
  const Fixture v(model::VarLin{fibre_props(1.0), fibre_props(1.0), U'y'});
  EXPECT_EQ(row_values(v.tables(barre(false, false, true, false), false)[0], 0),
            (std::vector<double>{1, 0, -1e4, -1e4, -1e4, -1e4}));
}

TEST(ResuTables, OrderAndSigns) {
  const Fixture f(model::Constant{fibre_props(1.0)});
  EXPECT_TRUE(f.tables(barre(false, false, false, false), false).empty());
  const auto t = f.tables(barre(true, true, false, true), false);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].title, "DEPLA ENV 3");
  EXPECT_EQ(t[1].title, "PRESS ENV 3");
  EXPECT_EQ(t[2].title, "CONTR ENV 3 (N+ = tension)");
  // Column 2 is N, after the bar id and the end number.
  EXPECT_EQ(t[2].rows[0][2].number, -100.0);
  EXPECT_EQ(f.tables(barre(false, true, false, false), true)[0].rows[0][2].number, 100.0);
  // A zero N prints +0.0 under compression-positive printing.
  EXPECT_FALSE(std::signbit(f.tables(barre(false, true, false, false), true)[0].rows[1][2].number));
  // DEPLA reads 6p + k, 0.0 beyond the vector's end.
  EXPECT_EQ(row_values(t[0], 1), (std::vector<double>{1, 2, 7, 8, 9, 10, 11, 0}));
}

TEST(ResuTables, MissingNodesAndRecords) {
  const Fixture f(model::Constant{fibre_props(1.0)});
  const std::vector<std::int64_t> selected{2, 3, 4};
  // Calls the builder directly with unfiltered ids, so it must skip the unknown bar 4 by itself.
  const auto t = build_node_dof_table("DEPLA X", f.components, selected, f.bars, f.model, f.nodes, f.state.u_full);
  ASSERT_EQ(t.rows.size(), 3u);  // bar 2: its origin only; bar 3: both ends; bar 4 unknown
  EXPECT_EQ(row_values(t, 0)[1], 2.0);
  ResuItem all = barre(false, true, true, false);
  all.selection = ResuSelection::all();
  const auto forces = f.tables(all, false);
  // Bars 1 and 2 give two ends each. The missing end node of bar 2 does not matter here, since
  // force rows need only the bar's record.
  EXPECT_EQ(forces[0].rows.size(), 4u);  // bar 3 has no force record
  EXPECT_EQ(forces[1].rows.size(), 4u);
}

TEST(ResuTables, EnvelopeSourceNote) {
  const Fixture f(model::Constant{fibre_props(1.0)});
  // The requested keywords share one NOTE, joined by slashes, instead of one NOTE each.
  const auto two = f.tables(barre(true, false, false, true), false, true);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].title, "BARRE ENV 3");
  EXPECT_EQ(two[0].rows[0][0].text,
            "DEPLA/PRESS not produced for an ENV source (envelopes carry per-bar EFFORT min/max only)");
  // With all four requested the prefix is 24 characters long and names PRESS last, unlike the
  // table order, where PRESS comes before CONTR.
  EXPECT_EQ(f.tables(barre(true, true, true, true), false, true)[0].rows[0][0].text.substr(0, 24),
            "DEPLA/CONTR/CONTRG/PRESS");
}

}  // namespace
}  // namespace ksn::output
