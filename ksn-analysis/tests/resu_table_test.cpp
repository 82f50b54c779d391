// Presentation tables: cell alignment, DEPLA / PRESS / CONTR tables of a hand-filled results
// record, LISTER selections and the refusal texts.
#include "ksn/analysis/resu_table.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ksn/analysis/report_text.hpp"

namespace ksn::analysis {
namespace {

BarForces bar_record(std::int64_t id, std::array<double, 6> origin,
                     std::array<double, 6> extremity) {
  BarForces bf;
  bf.bar = id;
  bf.length = 1.0;
  for (std::size_t k = 0; k < 6; ++k) {
    bf.f_local[k] = origin[k];
    bf.f_local[6 + k] = extremity[k];
  }
  return bf;
}

std::vector<double> concat(std::initializer_list<std::array<double, 6>> per_node) {
  std::vector<double> out;
  for (const auto& six : per_node) out.insert(out.end(), six.begin(), six.end());
  return out;
}

// Nodes created in the order 3, 1, 2; bars stored in the order 7, -3, 5 in state 0 and only
// bar 7 in state 1.
Results fixture() {
  const std::vector<model::Node> nodes{
      {3, {0.0, 0.0, 0.0}}, {1, {1.0, 0.0, 0.0}}, {2, {2.0, 0.0, 0.0}}};
  CaseResults c0;
  c0.case_id = 11;
  c0.u_full = concat({{0.001234, 0.0, -1e-9, 1e20, -0.0, 2.5e-6},
                      {1.5, -3.0, 0.1234567, 0.0, 0.0, 0.0},
                      {-1.25, 0.9999996, 0.0, 0.0, 0.0, 100.0}});
  c0.reactions = concat({{0, 0, 0, 0, 0, 0}, {10.0, -20.5, 0, 0, 0, 3.25}, {0, 0, 7.0, 0, 0, 0}});
  c0.bar_forces = {bar_record(7, {10, 2, 0, 0, 0, -5}, {-10, -2, 0, 0.75, 0, 1.5}),
                   bar_record(-3, {-4.5, 0, 1, 0.25, -2, 0}, {4.5, 0, -1, -0.25, 3, 0}),
                   bar_record(5, {1e-7, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 12345678.5})};
  CaseResults c1;
  c1.case_id = 12;
  c1.u_full = concat({{2.0, 0, 0, 0, 0, 0}, {0.5, 0, 0, 0, 0, 0}, {-0.5, 0, 0, 0, 0, 0}});
  c1.reactions = concat({{0, 0, -8.0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0}});
  c1.bar_forces = {bar_record(7, {1, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0})};
  return Results({c0, c1}, nodes);
}

std::string rendered(const std::expected<ResuTable, ResuSelectorError>& t) {
  if (!t) return "error: " + t.error().message();
  return t->render();
}

std::vector<std::string> labels(const ResuTable& t) {
  std::vector<std::string> out;
  for (const ResuRow& row : t.rows) out.push_back(row.entity);
  return out;
}

TEST(PadToWidth, RightAlignsByUtf8BytesAndNeverCuts) {
  const struct {
    std::string text;
    std::size_t width;
    std::string expected;
  } cases[] = {
      {"dx", 16, "              dx"},
      {"entity", 12, "      entity"},
      {"node 1234567", 12, " node 1234567"},
      {"bar 12345678901", 12, " bar 12345678901"},
      {"\xCE\xB1", 12, "          \xCE\xB1"},  // one Greek letter, two bytes
      {"", 0, " "},
      {"", 3, "   "},
  };
  for (const auto& c : cases) EXPECT_EQ(pad_to_width(c.text, c.width), c.expected) << c.text;
}

TEST(ResuTables, DeplaListsNodesByAscendingIdWithReportNumbers) {
  const Results r = fixture();
  EXPECT_EQ(
      rendered(resu_depla(r, 0)),
      // The 23-byte text of 1e20 widens its column to 24 bytes, header and rows alike.
      "# RESU DEPLA (case 0)\n"
      "      entity              dx              dy              dz                      rx              ry              rz\n"
      "      node 1             1.5            -3.0        0.123457                     0.0             0.0             0.0\n"
      "      node 2           -1.25             1.0             0.0                     0.0             0.0           100.0\n"
      "      node 3        0.001234             0.0            -0.0 100000000000000000000.0             0.0        0.000003\n");
  const auto second = resu_depla(r, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->keyword, ResuFamily::Depla);
  EXPECT_EQ(second->case_index, 1u);
  EXPECT_EQ(second->rows.front(), (ResuRow{"node 1", {0.5, 0, 0, 0, 0, 0}}));
}

TEST(ResuTables, PressHasARowForEveryNodeOfTheChosenCase) {
  EXPECT_EQ(
      rendered(resu_press(fixture(), 1)),
      "# RESU PRESS (case 1)\n"
      "      entity              dx              dy              dz              rx              ry              rz\n"
      "      node 1             1.0             2.0             3.0             4.0             5.0             6.0\n"
      "      node 2             0.0             0.0             0.0             0.0             0.0             0.0\n"
      "      node 3             0.0             0.0            -8.0             0.0             0.0             0.0\n");
}

TEST(ResuTables, ContrNegatesOriginEndForcesAndKeepsExtremityForces) {
  const Results r = fixture();
  EXPECT_EQ(
      rendered(resu_contr(r, 0, BarEnd::Origin)),
      "# RESU CONTR (case 0)\n"
      "      entity               N              Ty              Tz              Mx              My              Mz\n"
      "      bar -3             4.5             0.0            -1.0           -0.25             2.0             0.0\n"
      "       bar 5            -0.0             0.0             0.0             0.0             0.0             0.0\n"
      "       bar 7           -10.0            -2.0             0.0             0.0             0.0             5.0\n");
  EXPECT_EQ(
      rendered(resu_contr(r, 0, BarEnd::Extremity)),
      "# RESU CONTR (case 0)\n"
      "      entity               N              Ty              Tz              Mx              My              Mz\n"
      "      bar -3             4.5             0.0            -1.0           -0.25             3.0             0.0\n"
      "       bar 5             0.0             0.0             0.0             0.0             0.0      12345678.5\n"
      "       bar 7           -10.0            -2.0             0.0            0.75             0.0             1.5\n");
}

TEST(ResuTables, ContrReadsTheFirstRecordOfARepeatedBarId) {
  CaseResults c;
  c.bar_forces = {bar_record(4, {1, 0, 0, 0, 0, 0}, {}), bar_record(4, {2, 0, 0, 0, 0, 0}, {})};
  const Results r({c}, {});
  const auto t = resu_contr(r, 0, BarEnd::Origin);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->rows,
            (std::vector<ResuRow>{{"bar 4", {-1, 0, 0, 0, 0, 0}}, {"bar 4", {-1, 0, 0, 0, 0, 0}}}));
}

TEST(ResuTables, RenderKeepsStoredOrderAndServesTablesWithoutColumns) {
  const ResuTable fibres{.columns = {},
                         .rows = {{"bar 12345678", {}}, {"bar 2", {}}},
                         .case_index = 3,
                         .keyword = ResuFamily::Contrg};
  // A 12-byte label widens the label column to 13 bytes.
  EXPECT_EQ(fibres.render(), "# RESU CONTRG (case 3)\n       entity\n bar 12345678\n        bar 2\n");
}

TEST(ListerTables, SelectSortAndDropRepeatedIds) {
  const Results r = fixture();
  const std::vector<std::int64_t> nodes{2, 3, 2};
  const auto press = lister_nodes(r, 0, ResuFamily::Press, nodes);
  ASSERT_TRUE(press);
  EXPECT_EQ(press->keyword, ResuFamily::Press);
  EXPECT_EQ(press->rows, (std::vector<ResuRow>{{"node 2", {0, 0, 7.0, 0, 0, 0}},
                                               {"node 3", {0, 0, 0, 0, 0, 0}}}));
  const auto depla = lister_nodes(r, 0, ResuFamily::Depla, nodes);
  ASSERT_TRUE(depla);
  EXPECT_EQ(depla->rows.front(), (ResuRow{"node 2", {-1.25, 0.9999996, 0, 0, 0, 100.0}}));

  const std::vector<std::int64_t> bars{7, -3, 7};
  const auto contr = lister_bars(r, 0, ResuFamily::Contr, BarEnd::Extremity, bars);
  ASSERT_TRUE(contr);
  EXPECT_EQ(contr->keyword, ResuFamily::Contr);
  EXPECT_EQ(labels(*contr), (std::vector<std::string>{"bar -3", "bar 7"}));
  EXPECT_EQ(contr->rows.back().values, (std::vector<double>{-10, -2, 0, 0.75, 0, 1.5}));

  EXPECT_EQ(
      rendered(lister_bars(r, 0, ResuFamily::Contr, BarEnd::Origin, {})),
      "# RESU CONTR (case 0)\n"
      "      entity               N              Ty              Tz              Mx              My              Mz\n");
  const auto no_nodes = lister_nodes(r, 1, ResuFamily::Depla, {});
  ASSERT_TRUE(no_nodes);
  EXPECT_TRUE(no_nodes->rows.empty());
}

TEST(ResuRefusals, NameTheFirstFaultInCheckingOrder) {
  const Results r = fixture();
  using Ids = std::vector<std::int64_t>;
  const auto depla = ResuFamily::Depla;
  const auto contr = ResuFamily::Contr;
  const struct {
    const char* what;
    std::function<std::expected<ResuTable, ResuSelectorError>()> call;
    std::string message;
  } cases[] = {
      {"depla past the end", [&] { return resu_depla(r, 2); },
       "RESU: load case 2 out of range (have 2 case(s))"},
      {"press past the end", [&] { return resu_press(r, 7); },
       "RESU: load case 7 out of range (have 2 case(s))"},
      {"contr past the end", [&] { return resu_contr(r, 2, BarEnd::Origin); },
       "RESU: load case 2 out of range (have 2 case(s))"},
      {"case before ids", [&] { return lister_nodes(r, 2, depla, Ids{99}); },
       "RESU: load case 2 out of range (have 2 case(s))"},
      {"case before family", [&] { return lister_bars(r, 2, depla, BarEnd::Origin, Ids{99}); },
       "RESU: load case 2 out of range (have 2 case(s))"},
      {"unknown node",
       [&] {
         return lister_nodes(r, 0, depla, Ids{2, 99});
       },
       "RESU: unknown node 99"},
      {"first unknown node",
       [&] {
         return lister_nodes(r, 0, ResuFamily::Press, Ids{99, -8});
       },
       "RESU: unknown node 99"},
      {"bar family for nodes", [&] { return lister_nodes(r, 0, ResuFamily::Contrg, Ids{99}); },
       "RESU: unknown component/DOF selector 'CONTRG is a bar family — use lister_bars'"},
      {"contr for nodes", [&] { return lister_nodes(r, 0, contr, Ids{1}); },
       "RESU: unknown component/DOF selector 'CONTR is a bar family — use lister_bars'"},
      {"node family for bars", [&] { return lister_bars(r, 0, depla, BarEnd::Origin, Ids{99}); },
       "RESU: unknown component/DOF selector 'DEPLA is not a per-bar end-force family — use "
       "lister_nodes / resu_contrg'"},
      {"press for bars",
       [&] { return lister_bars(r, 0, ResuFamily::Press, BarEnd::Origin, Ids{7}); },
       "RESU: unknown component/DOF selector 'PRESS is not a per-bar end-force family — use "
       "lister_nodes / resu_contrg'"},
      {"contrg for bars",
       [&] { return lister_bars(r, 0, ResuFamily::Contrg, BarEnd::Origin, Ids{7}); },
       "RESU: unknown component/DOF selector 'CONTRG is not a per-bar end-force family — use "
       "lister_nodes / resu_contrg'"},
      {"unknown bar",
       [&] {
         return lister_bars(r, 0, contr, BarEnd::Origin, Ids{7, 9, 8});
       },
       "RESU: unknown bar 9"},
      {"bar absent from this case",
       [&] {
         return lister_bars(r, 1, contr, BarEnd::Origin, Ids{7, 5});
       },
       "RESU: unknown bar 5"},
  };
  for (const auto& c : cases) {
    const auto t = c.call();
    ASSERT_FALSE(t) << c.what;
    EXPECT_EQ(t.error().message(), c.message) << c.what;
  }
}

}  // namespace
}  // namespace ksn::analysis
