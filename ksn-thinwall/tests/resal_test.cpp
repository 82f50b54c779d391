// The Resal correction of the web shear.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ksn/thinwall/resal.hpp"

namespace {

using namespace ksn::thinwall;

TEST(Resal, FlangeShareAndFactor) {
  const std::vector<ResalFlange> one{{0.01, 0.1, 2e8}};
  auto r = resal_correction(100, one);
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR(r->delta_v, 2e5, 1e-9);
  EXPECT_NEAR(r->v_web, -199900, 1e-9);
  ASSERT_TRUE(r->factor.has_value());
  EXPECT_NEAR(*r->factor, 2000, 1e-9);
  auto zero = resal_correction(-0.0, {});
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(zero->delta_v, 0.0);
  EXPECT_EQ(zero->v_web, 0.0);
  EXPECT_FALSE(zero->factor.has_value());
  const std::vector<ResalFlange> compressed{{0.01, 0.1, -2e8}};
  EXPECT_NEAR(resal_correction(0, compressed)->delta_v, -2e5, 1e-9);
}

TEST(Resal, FirstNonFiniteInputNamed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<ResalFlange> bad_sigma{{0.01, 0.1, nan}};
  EXPECT_EQ(resal_correction(1, bad_sigma).error().message(), "non-finite Resal quantity: flange sigma");
  EXPECT_EQ(resal_correction(inf, bad_sigma).error().message(), "non-finite Resal quantity: v_applied");
  const std::vector<ResalFlange> bad_area{{nan, nan, 1}};
  EXPECT_EQ(resal_correction(1, bad_area).error().message(), "non-finite Resal quantity: flange area");
  const std::vector<ResalFlange> bad_slope{{1, inf, 1}};
  EXPECT_EQ(resal_correction(1, bad_slope).error().message(), "non-finite Resal quantity: flange tan_alpha");
  const std::vector<ResalFlange> huge{{1e200, 1, 1e200}};
  EXPECT_EQ(resal_correction(1, huge).error().message(), "non-finite Resal quantity: delta_v");
}

}  // namespace
