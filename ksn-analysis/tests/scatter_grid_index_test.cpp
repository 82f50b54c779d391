// Scattered influence surface: the grid index's invariants over seeded random decks (every
// triangle whose box touches a cell listed there, ascending; the cell budget; lookups equal to
// a brute-force search in triangle order), its sizing on small fixed decks, and the readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ksn/analysis/scattered_influence_surface.hpp"

namespace ksn::analysis {
namespace {

struct Deck {
  std::vector<PlanePoint> points;
  std::vector<double> values;
};

/// Random points on a w x h deck with smooth ordinates; `cluster` of them squeezed near one
/// corner so triangle sizes spread over orders of magnitude.
Deck random_deck(std::size_t n, double w, double h, std::size_t cluster, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Deck d;
  for (std::size_t k = 0; k < n; ++k) {
    const double s = k < cluster ? 1e-3 : 1.0;
    const PlanePoint p{s * w * u(rng), s * h * u(rng)};
    d.points.push_back(p);
    d.values.push_back(std::sin(0.3 * p.x) + 0.1 * p.y);
  }
  return d;
}

/// The first triangle in index order that holds the point, as the index must find it.
double brute_force(const ScatteredInfluenceSurface& s, double x, double y) {
  for (std::size_t t = 0; t < s.triangles.size(); ++t) {
    if (const auto v = triangle_ordinate_at(s, t, x, y)) return *v;
  }
  return 0.0;
}

void check_invariants(const ScatteredInfluenceSurface& s, unsigned seed) {
  const ScatterGridIndex& g = s.grid;
  const std::size_t n_tri = s.triangles.size();
  const std::size_t n_cells = static_cast<std::size_t>(g.nx * g.ny);
  ASSERT_GE(g.nx, 1u);
  ASSERT_GE(g.ny, 1u);
  ASSERT_LE(g.nx, kMaxGridCellsPerAxis);
  ASSERT_LE(g.ny, kMaxGridCellsPerAxis);
  ASSERT_LE(n_cells, std::max<std::size_t>(64, 4 * n_tri));
  ASSERT_EQ(g.cell_start.size(), n_cells + 1);
  ASSERT_GT(g.cell_w, 0.0);
  ASSERT_GT(g.cell_h, 0.0);
  for (std::size_t k = 0; k < n_cells; ++k) {
    const auto cell = g.cell(k);
    ASSERT_TRUE(std::is_sorted(cell.begin(), cell.end())) << "cell " << k;
    ASSERT_TRUE(std::adjacent_find(cell.begin(), cell.end()) == cell.end()) << "cell " << k;
    for (const std::uint32_t t : cell) ASSERT_LT(t, n_tri);
  }
  // Every triangle whose closed box meets a cell's closed rectangle is listed in that cell.
  for (std::size_t t = 0; t < n_tri; ++t) {
    double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
    for (const std::size_t i : s.triangles[t]) {
      xmin = std::min(xmin, s.points[i].x);
      xmax = std::max(xmax, s.points[i].x);
      ymin = std::min(ymin, s.points[i].y);
      ymax = std::max(ymax, s.points[i].y);
    }
    for (std::size_t r = 0; r < g.ny; ++r) {
      for (std::size_t c = 0; c < g.nx; ++c) {
        const double cx0 = g.x0 + static_cast<double>(c) * g.cell_w, cx1 = cx0 + g.cell_w;
        const double cy0 = g.y0 + static_cast<double>(r) * g.cell_h, cy1 = cy0 + g.cell_h;
        if (xmax < cx0 || xmin > cx1 || ymax < cy0 || ymin > cy1) continue;
        const auto cell = g.cell(r * g.nx + c);
        ASSERT_TRUE(std::binary_search(cell.begin(), cell.end(), static_cast<std::uint32_t>(t)))
            << "seed " << seed << " triangle " << t << " cell " << r << ", " << c;
      }
    }
  }
  // Lookups: random points around the deck, the vertices and the edge midpoints.
  std::mt19937_64 rng(seed + 1000);
  const PlanBox box = scatter_bbox(s);
  std::uniform_real_distribution<double> ux(box.x_lo - 1.0, box.x_hi + 1.0), uy(box.y_lo - 1.0, box.y_hi + 1.0);
  std::vector<PlanePoint> queries;
  for (int k = 0; k < 400; ++k) queries.push_back({ux(rng), uy(rng)});
  queries.insert(queries.end(), s.points.begin(), s.points.end());
  for (const DelaunayTriangle& t : s.triangles) {
    const PlanePoint a = s.points[t[0]], b = s.points[t[1]];
    queries.push_back({0.5 * (a.x + b.x), 0.5 * (a.y + b.y)});
  }
  for (const PlanePoint& q : queries) {
    const double indexed = scatter_ordinate_at(s, q.x, q.y);
    const double brute = brute_force(s, q.x, q.y);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(indexed), std::bit_cast<std::uint64_t>(brute))
        << "seed " << seed << " at " << q.x << ", " << q.y;
  }
}

TEST(ScatterGridIndex, InvariantsHoldOnRandomDecks) {
  struct Case {
    std::size_t n, cluster;
    double w, h;
  };
  unsigned seed = 1;
  for (const Case& c : std::vector<Case>{{3, 0, 10, 10}, {4, 0, 1, 100}, {30, 0, 50, 12}, {200, 0, 80, 15},
                                         {300, 100, 60, 60}, {500, 0, 1e4, 1}, {150, 20, 1e-3, 2e-3}}) {
    for (int rep = 0; rep < 3; ++rep, ++seed) {
      const Deck d = random_deck(c.n, c.w, c.h, c.cluster, seed);
      check_invariants(scatter_grid_index_build(d.points, d.values), seed);
    }
  }
}

TEST(ScatterGridIndex, InvariantsHoldOnARegularGridWithSharedEdges) {
  Deck d;
  for (int r = 0; r <= 6; ++r) {
    for (int c = 0; c <= 20; ++c) {
      d.points.push_back({1.5 * c, 1.0 * r});
      d.values.push_back(c * 0.25 - r * r * 0.125);
    }
  }
  check_invariants(scatter_grid_index_build(d.points, d.values), 77);
}

TEST(ScatterGridIndex, SizesCellsFromTheUpperMedianBox) {
  // Square with its centre: four triangles, box widths and heights 5, 5, 10, 10; the upper
  // median (index 2) gives 10 m cells, so one cell covers the deck.
  const auto s = scatter_grid_index_build({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}}, {1, 2, 3, 4, 5});
  ASSERT_EQ(s.triangles.size(), 4u);
  EXPECT_EQ(s.grid.cell_w, 10.0);
  EXPECT_EQ(s.grid.cell_h, 10.0);
  EXPECT_EQ(s.grid.nx, 1u);
  EXPECT_EQ(s.grid.ny, 1u);
  const auto one = scatter_grid_index_build({{0, 0}, {4, 0}, {0, 3}}, {0, 0, 0});
  EXPECT_EQ(one.grid.nx, 1u);
  EXPECT_EQ(one.grid.ny, 1u);
  EXPECT_EQ(one.grid.cell_w, 4.0);
  EXPECT_EQ(one.grid.cell_h, 3.0);
}

TEST(ScatterGridIndex, TinyTrianglesAreListedInEveryCell) {
  Deck d = random_deck(200, 100.0, 100.0, 0, 9);
  for (const PlanePoint p : {PlanePoint{50.0, 50.0}, PlanePoint{50.0 + 1e-9, 50.0}, PlanePoint{50.0, 50.0 + 1e-9}}) {
    d.points.push_back(p);
    d.values.push_back(0.0);
  }
  const auto s = scatter_grid_index_build(d.points, d.values);
  const double tol = 1e-9 * 100.0;
  std::size_t tiny = 0;
  for (std::size_t t = 0; t < s.triangles.size(); ++t) {
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (const std::size_t i : s.triangles[t]) {
      xmin = std::min(xmin, s.points[i].x);
      xmax = std::max(xmax, s.points[i].x);
      ymin = std::min(ymin, s.points[i].y);
      ymax = std::max(ymax, s.points[i].y);
    }
    if (std::max(xmax - xmin, ymax - ymin) >= tol * 0.5) continue;
    ++tiny;
    for (std::size_t k = 0; k < s.grid.nx * s.grid.ny; ++k) {
      const auto cell = s.grid.cell(k);
      EXPECT_TRUE(std::binary_search(cell.begin(), cell.end(), static_cast<std::uint32_t>(t)));
    }
  }
  EXPECT_GE(tiny, 1u);
  EXPECT_GT(s.grid.nx * s.grid.ny, 1u);
}

TEST(ScatterGridIndex, FewerThanThreePointsGiveOneEmptyCell) {
  for (const std::vector<PlanePoint>& pts :
       {std::vector<PlanePoint>{}, std::vector<PlanePoint>{{1, 2}}, std::vector<PlanePoint>{{0, 0}, {3, 4}}}) {
    const auto s = scatter_grid_index_build(pts, std::vector<double>(pts.size(), 2.0));
    EXPECT_TRUE(s.triangles.empty());
    EXPECT_EQ(s.grid.nx * s.grid.ny, 1u);
    EXPECT_TRUE(s.grid.cell(0).empty());
    EXPECT_EQ(scatter_ordinate_at(s, 0.0, 0.0), 0.0);
    EXPECT_EQ(scatter_median_edge(s), 0.0);
    const WheelLoad wheel[] = {{0.0, 0.0, 1.0}};
    const Extreme e = scatter_convoy_extreme(s, wheel, ScanRaster::of(5, 5).value(), true);
    EXPECT_EQ(e, Extreme(0.0, 0.0));
  }
}

TEST(ScatteredSurface, ReadingsOnASquareDeck) {
  // A 10 m square: two triangles sharing a diagonal of 14.14 m.
  const auto s = scatter_grid_index_build({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {1.0, 2.0, 4.0, 3.0});
  ASSERT_EQ(s.triangles.size(), 2u);
  EXPECT_DOUBLE_EQ(scatter_ordinate_at(s, 5.0, 5.0), 2.5);
  EXPECT_EQ(scatter_ordinate_at(s, 10.5, 5.0), 0.0);
  EXPECT_EQ(scatter_ordinate_within(s, 5.0, 5.0, 15.0), scatter_ordinate_at(s, 5.0, 5.0));
  EXPECT_FALSE(scatter_ordinate_within(s, 5.0, 5.0, 14.0).has_value());
  EXPECT_FALSE(scatter_ordinate_within(s, 5.0, 5.0, std::numeric_limits<double>::quiet_NaN()).has_value());
  EXPECT_EQ(scatter_median_edge(s), std::sqrt(200.0));
  EXPECT_TRUE(scatter_ordinate_within(s, 5.0, 5.0, scatter_median_edge(s)).has_value());
  EXPECT_EQ(scatter_idw(s, 10.0, 10.0, 2.0), 4.0);
  EXPECT_EQ(scatter_idw(s, 5.0, 5.0, 0.0), 2.5);
  // Equal distances: the plain mean whatever the power.
  EXPECT_DOUBLE_EQ(scatter_idw(s, 5.0, 5.0, 3.0), 2.5);
  const PlanBox b = scatter_bbox(s);
  EXPECT_EQ(b.x_lo, 0.0);
  EXPECT_EQ(b.x_hi, 10.0);
  EXPECT_EQ(b.y_lo, 0.0);
  EXPECT_EQ(b.y_hi, 10.0);
}

TEST(ScatteredSurface, InverseDistanceReadingTakesItsLimits) {
  const auto s = scatter_grid_index_build({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {1.0, 2.0, 4.0, 3.0});
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Every node as far from a point at infinity: the mean, for every finite power, as far off as
  // the distances' squares overflow.
  EXPECT_EQ(scatter_idw(s, inf, 5.0, 2.0), 2.5);
  EXPECT_EQ(scatter_idw(s, 5.0, -inf, -3.0), 2.5);
  EXPECT_NEAR(scatter_idw(s, 1e200, 5.0, 2.0), 2.5, 1e-12);
  EXPECT_NEAR(scatter_idw(s, -1.7e308, 1.7e308, 2.0), 2.5, 1e-12);
  // A high power reads the nearest node where 1 / d^power underflows; an infinite one is its limit.
  EXPECT_EQ(scatter_idw(s, 30.0, 40.0, 400.0), 4.0);
  EXPECT_EQ(scatter_idw(s, 30.0, 40.0, inf), 4.0);
  EXPECT_EQ(scatter_idw(s, 30.0, 40.0, -inf), 1.0);
  EXPECT_EQ(scatter_idw(s, 5.0, 5.0, inf), 2.5);
  // No limit, or no point: NaN.
  EXPECT_TRUE(std::isnan(scatter_idw(s, inf, 5.0, inf)));
  EXPECT_TRUE(std::isnan(scatter_idw(s, inf, std::numeric_limits<double>::quiet_NaN(), 2.0)));
  EXPECT_TRUE(std::isnan(scatter_idw(s, 5.0, 5.0, std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(scatter_idw(s, 10.0, 10.0, std::numeric_limits<double>::quiet_NaN()), 4.0);
}

TEST(ScatteredSurface, SingleWheelScansThePointsBoxCornerToCorner) {
  const auto s = scatter_grid_index_build({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {1.0, 2.0, 4.0, 3.0});
  const WheelLoad wheel[] = {{0.0, 0.0, 2.0}};
  EXPECT_EQ(scatter_pattern_extreme(s, wheel, ScanRaster::of(2, 0).value()), Extreme(8.0, 2.0));
  EXPECT_EQ(scatter_pattern_extreme(s, wheel, ScanRaster::of(2, 0).value()),
            scatter_pattern_extreme(s, wheel, ScanRaster::of(2, 1).value()));
}

}  // namespace
}  // namespace ksn::analysis
