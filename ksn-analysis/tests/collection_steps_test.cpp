// The shared collection steps: first non-finite value across two lists, differences over a
// range, node ids.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "ksn/analysis/collection_steps.hpp"

namespace ksn::analysis {
namespace {

// Pins the shared collection steps on small literal lists: the search for a non-finite value
// numbers its hits as if the two lists were joined, and the difference and id helpers are compared
// with exact expected vectors.
TEST(CollectionSteps, FirstNonFiniteLooksAtTheFirstListThenTheSecond) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> clean{1.0, -2.0, std::numeric_limits<double>::max()};
  const std::vector<double> dirty{0.0, -inf, nan};
  EXPECT_FALSE(first_non_finite(clean, clean).has_value());
  EXPECT_FALSE(first_non_finite({}, {}).has_value());
  const auto in_second = first_non_finite(clean, dirty);
  ASSERT_TRUE(in_second.has_value());
  // The index runs on through the second list: three finite entries come first, so -inf at
  // position 1 of `dirty` is reported as 3 + 1 = 4.
  EXPECT_EQ(in_second->index, 4u);
  EXPECT_EQ(in_second->value, -inf);
  const auto in_first = first_non_finite(dirty, clean);
  ASSERT_TRUE(in_first.has_value());
  EXPECT_EQ(in_first->index, 1u);
}

TEST(CollectionSteps, DifferencesAndIds) {
  const std::vector<double> a{5.0, 7.0, 9.0};
  const std::vector<double> b{1.0, 2.0, 3.0};
  // The range is half-open: positions 1 and 2 give 7 - 2 = 5 and 9 - 3 = 6.
  EXPECT_EQ(elementwise_difference(1, 3, a, b), (std::vector<double>{5.0, 6.0}));
  EXPECT_TRUE(elementwise_difference(2, 2, a, b).empty());
  EXPECT_THROW(elementwise_difference(0, 4, a, b), std::logic_error);
  model::Model m;
  m.nodes = {{7, {}}, {3, {}}};
  // Ids keep the stored order, unsorted.
  EXPECT_EQ(model_node_ids(m), (std::vector<model::Id>{7, 3}));
}

}  // namespace
}  // namespace ksn::analysis
