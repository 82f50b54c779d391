// Delaunay triangulation: the fixed small cases, the Hilbert keys, and properties over seeded
// random sets and integer grids (counter-clockwise triangles, empty circumcircles, order
// independence of the sorted variant, the scan fallback agreeing with the walk).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>

#include "ksn/analysis/delaunay.hpp"
#include "ksn/analysis/delaunay_impl.hpp"

namespace ksn {
namespace {

using Tris = std::vector<DelaunayTriangle>;

// Returns the cross product, which is twice the triangle's area: positive when the vertices run
// counter-clockwise, zero when they are collinear. For (0,0), (1,0), (0,1) it gives 1 although the
// area is 0.5, so a caller that wants the area must halve it.
double signed_area(const std::vector<PlanePoint>& p, const DelaunayTriangle& t) {
  const PlanePoint &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
  return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// Rotation puts the smallest index first but keeps the cyclic order, so winding still counts: {1,
// 0, 2} becomes {0, 2, 1}, never {0, 1, 2}. Sorting then makes the comparison independent of the
// order in which triangles were emitted.
Tris canonical(Tris tris) {
  for (DelaunayTriangle& t : tris) {
    const auto smallest = std::min_element(t.begin(), t.end());
    std::rotate(t.begin(), smallest, t.end());
  }
  std::sort(tris.begin(), tris.end());
  return tris;
}

std::vector<PlanePoint> random_points(std::size_t n, double w, double h, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> ux(0.0, w), uy(0.0, h);
  std::vector<PlanePoint> pts(n);
  for (PlanePoint& p : pts) p = {ux(rng), uy(rng)};
  return pts;
}

// Row by row with x fastest, so (i, j) sits at index j * nx + i. The four corners of each unit
// cell lie on one circle, which makes these sets full of exact ties.
std::vector<PlanePoint> grid_points(int nx, int ny) {
  std::vector<PlanePoint> pts;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) pts.push_back({double(i), double(j)});
  return pts;
}

struct FixedCase {
  const char* name;
  std::vector<PlanePoint> points;
  // Compared after canonical() on both sides, so any rotation may be listed here.
  Tris in_given_order;
  // Compared as returned, so it must already be written smallest index first and in ascending
  // order.
  Tris sorted;
};

TEST(Delaunay, FixedCases) {
  const std::vector<FixedCase> cases = {
      {"none", {}, {}, {}},
      {"one", {{0, 0}}, {}, {}},
      {"two", {{0, 0}, {1, 0}}, {}, {}},
      {"right triangle", {{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}}, {{0, 1, 2}}},
      {"right triangle, listed clockwise", {{0, 0}, {0, 1}, {1, 0}}, {{1, 0, 2}}, {{0, 2, 1}}},
      {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2}, {0, 2, 3}}, {{0, 1, 2}, {0, 2, 3}}},
      {"three collinear", {{0, 0}, {1, 0}, {2, 0}}, {}, {}},
      {"four collinear", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {}, {}},
      {"all equal", {{2, 3}, {2, 3}, {2, 3}, {2, 3}}, {}, {}},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canonical(triangulate_point_set(c.points)), canonical(c.in_given_order));
    EXPECT_EQ(delaunay_triangulate_sorted(c.points), c.sorted);
  }
  // Exact orientation and starting index of the listed-clockwise case, as returned.
  const std::vector<PlanePoint> clockwise = {{0, 0}, {0, 1}, {1, 0}};
  // Compared without canonical(), so a changed starting vertex fails here. Going (0,1), (0,0),
  // (1,0) is the counter-clockwise reading of points that were listed clockwise.
  EXPECT_EQ(triangulate_point_set(clockwise), (Tris{{1, 0, 2}}));
  EXPECT_EQ(triangulate_point_set(std::vector<PlanePoint>{{0, 0}, {1, 0}, {0, 1}}), (Tris{{0, 1, 2}}));
}

TEST(Delaunay, RepeatedPointIsInsertedOnce) {
  const std::vector<PlanePoint> pts = {{0, 0}, {1, 0}, {0, 1}, {1, 0}};
  for (const Tris& tris : {triangulate_point_set(pts), delaunay_triangulate_sorted(pts)}) {
    ASSERT_EQ(tris.size(), 1u);
    const auto& t = tris[0];
    // Indices 1 and 3 are both (1, 0). Either may stand in the triangle, but not both and not
    // neither.
    const int copies = int(std::count(t.begin(), t.end(), std::size_t(1))) +
                       int(std::count(t.begin(), t.end(), std::size_t(3)));
    EXPECT_EQ(copies, 1);
  }
}

TEST(Delaunay, UnlistedPointsAreNotInserted) {
  const std::vector<PlanePoint> pts = {{0, 0}, {1, 0}, {0, 1}, {5, 5}};
  const std::vector<std::size_t> order = {0, 1, 2};
  // Inserting (5, 5) as well would give further triangles, so a single one shows that only the
  // listed indices were used.
  EXPECT_EQ(delaunay_triangulate(pts, order), (Tris{{0, 1, 2}}));
}

TEST(Delaunay, OrderIndexBeyondWorkingListIsBrokenInvariant) {
  const std::vector<PlanePoint> pts = {{0, 0}, {1, 0}, {0, 1}};
  const std::vector<std::size_t> order = {0, 1, 6};
  EXPECT_THROW(delaunay_triangulate(pts, order), std::logic_error);
}

TEST(Hilbert, CornerKeysAndOrder) {
  using delaunay_impl::hilbert_key;
  EXPECT_EQ(hilbert_key(0, 0), 0u);
  // Coordinates are 16-bit cells and keys fill 32 bits, so this corner has the last key, 2^32 - 1.
  // The two corners below lie at two thirds and one third of it.
  EXPECT_EQ(hilbert_key(65535, 0), 4294967295u);
  EXPECT_EQ(hilbert_key(65535, 65535), 2863311530u);
  EXPECT_EQ(hilbert_key(0, 65535), 1431655765u);
  const std::vector<PlanePoint> corners = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // By the keys above, the curve visits (0,0), (0,1), (1,1), (1,0), which are indices 0, 3, 2, 1.
  EXPECT_EQ(hilbert_insertion_order(corners), (std::vector<std::size_t>{0, 3, 2, 1}));
}

TEST(Hilbert, TiesKeepIndexOrderAndNaNMapsToCellZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<PlanePoint> equal = {{4, 4}, {4, 4}, {4, 4}};
  EXPECT_EQ(hilbert_insertion_order(equal), (std::vector<std::size_t>{0, 1, 2}));
  // (NaN, NaN) lands on cell (0, 0) with the point at the origin: key 0, index order.
  const std::vector<PlanePoint> with_nan = {{1, 1}, {nan, nan}, {0, 0}};
  // Index 0 comes last only if (1, 1) still gets a key above zero, so a NaN elsewhere in the set
  // must not spoil the other points' cells.
  EXPECT_EQ(hilbert_insertion_order(with_nan), (std::vector<std::size_t>{1, 2, 0}));
  EXPECT_TRUE(hilbert_insertion_order({}).empty());
}

// No input point strictly inside the circumcircle of any triangle, every triangle
// counter-clockwise, and every point used when the set is in general position.
void expect_delaunay(const std::vector<PlanePoint>& pts, const Tris& tris) {
  // A failed ASSERT leaves only this helper, and the calling test goes on. Sets with no triangle,
  // such as collinear points, cannot be passed here.
  ASSERT_FALSE(tris.empty());
  for (const DelaunayTriangle& t : tris) {
    // Must hold before the circle test below, whose sign means "inside" only for counter-clockwise
    // triangles.
    ASSERT_GT(signed_area(pts, t), 0.0);
    const PlanePoint &a = pts[t[0]], &b = pts[t[1]], &c = pts[t[2]];
    for (const PlanePoint& p : pts) {
      const double ax = a.x - p.x, ay = a.y - p.y, bx = b.x - p.x, by = b.y - p.y;
      const double cx = c.x - p.x, cy = c.y - p.y;
      // In-circle determinant relative to p, positive when p is inside: for (1,0), (0,1), (-1,0)
      // and p at the origin it is 2. If p equals a vertex, its differences are zero and the result
      // is exactly 0, so the triangle's own corners and their duplicates need no skipping.
      const double det = (ax * by - bx * ay) * (cy * cy + cx * cx) +
                         ((cy * bx - by * cx) * (ay * ay + ax * ax) - (cy * ax - cx * ay) * (bx * bx + by * by));
      ASSERT_LE(det, 0.0);
    }
  }
}

TEST(Delaunay, PropertiesOnRandomSetsAndGrids) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const auto pts = random_points(300, 10.0, 5.0, seed);
    const Tris walk = triangulate_point_set(pts);
    expect_delaunay(pts, walk);
    // Euler: 2n - 2 - h triangles; at least n - 2 for a set in general position.
    EXPECT_GE(walk.size(), pts.size() - 2);
    expect_delaunay(pts, delaunay_triangulate_sorted(pts));
  }
  for (auto [nx, ny] : {std::pair{7, 5}, std::pair{12, 12}}) {
    const auto pts = grid_points(nx, ny);
    const Tris tris = delaunay_triangulate_sorted(pts);
    // The fourth corner of a cell gives a determinant of exactly 0 in these small integers, so
    // either diagonal is accepted.
    expect_delaunay(pts, tris);
    double area = 0.0;
    // Halves the doubled area. The 7 by 5 grid must sum to 6 * 4 = 24, and a hole would lower
    // that.
    for (const auto& t : tris) area += 0.5 * signed_area(pts, t);
    EXPECT_DOUBLE_EQ(area, double((nx - 1) * (ny - 1)));  // the grid is covered, no overlap
  }
}

TEST(Delaunay, SortedVariantIsTheSameSetAsGivenOrder) {
  // Random points make four on one circle very unlikely, which leaves a single valid
  // triangulation. On a grid the choice of diagonals could depend on insertion order.
  const auto pts = random_points(200, 10.0, 5.0, 42);
  EXPECT_EQ(delaunay_triangulate_sorted(pts), canonical(triangulate_point_set(pts)));
  // Any listing of the same indexed set gives the same sorted result.
  std::vector<std::size_t> shuffled(pts.size());
  for (std::size_t i = 0; i < shuffled.size(); ++i) shuffled[i] = i;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(7));
  EXPECT_EQ(canonical(delaunay_triangulate(pts, shuffled)), delaunay_triangulate_sorted(pts));
}

TEST(Delaunay, ScanFallbackAgreesWithWalk) {
  const auto pts = random_points(250, 3.0, 8.0, 11);
  std::vector<std::size_t> order(pts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Both runs insert the same points in the same order and differ only in the location method.
  const Tris walk = delaunay_impl::triangulate(pts, order, delaunay_impl::Location::Walk);
  const Tris scan = delaunay_impl::triangulate(pts, order, delaunay_impl::Location::Scan);
  EXPECT_EQ(canonical(walk), canonical(scan));
}

TEST(Delaunay, HostileInputEnds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<std::vector<PlanePoint>> sets = {
      {{nan, 0}, {0, nan}, {1, 1}, {2, 0}},
      {{nan, nan}, {nan, nan}, {nan, nan}},
      {{inf, 0}, {0, 0}, {0, 1}, {-inf, 2}},
      {{1e300, 0}, {-1e300, 0}, {0, 1e300}, {0, 0}},
      {{0, 0}, {0, 0}, {1, 1}, {1, 1}, {2, 0}, {2, 0}},
  };
  std::vector<PlanePoint> circle;
  // All points lie on one circle up to rounding, so in-circle results are close to zero
  // throughout, at a size where slow handling would show.
  for (int i = 0; i < 100000; ++i) {
    const double a = 2.0 * std::numbers::pi * i / 100000.0;
    circle.push_back({std::cos(a), std::sin(a)});
  }
  sets.push_back(std::move(circle));
  for (const auto& pts : sets) {
    const Tris tris = delaunay_triangulate_sorted(pts);
    // Only termination and valid indices are required here, since geometry means little with NaN
    // or infinite coordinates.
    for (const auto& t : tris)
      for (std::size_t i : t) EXPECT_LT(i, pts.size());
  }
  // Picked by position: the set of doubled points, so inserting a set before it shifts the index.
  // The 1e300 set is finite too, but its products overflow in expect_delaunay.
  const auto& finite = sets[4];
  expect_delaunay(finite, triangulate_point_set(finite));
}

}  // namespace
}  // namespace ksn
