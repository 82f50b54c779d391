// Local frame of a bar: axes of horizontal, vertical and rolled bars, zero length.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "ksn/elements/bar_frame.hpp"

namespace ksn::elements {
namespace {

using model::Vec3;

// The tolerance is absolute and near machine precision for unit vectors. Exact equality would be
// too strict, since the cosine of the rounded pi / 2 is about 6e-17 and not zero.
void expect_vec_near(const Vec3& got, const Vec3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-15) << what;
  EXPECT_NEAR(got.y, want.y, 1e-15) << what;
  EXPECT_NEAR(got.z, want.z, 1e-15) << what;
}

TEST(BarFrame, AxesOfTypicalBars) {
  struct Case {
    const char* name;
    Vec3 p1, p2;
    double beta;
    double length;
    Vec3 y, z;
  };
  const double half_pi = std::numbers::pi / 2.0;
  // In the last case the chord (3, 0, 4) has length 5, so x = (0.6, 0, 0.8); with y = (0, 1, 0), z
  // = x cross y = (-0.8, 0, 0.6). The vertical bars have no horizontal direction of their own, and
  // the expected unrolled y is global Y for both senses. A quarter-turn roll takes y to the old z
  // and z to minus the old y.
  const Case cases[] = {
      {"along X", {0, 0, 0}, {5, 0, 0}, 0.0, 5.0, {0, 1, 0}, {0, 0, 1}},
      {"along -X", {5, 0, 0}, {0, 0, 0}, 0.0, 5.0, {0, -1, 0}, {0, 0, 1}},
      {"along Y", {1, 1, 1}, {1, 3, 1}, 0.0, 2.0, {-1, 0, 0}, {0, 0, 1}},
      {"vertical up", {0, 0, 0}, {0, 0, 3}, 0.0, 3.0, {0, 1, 0}, {-1, 0, 0}},
      {"vertical down", {0, 0, 3}, {0, 0, 0}, 0.0, 3.0, {0, 1, 0}, {1, 0, 0}},
      {"vertical rolled", {0, 0, 0}, {0, 0, 3}, half_pi, 3.0, {-1, 0, 0}, {0, -1, 0}},
      {"along X rolled", {0, 0, 0}, {2, 0, 0}, half_pi, 2.0, {0, 0, 1}, {0, -1, 0}},
      {"rising along X", {0, 0, 0}, {3, 0, 4}, 0.0, 5.0, {0, 1, 0}, {-0.8, 0, 0.6}},
  };
  for (const Case& c : cases) {
    const auto frame = BarFrame::make(c.p1, c.p2, c.beta);
    // Stops the test here on failure, because the checks below dereference the frame.
    ASSERT_TRUE(frame.has_value()) << c.name;
    EXPECT_DOUBLE_EQ(frame->length, c.length) << c.name;
    expect_vec_near(frame->y, c.y, c.name);
    expect_vec_near(frame->z, c.z, c.name);
  }
}

TEST(BarFrame, RandomBarsGiveRightHandedRotationWithZUpBeforeRoll) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coord(-10.0, 10.0);
  // The range passes pi on both sides, so rolls of either sign and of more than half a turn are
  // drawn.
  std::uniform_real_distribution<double> angle(-4.0, 4.0);
  for (int trial = 0; trial < 200; ++trial) {
    const Vec3 p1{coord(rng), coord(rng), coord(rng)};
    const Vec3 p2{coord(rng), coord(rng), coord(rng)};
    const double beta = angle(rng);
    const auto frame = BarFrame::make(p1, p2, beta);
    ASSERT_TRUE(frame.has_value());
    const Mat3 r = frame->rotation();
    // R R^T = I and det R = +1.
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) {
        double dot = 0.0;
        for (std::size_t k = 0; k < 3; ++k) dot += r(i, k) * r(j, k);
        EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-14);
      }
    }
    // Orthonormal rows also allow a reflection with determinant -1; the sign here proves the axes
    // right-handed.
    const double det = r(0, 0) * (r(1, 1) * r(2, 2) - r(1, 2) * r(2, 1)) -
                       r(0, 1) * (r(1, 0) * r(2, 2) - r(1, 2) * r(2, 0)) +
                       r(0, 2) * (r(1, 0) * r(2, 1) - r(1, 1) * r(2, 0));
    EXPECT_NEAR(det, 1.0, 1e-14);
    // x points from the origin node to the extremity node.
    EXPECT_NEAR(frame->x.x * frame->length, p2.x - p1.x, 1e-12);
    // The tolerance is looser than for unit vectors because the rounding error grows with the
    // length, which can reach 20 sqrt(3), about 34.6.
    EXPECT_NEAR(frame->x.z * frame->length, p2.z - p1.z, 1e-12);
    // Unrolled, the local z axis leans to global +Z and y stays horizontal.
    const auto unrolled = BarFrame::make(p1, p2, 0.0);
    // The z component of the unrolled z axis is the bar's horizontal extent over its length, 3 / 5
    // in the rising bar above. It would be zero for a vertical bar, which random coordinates
    // practically never give.
    EXPECT_GT(unrolled->z.z, 0.0);
    EXPECT_NEAR(unrolled->y.z, 0.0, 1e-15);
    // The roll turns y by beta towards z.
    EXPECT_NEAR(frame->y.x * unrolled->y.x + frame->y.y * unrolled->y.y +
                    frame->y.z * unrolled->y.z,
                std::cos(beta), 1e-14);
    // The cosine is the same for beta and -beta, so this sine check is what fixes the direction of
    // the roll.
    EXPECT_NEAR(frame->y.x * unrolled->z.x + frame->y.y * unrolled->z.y +
                    frame->y.z * unrolled->z.z,
                std::sin(beta), 1e-14);
  }
}

TEST(BarFrame, CoincidentNodesFailWithZeroLength) {
  const auto frame = BarFrame::make({1, 2, 3}, {1, 2, 3}, 0.0);
  ASSERT_FALSE(frame.has_value());
  EXPECT_EQ(frame.error().kind, ElementError::Kind::ZeroLength);
  EXPECT_EQ(frame.error().message(), "bar has zero length");

  // A tiny but nonzero bar must still be accepted, with its length and direction exact, so the
  // zero-length test may not use a tolerance that catches 1e-12.
  const auto short_bar = BarFrame::make({0, 0, 0}, {1e-12, 0, 0}, 0.0);
  ASSERT_TRUE(short_bar.has_value());
  EXPECT_EQ(short_bar->length, 1e-12);
  EXPECT_EQ(short_bar->x.x, 1.0);
}

}  // namespace
}  // namespace ksn::elements
