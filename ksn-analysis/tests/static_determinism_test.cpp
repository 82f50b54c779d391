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

TEST(StaticDeterminism, OneThreadAndManyThreadsAgreeBitForBit) {
  // Enough bars for the element loop to split, and eight cases for the case loops.
  const model::Model m = grid_frame(6, 5, 4);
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
    }
  }
}

}  // namespace
}  // namespace ksn::analysis
