// A static solve gives the same bits whatever the number of worker threads.
#include <gtest/gtest.h>

#include <cstring>

#include "frame_fixture.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

template <class C>
bool same_bits(const C& a, const C& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(a[0]) * a.size()) == 0;
}

/// The grid frame with the bars whose records recovery builds apart: hinged beams, a beam on
/// a bed, a column with an end offset, and a case of point loads on them.
model::Model grid_with_special_bars() {
  model::Model m = grid_frame(2, 2, 2);
  for (model::Bar& b : m.bars) {
    if (b.id % 5 == 2) b.releases.rz_ex = true;
    if (b.id % 7 == 3) b.soil = model::SoilProps{0.0, 2e6, 3e6, 0.0};
    if (b.id == 1) b.ecc_or = model::Vec3{0.1, 0.0, 0.2};
  }
  std::vector<model::Load> points;
  for (const model::Bar& b : m.bars) {
    if (b.id % 5 == 2 || b.id % 7 == 3) {
      points.push_back(model::BarConcentrated{model::LoadFrame::Global, b.id, 0.4, 0.0, 1e3, -2e4});
    }
  }
  add_case(m, 9, std::move(points));
  return m;
}

class StaticDeterminism : public ::testing::TestWithParam<model::Model (*)()> {};

TEST_P(StaticDeterminism, OneThreadAndManyThreadsAgreeBitForBit) {
  // One thread recovers the cases in sweeps of the elements of up to eight cases each (nine
  // cases take two), eight threads one case each.
  const model::Model m = GetParam()();
  const auto one = pool::with_threads(1, [&] { return solve_static(m); });
  const auto many = pool::with_threads(8, [&] { return solve_static(m); });
  ASSERT_TRUE(one.has_value()) << one.error().message();
  ASSERT_TRUE(many.has_value()) << many.error().message();
  ASSERT_EQ(one->cases.size(), m.load_cases.size());
  ASSERT_EQ(many->cases.size(), one->cases.size());
  for (std::size_t c = 0; c < one->cases.size(); ++c) {
    SCOPED_TRACE(c);
    const CaseResults& a = one->cases[c];
    const CaseResults& b = many->cases[c];
    EXPECT_EQ(a.case_id, b.case_id);
    EXPECT_TRUE(same_bits(a.u_full, b.u_full));
    EXPECT_TRUE(same_bits(a.reactions, b.reactions));
    ASSERT_EQ(a.bar_forces.size(), m.bars.size());
    ASSERT_EQ(b.bar_forces.size(), a.bar_forces.size());
    for (std::size_t k = 0; k < a.bar_forces.size(); ++k) {
      ASSERT_EQ(a.bar_forces[k].bar, m.bars[k].id);
      ASSERT_TRUE(same_bits(a.bar_forces[k].f_local, b.bar_forces[k].f_local)) << "bar " << k;
      ASSERT_TRUE(same_bits(a.bar_forces[k].d_local, b.bar_forces[k].d_local)) << "bar " << k;
      ASSERT_TRUE(same_bits(a.bar_forces[k].span_load, b.bar_forces[k].span_load)) << "bar " << k;
      ASSERT_EQ(a.bar_forces[k].span_terms.size(), b.bar_forces[k].span_terms.size()) << "bar " << k;
      for (std::size_t t = 0; t < a.bar_forces[k].span_terms.size(); ++t) {
        ASSERT_TRUE(same_bits(a.bar_forces[k].span_terms[t].c, b.bar_forces[k].span_terms[t].c)) << "bar " << k;
      }
    }
  }
}

// Enough bars for the element loop to split, and eight or nine cases for the case loops.
INSTANTIATE_TEST_SUITE_P(Frames, StaticDeterminism,
                         ::testing::Values(+[] { return grid_frame(6, 5, 4); }, &grid_with_special_bars));

}  // namespace
}  // namespace ksn::analysis
