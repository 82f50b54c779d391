// Study-section rows: order across declarations and cases, abscissae, and the forces and
// displacements of each row read at its abscissa.
#include "ksn/analysis/study_sections.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ksn::analysis {
namespace {

// Runs evaluate_study_sections on two load cases of made-up bar forces and checks the rows against
// a hand-written table. The helper gives the twelve end forces of a bar twelve different values,
// and likewise its displacements, so a row read from the wrong component or end shows up. Expected
// values come from the same bar's forces_at and local_disp_at, and a few are checked again against
// the raw end arrays.
BarForces bar(std::int64_t id, double length, double scale) {
  BarForces b;
  b.bar = id;
  b.length = length;
  b.eiz = 2.0e6;
  b.eiy = 1.0e6;
  for (std::size_t k = 0; k < 12; ++k) {
    b.f_local[k] = scale * (1.0 + k);
    b.d_local[k] = scale * 1e-3 * (12.0 - k);
  }
  b.f_local[0] = -4.0 * scale;  // origin in tension
  b.span_load[4] = scale;       // linear transverse load
  return b;
}

model::StudySpec spec(std::int64_t bar_id, model::SectionAbscissa a, const char* name) {
  return model::StudySpec{bar_id, std::move(a), std::string(name)};
}

TEST(StudySections, RowsFollowDeclarationsAndAbscissaeForEveryCase) {
  std::vector<CaseResults> cases(2);
  for (std::size_t c = 0; c < 2; ++c) {
    cases[c].bar_forces = {bar(10, 4.0, 1.0 + c), bar(20, 2.0, -1.0 - c)};
  }
  // Bar 99 is in no case, so its declaration gives no row and no error. Bar 20 is declared twice
  // and keeps both sets of rows. The abscissae of A are given as 1, 0, 0.25 and must come back
  // ascending.
  const std::vector<model::StudySpec> specs{
      spec(20, {model::SectionAbscissa::rel{{1.0, 0.0, 0.25}}}, "A"),
      spec(99, {model::SectionAbscissa::rel{{0.5}}}, "missing"),
      spec(10, {model::SectionAbscissa::abs{{1.0}}}, "B"),
      spec(20, {model::SectionAbscissa::rel{{0.25}}}, "C"),
  };
  const auto rows = evaluate_study_sections(cases, specs);
  ASSERT_EQ(rows.size(), 2u);
  struct Want {
    const char* name;
    std::int64_t bar;
    std::size_t pos;
    double xi;
    double s_abs;
  };
  const std::vector<Want> want{{"A", 20, 1, 0.0, 0.0},
                               {"A", 20, 1, 0.25, 0.5},
                               {"A", 20, 1, 1.0, 2.0},
                               {"B", 10, 0, 0.25, 1.0},
                               {"C", 20, 1, 0.25, 0.5}};
  for (std::size_t c = 0; c < 2; ++c) {
    ASSERT_EQ(rows[c].size(), want.size()) << "case " << c;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const StudySection& r = rows[c][i];
      const BarForces& b = cases[c].bar_forces[want[i].pos];
      EXPECT_EQ(r.name, std::optional<std::string>(want[i].name));
      EXPECT_EQ(r.bar_id, want[i].bar);
      // Exact comparison holds because 1.0 / 4.0 = 0.25 and 0.25 * 2.0 = 0.5 have exact binary
      // values.
      EXPECT_EQ(r.xi, want[i].xi);
      EXPECT_EQ(r.s_abs, want[i].s_abs);
      EXPECT_EQ(r.forces, b.forces_at(want[i].xi));
      EXPECT_EQ(r.disp_local, b.local_disp_at(want[i].xi));
    }
    // At the origin the negated origin end forces (tension positive), at the extremity the
    // extremity end forces.
    const BarForces& b20 = cases[c].bar_forces[1];
    EXPECT_DOUBLE_EQ(rows[c][0].forces[0], -b20.f_local[0]);
    EXPECT_DOUBLE_EQ(rows[c][0].forces[5], -b20.f_local[5]);
    EXPECT_DOUBLE_EQ(rows[c][2].forces[1], b20.f_local[7]);
    EXPECT_DOUBLE_EQ(rows[c][0].disp_local[1], b20.d_local[1]);
    EXPECT_DOUBLE_EQ(rows[c][2].disp_local[2], b20.d_local[8]);
  }
}

TEST(StudySections, NoCasesGiveNoLists) {
  // One declaration is present, so the empty result comes from the missing cases: the outer list
  // has one entry per case.
  const std::vector<model::StudySpec> specs{spec(1, {model::SectionAbscissa::divisions{4}}, "x")};
  EXPECT_TRUE(evaluate_study_sections({}, specs).empty());
}

}  // namespace
}  // namespace ksn::analysis
