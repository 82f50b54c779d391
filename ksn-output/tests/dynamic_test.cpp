// Dynamic RESU tables from hand-built modal, spectral, history and buckling results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ksn/output/dynamic.hpp"

namespace ksn::output {
namespace {

// Feeds hand-built results to dynamic_result_tables and compares the tables by cell or as rendered
// text, with no solver involved. The with_ helpers fill a DynamicResults that only points at the
// caller's results, so those must outlive it; the tests keep them as named locals. Each test then
// lists its items in one request and relies on the tables coming back in item order.
ResuItem item(ResuItem::Kind kind, ResuSelection sel) {
  ResuItem it;
  it.kind = kind;
  it.selection = std::move(sel);
  return it;
}

analysis::ModalResult five_modes() {
  analysis::ModalResult r;
  for (int k = 1; k <= 5; ++k) {
    analysis::ModalMode m;
    m.frequency = k;
    m.period = 1.0 / k;
    // The expected tables print only the first three ratios. The 9s fill the remaining entries so
    // that a column reading the wrong index would stand out.
    m.mass_ratio = {0.1 * k, 0.01 * k, 0.001 * k, 9, 9, 9};
    r.modes.push_back(m);
  }
  return r;
}

DynamicResults with_modal(const analysis::ModalResult& modal) {
  DynamicResults r;
  r.modal = &modal;
  return r;
}

DynamicResults with_buckling(const std::vector<double>& factors) {
  DynamicResults r;
  r.buckling_factors = &factors;
  return r;
}

/// Three modes with base shears 10, 20, 30 (combined 40), and their displacements.
analysis::ResponseSpectrumResult three_mode_response() {
  analysis::ResponseSpectrumResult r;
  // The combined shear is deliberately different from the plain sum of the modes, 10 + 20 + 30 =
  // 60, so a table that added the modes up could not pass for one that prints this field.
  r.base_shear = 40.0;
  r.modal_base_shears = {10.0, 20.0, 30.0};
  r.displacements = {0.0, 1e-3, 0.0};
  r.modal_displacements = {{0.0, 1e-3, 0.0}, {0.0, 2e-4, 0.0}, {0.0, 1e-5, 0.0}};
  return r;
}

DynamicResults with_spectral_history(const analysis::ResponseSpectrumResult& spectral,
                                     const analysis::TimeHistoryResult& history) {
  DynamicResults r;
  r.spectral = &spectral;
  r.history = &history;
  return r;
}

std::vector<double> first_column(const OutputTable& t) {
  std::vector<double> v;
  // Reads the first cell unchecked, so a row without cells must not be passed in.
  for (const auto& r : t.rows) v.push_back(r[0].number);
  return v;
}

TEST(DynamicTables, ModesInSelectionOrder) {
  const auto modal = five_modes();
  // The Noeud item gives no dynamic table, which is why three items lead to two tables.
  const ResuRequest req{ResuSourceKind::Comb, 99,
                        {item(ResuItem::Kind::Noeud, ResuSelection::all()),
                         item(ResuItem::Kind::Mode, ResuSelection::all()),
                         item(ResuItem::Kind::Mode, ResuSelection::of_ids({3, 0, 6, 1}))}};
  const auto tables = dynamic_result_tables(req, with_modal(modal));
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(first_column(tables[0]), (std::vector<double>{1, 2, 3, 4, 5}));
  // Modes are numbered from 1 to 5 here, so 0 and 6 drop out and the remaining 3 and 1 keep the
  // order of the request.
  EXPECT_EQ(first_column(tables[1]), (std::vector<double>{3, 1}));
  EXPECT_EQ(render_table({tables[1].title, tables[1].columns, {tables[1].rows[0]}}),
            "MODE\n"
            "  MODE        FREQ      PERIOD      MRAT_X      MRAT_Y      MRAT_Z\n"
            "     3    3.0000e0   3.3333e-1   3.0000e-1   3.0000e-2   3.0000e-3\n");
  // The source names no dynamic result: any other source prints the same tables.
  const ResuRequest other{ResuSourceKind::Phasage, -4, req.items};
  const auto same = dynamic_result_tables(other, with_modal(modal));
  ASSERT_EQ(same.size(), tables.size());
  for (std::size_t i = 0; i < same.size(); ++i) EXPECT_EQ(render_table(same[i]), render_table(tables[i]));
}

TEST(DynamicTables, AbsentResultsAreSkipped) {
  const std::vector<double> factors{1.5, 4.0};
  const ResuRequest req{ResuSourceKind::Charg, 1,
                        {item(ResuItem::Kind::Mode, ResuSelection::all()),
                         item(ResuItem::Kind::Spectre, ResuSelection::all()),
                         item(ResuItem::Kind::Historique, ResuSelection::all()),
                         item(ResuItem::Kind::Flambement, ResuSelection::all())}};
  // Only the buckling pointer is set, so the other three items vanish without a NOTE and four
  // items give one table.
  const auto tables = dynamic_result_tables(req, with_buckling(factors));
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(render_table(tables[0]),
            "FLAMBEMENT\n"
            "  MODE      LAMBDA\n"
            "     1    1.5000e0\n"
            "     2    4.0000e0\n");
  EXPECT_TRUE(dynamic_result_tables(req, {}).empty());
}

TEST(DynamicTables, SpectreAndHistory) {
  const analysis::ResponseSpectrumResult spectral = three_mode_response();
  analysis::TimeHistoryResult history;
  history.dt = 0.5;
  history.energy = {0.0, 1.0, 2.0};
  // The three Spectre selections cover an empty list, a reversed range and a list with ids outside
  // modes 1 to 3.
  const ResuRequest req{ResuSourceKind::Charg, 1,
                        {item(ResuItem::Kind::Spectre, ResuSelection::of_ids({})),
                         item(ResuItem::Kind::Spectre, ResuSelection::of_ranges({{3, 2}})),
                         item(ResuItem::Kind::Spectre, ResuSelection::of_ids({4, 2, 0})),
                         item(ResuItem::Kind::Historique, ResuSelection::of_ids({2, 0, 3}))}};
  const auto tables = dynamic_result_tables(req, with_spectral_history(spectral, history));
  ASSERT_EQ(tables.size(), 4u);
  EXPECT_EQ(render_table(tables[0]),
            "SPECTRE\n"
            "  MODE       VBASE\n"
            "   ALL    4.0000e1\n");
  // Range {3, 2} gives modes 2 and 3 in ascending order, then the ALL row: three rows, the first
  // with shear 20.
  EXPECT_EQ(tables[1].rows.size(), 3u);
  EXPECT_EQ(tables[1].rows[0][1].number, 20.0);
  EXPECT_EQ(render_table(tables[2]),
            "SPECTRE\n"
            "  MODE       VBASE\n"
            "     2    2.0000e1\n"
            "   ALL    4.0000e1\n");
  // Steps count from 0, unlike modes, and time is step times dt: step 2 gives 2 * 0.5 = 1.0. Step
  // 3 lies past the three energies and is dropped.
  EXPECT_EQ(render_table(tables[3]),
            "HISTORIQUE\n"
            "  STEP        TIME      ENERGY\n"
            "     2    1.0000e0    2.0000e0\n"
            "     0    0.0000e0    0.0000e0\n");
}

}  // namespace
}  // namespace ksn::output
