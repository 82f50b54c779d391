// Rebar rows, mirror images and layout properties.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ksn/rc/layout.hpp"

namespace {

using namespace ksn::rc;

// Builds bar lists row by row, mirrors them about an axis and sums them up. Rows and mirror images
// are appended behind the bars already present, so earlier indices stay valid, while the
// properties come back as a value or as an error about a bad bar.
TEST(RebarLayout, Rows) {
  std::vector<RcRebar> l;
  // A single bar has no spacing and goes to the middle of the range, here y = 0.
  append_rebar_row(l, 1, -0.2, 0.2, -0.25, 1e-4, 5e8);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], (RcRebar{0.0, -0.25, 1e-4, 5e8}));
  append_rebar_row(l, 3, -0.2, 0.2, 0.1, 2e-4, 4e8);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[1].y, -0.2);
  EXPECT_EQ(l[2].y, 0.0);
  EXPECT_NEAR(l[3].y, 0.2, 1e-17);
  append_rebar_row(l, 0, 0, 1, 0, 1, 1);
  EXPECT_EQ(l.size(), 4u);
  // A count that cannot be allocated must throw and leave the four existing bars untouched.
  EXPECT_THROW(append_rebar_row(l, std::size_t{1} << 63, 0, 1, 0, 1, 1), std::bad_alloc);
  EXPECT_EQ(l.size(), 4u);
}

TEST(RebarLayout, MirrorAppendsCopiesInOrder) {
  std::vector<RcRebar> l{{0.1, 0.2, 1, 2}, {-0.3, 0.0, 3, 4}};
  mirror_rebars(l, true);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[2], (RcRebar{0.1, -0.2, 1, 2}));
  // A bar on the mirror axis is copied too, not skipped. Its z becomes -0.0, which compares equal
  // to 0.0, so only signbit shows the negation.
  EXPECT_EQ(l[3].z, 0.0);
  EXPECT_TRUE(std::signbit(l[3].z));
  // With false the sign of y flips instead, and the earlier copies are mirrored as well: four bars
  // become eight.
  mirror_rebars(l, false);
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[4], (RcRebar{-0.1, 0.2, 1, 2}));
  std::vector<RcRebar> empty;
  mirror_rebars(empty, true);
  EXPECT_TRUE(empty.empty());
}

TEST(RebarLayout, Properties) {
  const LayoutProperties p = *rebar_layout_properties({{0, 1, 1, 5e8}, {4, 1, 3, 5e8}});
  EXPECT_EQ(p.total_area, 4.0);
  // The centroid is weighted by area: (0 * 1 + 4 * 3) / 4 = 3.
  EXPECT_EQ(p.centroid_y, 3.0);
  EXPECT_EQ(p.centroid_z, 1.0);
  EXPECT_EQ(p.bar_count, 2u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(rebar_layout_properties({}).error().message(), "rebar layout has no bars");
  EXPECT_EQ(rebar_layout_properties({{0, 0, 1, 1}, {0, 0, 0, 1}}).error().message(), "rebar 1 has non-positive area");
  // Both bars are faulty; the first one's NaN is reported, with the field named.
  EXPECT_EQ(rebar_layout_properties({{0, nan, 1, 1}, {0, 0, 0, 1}}).error().message(),
            "non-finite rebar input: rebar.z");
  EXPECT_EQ(rebar_layout_properties({{0, 0, 1, nan}}).error().message(), "non-finite rebar input: rebar.fyk");
  EXPECT_EQ(rebar_layout_properties({{0, 0, 1, 0}}).error().message(), "rebar 0 has non-positive fyk");
}

}  // namespace
