// Exact wheel-pattern extremes on the rectangular and the scattered surface: hand cases whose
// extremes fall between raster positions (a plateau, a wheel just off the deck, a wheel put on
// the last line through a rounded offset), and no raster position beating the search.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ksn/analysis/influence_surface.hpp"
#include "ksn/analysis/scattered_influence_surface.hpp"

namespace ksn::analysis {
namespace {

ScanRaster raster(std::uint64_t sx, std::uint64_t sy) { return ScanRaster::of(sx, sy).value(); }

/// The scattered surface of the same grid nodes and ordinates, triangulated.
ScatteredInfluenceSurface scattered_of(const InfluenceSurface& s) {
  std::vector<PlanePoint> points;
  for (const double y : s.y) {
    for (const double x : s.x) points.push_back({x, y});
  }
  return scatter_grid_index_build(std::move(points), s.values);
}

struct Case {
  const char* what;
  InfluenceSurface surface;
  std::vector<WheelLoad> wheels;
  std::uint64_t steps_x, steps_y;
  /// The exact (max, min), worked by hand, and what the raster alone finds.
  Extreme exact, raster_alone;
};

TEST(WheelBreakpoints, FindTheExtremesTheRasterMisses) {
  const std::vector<Case> cases{
      // Two axles 1 m apart on a tent of peak 1 at x = 2 (the same on both rows): their sum is
      // 1.5 for every reference in [1, 2], which the raster -1, 2/3, 7/3, 4 steps over.
      {"plateau", {{0.0, 2.0, 4.0}, {0.0, 2.0}, {0, 1, 0, 0, 1, 0}}, {{0.0, 0.0, 1.0}, {1.0, 0.0, 1.0}}, 3, 1,
       {1.5, 0.0}, {7.0 / 6.0, 0.0}},
      // f = 5 - 8x across a 1 m deck, axles of 1 and 0.5 a deck's length apart: at the reference
      // 0 both are on it (3.5); just after, the second has left and the first reads 5.
      {"just off the deck", {{0.0, 1.0}, {0.0, 1.0}, {5, -3, 5, -3}}, {{0.0, 0.0, 1.0}, {1.0, 0.0, 0.5}}, 2, 1,
       {5.0, -3.0}, {3.5, -3.0}},
      // 0.1 + 0.2 rounds past the last line 0.3: the second axle must still read its 4 there.
      {"rounded offset", {{0.0, 0.1, 0.3}, {0.0, 1.0}, {0, 1, 4, 0, 1, 4}}, {{0.0, 0.0, 1.0}, {0.2, 0.0, 1.0}}, 1, 1,
       {5.0, 0.0}, {4.0, 0.0}},
  };
  for (const Case& c : cases) {
    const ScatteredInfluenceSurface scattered = scattered_of(c.surface);
    const ScanRaster steps = raster(c.steps_x, c.steps_y);
    const Extreme rect = surface_breakpoint_extreme(c.surface, c.wheels);
    const Extreme scat = scatter_breakpoint_extreme(scattered, c.wheels);
    EXPECT_NEAR(rect.first, c.exact.first, 1e-12) << c.what;
    EXPECT_NEAR(rect.second, c.exact.second, 1e-12) << c.what;
    EXPECT_NEAR(scat.first, c.exact.first, 1e-12) << c.what;
    EXPECT_NEAR(scat.second, c.exact.second, 1e-12) << c.what;
    const Extreme alone = surface_raster_extreme(c.surface, c.wheels, steps);
    EXPECT_NEAR(alone.first, c.raster_alone.first, 1e-12) << c.what;
    EXPECT_NEAR(alone.second, c.raster_alone.second, 1e-12) << c.what;
    EXPECT_EQ(surface_pattern_extreme(c.surface, c.wheels, steps), wider_extreme(rect, alone)) << c.what;
    EXPECT_EQ(scatter_pattern_extreme(scattered, c.wheels, steps),
              wider_extreme(scat, scatter_raster_extreme(scattered, c.wheels, steps)))
        << c.what;
  }
}

TEST(WheelBreakpoints, NoRasterPositionBeatsTheSearch) {
  // Uneven columns and rows and a two-signed field; a six-wheel truck heavier at the rear.
  InfluenceSurface s;
  for (int c = 0; c < 9; ++c) s.x.push_back(1.7 * c + 0.05 * c * c);
  for (int r = 0; r < 4; ++r) s.y.push_back(1.1 * r + 0.2 * r * r);
  for (const double y : s.y) {
    for (const double x : s.x) s.values.push_back(std::sin(x / 2.3) * (1.4 - 0.3 * y) + 0.1 * std::cos(3.0 * y));
  }
  const ScatteredInfluenceSurface scattered = scattered_of(s);
  const std::vector<WheelLoad> truck{{0.0, 0.0, 60.0},  {0.0, 2.0, 60.0},  {-1.5, 0.0, 120.0},
                                     {-1.5, 2.0, 120.0}, {-4.5, 0.0, 120.0}, {-4.5, 2.0, 120.0}};
  const Extreme rect = surface_breakpoint_extreme(s, truck);
  const Extreme scat = scatter_breakpoint_extreme(scattered, truck);
  const double slack = 1e-12 * std::max(std::abs(rect.first), std::abs(rect.second));
  for (const auto& [sx, sy] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{{100, 20}, {997, 211}}) {
    const Extreme r = surface_raster_extreme(s, truck, raster(sx, sy));
    EXPECT_LE(r.first, rect.first + slack);
    EXPECT_GE(r.second, rect.second - slack);
    const Extreme q = scatter_raster_extreme(scattered, truck, raster(sx, sy));
    EXPECT_LE(q.first, scat.first + slack);
    EXPECT_GE(q.second, scat.second - slack);
  }
  // A fine raster comes within its step of the exact extremes: the search is not just larger.
  const Extreme fine = surface_raster_extreme(s, truck, raster(997, 211));
  EXPECT_NEAR(fine.first, rect.first, 1e-2 * rect.first);
  EXPECT_NEAR(fine.second, rect.second, 1e-2 * std::abs(rect.second));
  const Extreme fine_scat = scatter_raster_extreme(scattered, truck, raster(997, 211));
  EXPECT_NEAR(fine_scat.first, scat.first, 1e-2 * scat.first);
  EXPECT_NEAR(fine_scat.second, scat.second, 1e-2 * std::abs(scat.second));
}

TEST(WheelBreakpoints, BothSurfacesAgreeOnAPlanarField) {
  // Linear ordinates read the same in triangles and in bilinear cells, so both searches must
  // find the same extremes, with wheels crossing the triangles' diagonals.
  InfluenceSurface s;
  for (int c = 0; c < 6; ++c) s.x.push_back(2.0 * c);
  for (int r = 0; r < 3; ++r) s.y.push_back(1.5 * r);
  for (const double y : s.y) {
    for (const double x : s.x) s.values.push_back(0.3 - 0.1 * x + 0.4 * y);
  }
  const std::vector<WheelLoad> tandem{{0.0, 0.0, 150.0}, {0.0, 2.0, 150.0}, {1.2, 0.0, 150.0}, {1.2, 2.0, 150.0}};
  const Extreme rect = surface_breakpoint_extreme(s, tandem);
  const Extreme scat = scatter_breakpoint_extreme(scattered_of(s), tandem);
  EXPECT_NEAR(scat.first, rect.first, 1e-9);
  EXPECT_NEAR(scat.second, rect.second, 1e-9);
  // By hand: the max puts the wheels at x = 0 and 1.2 on y = 1 and on the last row y = 3,
  // 150 (0.7 + 0.58 + 1.5 + 1.38); the min the far wheels on the first row at x = 8.8 and 10
  // with the near ones off the deck, 150 (-0.58 - 0.7).
  EXPECT_NEAR(rect.first, 150.0 * 4.16, 1e-9);
  EXPECT_NEAR(rect.second, 150.0 * -1.28, 1e-9);
}

TEST(WheelBreakpoints, EmptyPatternsAndSurfacesGiveZero) {
  const InfluenceSurface s{{0.0, 1.0}, {0.0}, {2.0, 3.0}};
  EXPECT_EQ(surface_breakpoint_extreme(s, {}), Extreme(0.0, 0.0));
  EXPECT_EQ(surface_breakpoint_extreme(InfluenceSurface{}, std::vector<WheelLoad>{{0.0, 0.0, 1.0}}),
            Extreme(0.0, 0.0));
  EXPECT_EQ(scatter_breakpoint_extreme(scattered_of(s), {}), Extreme(0.0, 0.0));
}

}  // namespace
}  // namespace ksn::analysis
