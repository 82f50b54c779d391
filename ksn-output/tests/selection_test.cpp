// Source labels and selection sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ksn/output/request.hpp"

namespace ksn::output {
namespace {

using Ids = std::vector<std::int64_t>;

// The expected lists pin the order as well as the content. A selection of everything repeats the
// known ids as they stand, duplicates included. An id list keeps the order asked for and drops
// unknown ids and repeats. Ranges accept reversed ends and run upward: {5, 3} gives 3, 4, 5, then
// {1, 4} adds just 1 and 2. The ranges up to 2^62 rule out a count through every integer.
TEST(Selection, Resolution) {
  const Ids one_to_three{1, 2, 3};
  const Ids one_to_six{1, 2, 3, 4, 5, 6};
  struct Case {
    ResuSelection sel;
    Ids known;
    Ids expected;
  };
  const Case cases[] = {
      {ResuSelection::all(), {3, 1, 2}, {3, 1, 2}},
      {ResuSelection::all(), {4, 4}, {4, 4}},
      {ResuSelection::of_ids({2, 9, 2, 1}), one_to_three, {2, 1}},
      {ResuSelection::of_ids({}), one_to_three, {}},
      {ResuSelection::of_ids({7, 8}), one_to_three, {}},
      {ResuSelection::of_ranges({{5, 3}, {1, 4}}), one_to_six, {3, 4, 5, 1, 2}},
      {ResuSelection::of_ranges({{-3, -3}}), {-3}, {-3}},
      {ResuSelection::of_ranges({{10, 20}}), one_to_six, {}},
      {ResuSelection::of_ranges({{0, std::int64_t{1} << 62}}), {7, -1, (std::int64_t{1} << 62), 3}, {3, 7, std::int64_t{1} << 62}},
      {ResuSelection::of_ranges({{INT64_MIN, INT64_MAX}}), {INT64_MAX, 0, INT64_MIN}, {INT64_MIN, 0, INT64_MAX}},
  };
  for (const Case& c : cases) EXPECT_EQ(build_selection_set(c.sel, c.known), c.expected);
}

// A label is the upper-case kind, one space and the signed number, with zero and negatives printed
// unchanged.
TEST(Selection, Labels) {
  EXPECT_EQ(resu_source_label(ResuSourceKind::Phasage, 12), "PHASAGE 12");
  EXPECT_EQ(resu_source_label(ResuSourceKind::Surch, 0), "SURCH 0");
  EXPECT_EQ(resu_source_label(ResuSourceKind::Charg, -2), "CHARG -2");
  EXPECT_EQ(resu_source_label(ResuSourceKind::Env, 3), "ENV 3");
}

}  // namespace
}  // namespace ksn::output
