// Grid influence surface: bilinear reading on hand-made grids (inner lines, coincident columns,
// descending rows, leaning columns), the raster limits, wheel scans against the grid ordinates, and
// scans bit-identical on one thread and on the whole pool.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ksn/analysis/influence_surface.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

ScanRaster raster(std::uint64_t sx, std::uint64_t sy) { return ScanRaster::of(sx, sy).value(); }

/// The 2 x 2 grid of nodes (0, 0), (10, 0), (0, 5), (10, 5) with ordinates 1, 2, 3, 4.
InfluenceSurface square() { return InfluenceSurface{{0.0, 10.0}, {0.0, 5.0}, {1.0, 2.0, 3.0, 4.0}}; }

TEST(SurfaceOrdinate, ReadsTheGridBilinearlyAndZeroOutside) {
  struct Case {
    double x, y, expected;
  };
  const InfluenceSurface s = square();
  for (const Case& c : std::vector<Case>{{5.0, 2.5, 2.5},
                                         {0.0, 0.0, 1.0},
                                         {10.0, 5.0, 4.0},
                                         {10.0, 0.0, 2.0},
                                         {2.5, 0.0, 1.25},
                                         {10.5, 2.5, 0.0},
                                         {5.0, -1e-12, 0.0},
                                         {-1e-12, 2.5, 0.0},
                                         {5.0, 5.0 + 1e-12, 0.0}}) {
    EXPECT_EQ(surface_ordinate_at(s, c.x, c.y), c.expected) << c.x << ", " << c.y;
  }
}

TEST(SurfaceOrdinate, InnerLinesReadTheIntervalOnTheirLeft) {
  // Columns 1 and 2 share X = 10 with different ordinates: a query at 10 reads column 1 (t = 1
  // of [0, 10]), not column 2.
  const InfluenceSurface jump{{0.0, 10.0, 10.0, 20.0}, {0.0}, {0.0, 1.0, 5.0, 7.0}};
  EXPECT_EQ(surface_ordinate_at(jump, 10.0, 0.0), 1.0);
  EXPECT_EQ(surface_ordinate_at(jump, 15.0, 0.0), 6.0);
  // The first two columns on one X: the zero-length interval reads column 0.
  const InfluenceSurface twin{{0.0, 0.0, 10.0}, {0.0}, {3.0, 8.0, 9.0}};
  EXPECT_EQ(surface_ordinate_at(twin, 0.0, 0.0), 3.0);
}

TEST(SurfaceOrdinate, SingleNodeSingleRowAndDescendingGrids) {
  const InfluenceSurface one{{2.0}, {3.0}, {7.0}};
  EXPECT_EQ(surface_ordinate_at(one, 2.0, 3.0), 7.0);
  EXPECT_EQ(surface_ordinate_at(one, 2.0 + 1e-12, 3.0), 0.0);
  const InfluenceSurface row{{0.0, 4.0}, {1.0}, {2.0, 6.0}};
  EXPECT_EQ(surface_ordinate_at(row, 1.0, 1.0), 3.0);
  EXPECT_EQ(surface_ordinate_at(row, 1.0, 1.5), 0.0);
  const InfluenceSurface descending{{10.0, 0.0}, {0.0, 5.0}, {1.0, 2.0, 3.0, 4.0}};
  for (double x : {-1.0, 0.0, 5.0, 10.0, 11.0}) EXPECT_EQ(surface_ordinate_at(descending, x, 2.5), 0.0);
  const WheelLoad wheel[] = {{0.0, 0.0, 1.0}};
  EXPECT_EQ(surface_convoy_extreme(descending, wheel, raster(10, 10), true), Extreme(0.0, 0.0));
  EXPECT_TRUE(std::isnan(surface_ordinate_at(square(), kNaN, 2.5)));
}

TEST(SurfaceOrdinate, ASkewedGridIsReadOnItsParallelogram) {
  // The square's columns leaning by 45°: nodes (0, 0), (10, 0), (5, 5), (15, 5).
  InfluenceSurface s = square();
  s.skew = 1.0;
  struct Case {
    double x, y, expected;
  };
  for (const Case& c : std::vector<Case>{{0.0, 0.0, 1.0},
                                         {10.0, 0.0, 2.0},
                                         {5.0, 5.0, 3.0},
                                         {15.0, 5.0, 4.0},
                                         {7.5, 2.5, 2.5},
                                         {10.0, 5.0, 3.5},
                                         {12.5, 2.5, 3.0},
                                         {0.0, 5.0, 0.0},
                                         {14.0, 2.5, 0.0}}) {
    EXPECT_EQ(surface_ordinate_at(s, c.x, c.y), c.expected) << c.x << ", " << c.y;
  }
  // The ordinate is 1 + 0.1 u + 0.4 y with u = x - y. One wheel finds the corners; two wheels
  // 5 m apart along X read 3.5 + 4 at best, at (10, 5) and (15, 5), and 1 at least, the rear
  // one alone on (0, 0).
  const WheelLoad one[] = {{0.0, 0.0, 2.0}};
  EXPECT_EQ(surface_pattern_extreme(s, one, raster(1, 1)), Extreme(8.0, 2.0));
  const WheelLoad pair[] = {{0.0, 0.0, 1.0}, {5.0, 0.0, 1.0}};
  EXPECT_EQ(surface_pattern_extreme(s, pair, raster(1, 1)), Extreme(7.5, 1.0));
  // A pair across the deck, along Y: (x, 0) and (x, 5) are both on it for x in [5, 10] only,
  // at best 2 + 3.5 at x = 10 (read on the rectangle, x = 10 would give 2 + 4).
  const WheelLoad across[] = {{0.0, 0.0, 1.0}, {0.0, 5.0, 1.0}};
  EXPECT_EQ(surface_pattern_extreme(s, across, raster(1, 1)), Extreme(5.5, 0.0));
}

TEST(SurfaceScan, OneWheelOnTheNodesFindsTheLargestOrdinate) {
  const InfluenceSurface s{{0.0, 1.0, 2.0, 3.0}, {0.0, 2.0, 4.0}, {0, 1, 2, 3, 4, 9, 5, 6, -2, 7, 8, 1}};
  const WheelLoad p[] = {{0.0, 0.0, 3.0}};
  EXPECT_EQ(surface_pattern_extreme(s, p, raster(3, 2)), Extreme(27.0, -6.0));
  EXPECT_EQ(surface_pattern_extreme(s, p, raster(0, 0)), surface_pattern_extreme(s, p, raster(1, 1)));
  EXPECT_EQ(surface_pattern_extreme(s, {}, raster(3, 2)), Extreme(0.0, 0.0));
  EXPECT_EQ(surface_convoy_extreme(s, {}, raster(3, 2), true), Extreme(0.0, 0.0));
}

TEST(SurfaceScan, ForwardWheelsStillEndOnTheLastColumn) {
  // One wheel 1 m ahead: the raster runs from x = -1 to x = 3 - 0 (dx_min folds from 0), so the
  // last position puts the wheel past the grid and reads nothing; the first reads column 0.
  const InfluenceSurface s{{0.0, 3.0}, {0.0}, {5.0, 2.0}};
  const WheelLoad ahead[] = {{1.0, 0.0, 1.0}};
  EXPECT_EQ(surface_pattern_extreme(s, ahead, raster(4, 1)), Extreme(5.0, 0.0));
}

TEST(SurfaceScan, BothSensesOnlyWiden) {
  const InfluenceSurface s{{0.0, 2.0, 5.0, 9.0}, {0.0, 1.5, 3.0}, {0, 2, -1, 4, 3, 6, 1, -3, 0, 5, 2, 8}};
  const std::vector<WheelLoad> truck{{0.0, 0.0, 60.0}, {0.0, 2.0, 60.0}, {-4.5, 0.0, 120.0}, {-4.5, 2.0, 120.0}};
  const Extreme one = surface_convoy_extreme(s, truck, raster(40, 8), false);
  const Extreme both = surface_convoy_extreme(s, truck, raster(40, 8), true);
  EXPECT_EQ(one, surface_pattern_extreme(s, truck, raster(40, 8)));
  EXPECT_GE(both.first, one.first);
  EXPECT_LE(both.second, one.second);
  const std::vector<WheelLoad> symmetric{{-1.0, 0.0, 50.0}, {1.0, 0.0, 50.0}, {0.0, 1.0, 30.0}};
  EXPECT_EQ(surface_convoy_extreme(s, symmetric, raster(40, 8), true),
            surface_convoy_extreme(s, symmetric, raster(40, 8), false));
}

TEST(SurfaceScan, SameBitsOnOneThreadAndOnThePool) {
  InfluenceSurface s;
  for (int c = 0; c < 60; ++c) s.x.push_back(0.5 * c + 0.01 * c * c);
  for (int r = 0; r < 12; ++r) s.y.push_back(0.75 * r);
  for (int k = 0; k < 60 * 12; ++k) s.values.push_back(std::sin(0.37 * k) * std::cos(0.011 * k * k));
  const std::vector<WheelLoad> truck{{0.0, 0.0, 60.0}, {0.0, 2.0, 60.0}, {-1.5, 0.0, 120.0},
                                     {-1.5, 2.0, 120.0}, {-6.0, 0.0, 120.0}, {-6.0, 2.0, 120.0}};
  const ScanRaster steps = raster(997, 61);
  const Extreme one = pool::with_threads(1, [&] { return surface_convoy_extreme(s, truck, steps, true); });
  const Extreme all = pool::with_threads(8, [&] { return surface_convoy_extreme(s, truck, steps, true); });
  EXPECT_EQ(one, all);
}

TEST(ScanRaster, RefusesCountsAboveTheLimitAndTooManyPositions) {
  EXPECT_EQ(ScanRaster::of(0, 0)->positions(), 4u);
  EXPECT_EQ(ScanRaster::of(100, 20)->positions(), 2121u);
  EXPECT_EQ(ScanRaster::of(1'000'000'001, 1).error().message(),
            "steps = 1000000001 exceeds the limit of 1000000000 increments per moving-load scan");
  EXPECT_EQ(ScanRaster::of(3, 1'000'000'001).error().message(),
            "steps = 1000000001 exceeds the limit of 1000000000 increments per moving-load scan");
  EXPECT_EQ(ScanRaster::of(100'000, 100'000).error().message(),
            "steps_x = 100000, steps_y = 100000 give more than 1000000001 positions per surface scan");
  EXPECT_TRUE(ScanRaster::of(499'999'999, 0).has_value());
  EXPECT_FALSE(ScanRaster::of(500'000'000, 0).has_value());
}

}  // namespace
}  // namespace ksn::analysis
