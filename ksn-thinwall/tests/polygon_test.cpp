// Polygon section properties: closed forms, windings, voids and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "ksn/thinwall/polygon.hpp"

namespace {

using namespace ksn::thinwall;

std::vector<Point> rectangle(double y0, double z0, double y1, double z1) {
  return {{y0, z0}, {y1, z0}, {y1, z1}, {y0, z1}};
}

std::vector<Point> reversed_loop(std::vector<Point> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

PolygonProperties compute(const PolygonSection& s) {
  auto p = polygon_section_properties(s);
  EXPECT_TRUE(p.has_value()) << p.error().message();
  return *p;
}

TEST(Polygon, RectangleInEitherWinding) {
  for (bool ccw : {true, false}) {
    std::vector<Point> r = rectangle(0, 0, 0.3, 0.5);
    if (!ccw) r = reversed_loop(r);
    const PolygonProperties p = compute(PolygonSection{r, {}});
    EXPECT_NEAR(p.moments.area, 0.15, 1e-15);
    EXPECT_NEAR(p.moments.centroid.y, 0.15, 1e-15);
    EXPECT_NEAR(p.moments.centroid.z, 0.25, 1e-15);
    EXPECT_NEAR(p.moments.iy, 0.3 * 0.125 / 12, 1e-15);
    EXPECT_NEAR(p.moments.iy, 0.003125, 1e-15);
    EXPECT_NEAR(p.moments.iz, 0.001125, 1e-15);
    EXPECT_NEAR(p.moments.iyz, 0.0, 1e-16);
  }
}

// The closing vertex given again, and a vertex in the middle of a straight side, draw the
// same rectangle.
TEST(Polygon, RepeatedClosingVertexAndStraightVertex) {
  const PolygonProperties p = compute(PolygonSection{{{0, 0}, {0.15, 0}, {0.3, 0}, {0.3, 0.5}, {0, 0.5}, {0, 0}}, {}});
  EXPECT_NEAR(p.moments.area, 0.15, 1e-15);
  EXPECT_NEAR(p.moments.iy, 0.003125, 1e-15);
  EXPECT_NEAR(p.moments.iz, 0.001125, 1e-15);
}

TEST(Polygon, SquareWithCentredVoidIsTheDifference) {
  const PolygonProperties outer = compute(PolygonSection{rectangle(-1, -1, 1, 1), {}});
  const PolygonProperties inner = compute(PolygonSection{rectangle(-0.5, -0.5, 0.5, 0.5), {}});
  for (bool ccw : {true, false}) {
    std::vector<Point> hole = rectangle(-0.5, -0.5, 0.5, 0.5);
    if (!ccw) hole = reversed_loop(hole);
    const PolygonProperties p = compute(PolygonSection{reversed_loop(rectangle(-1, -1, 1, 1)), {hole}});
    EXPECT_NEAR(p.moments.area, outer.moments.area - inner.moments.area, 1e-15);
    EXPECT_NEAR(p.moments.iy, outer.moments.iy - inner.moments.iy, 1e-15);
    EXPECT_NEAR(p.moments.iz, outer.moments.iz - inner.moments.iz, 1e-15);
  }
  const PolygonProperties q =
      compute(PolygonSection{rectangle(-1, -0.5, 1, 0.5), {rectangle(-0.5, -0.25, 0.5, 0.25)}});
  EXPECT_EQ(q.moments.area, 1.5);
  EXPECT_NEAR(q.moments.centroid.y, 0.0, 1e-16);
  EXPECT_NEAR(q.moments.centroid.z, 0.0, 1e-16);
}

TEST(Polygon, LShapeByParallelAxes) {
  // Legs 0.4 × 0.1 along y and 0.1 × 0.3 along z from the corner at the origin.
  const std::vector<Point> l{{0, 0}, {0.4, 0}, {0.4, 0.1}, {0.1, 0.1}, {0.1, 0.4}, {0, 0.4}};
  const PolygonProperties p = compute(PolygonSection{l, {}});
  struct Piece {
    double b, h, y, z;  // width along y, height along z, centre
  };
  const Piece pieces[] = {{0.4, 0.1, 0.2, 0.05}, {0.1, 0.3, 0.05, 0.25}};
  double a = 0, sy = 0, sz = 0;
  for (const Piece& k : pieces) {
    a += k.b * k.h;
    sy += k.b * k.h * k.y;
    sz += k.b * k.h * k.z;
  }
  const double yc = sy / a, zc = sz / a;
  double iy = 0, iz = 0, iyz = 0;
  for (const Piece& k : pieces) {
    const double ak = k.b * k.h;
    iy += k.b * k.h * k.h * k.h / 12 + ak * (k.z - zc) * (k.z - zc);
    iz += k.h * k.b * k.b * k.b / 12 + ak * (k.y - yc) * (k.y - yc);
    iyz += ak * (k.y - yc) * (k.z - zc);
  }
  EXPECT_NEAR(p.moments.area, a, 1e-15);
  EXPECT_NEAR(p.moments.centroid.y, yc, 1e-15);
  EXPECT_NEAR(p.moments.centroid.z, zc, 1e-15);
  EXPECT_NEAR(p.moments.iy, iy, 1e-15);
  EXPECT_NEAR(p.moments.iz, iz, 1e-15);
  EXPECT_NEAR(p.moments.iyz, iyz, 1e-15);
  const double m = (iy + iz) / 2, r = std::hypot((iy - iz) / 2, iyz);
  EXPECT_NEAR(p.principal.i1, m + r, 1e-15);
  EXPECT_NEAR(p.principal.i2, m - r, 1e-15);
  EXPECT_NEAR(p.principal.angle, 0.5 * std::atan2(2 * iyz, iz - iy), 1e-12);
  // The principal axis makes the product of inertia vanish.
  const double c = std::cos(p.principal.angle), s = std::sin(p.principal.angle);
  EXPECT_NEAR((iz - iy) * s * c + iyz * (c * c - s * s), 0.0, 1e-15);
}

std::vector<Point> twice(const std::vector<Point>& v) {
  std::vector<Point> out = v;
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

TEST(Polygon, Refusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Point> outer = rectangle(-1, -0.5, 1, 0.5);
  // Open towards +y between z = 1 and z = 2.
  const std::vector<Point> c_shape{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {3, 2}, {3, 3}, {0, 3}};
  struct Case {
    const char* name;
    PolygonSection section;
    std::string text;
  };
  const Case cases[] = {
      {"empty", PolygonSection{}, "polygon exterior has fewer than three vertices"},
      {"two vertices", PolygonSection{{{0, 0}, {1, 0}}, {}}, "polygon exterior has fewer than three vertices"},
      {"NaN vertex", PolygonSection{{{0, 0}, {1, nan}, {0, 1}}, {}}, "non-finite input: polygon vertex"},
      {"NaN void vertex", PolygonSection{outer, {{{0, 0}, {0.1, nan}, {0, 0.1}}}}, "non-finite input: polygon vertex"},
      {"void vertex on an exterior edge", PolygonSection{outer, {rectangle(-0.5, -0.25, 0.5, 0.5)}},
       "polygon void 0 is not strictly inside the exterior"},
      {"void vertex at an exterior vertex", PolygonSection{outer, {{{-1, -0.5}, {0, 0}, {-0.5, 0.2}}}},
       "polygon void 0 is not strictly inside the exterior"},
      {"one void vertex outside", PolygonSection{outer, {rectangle(-0.5, -0.25, 0.5, 0.25), {{0, 0}, {3, 0}, {0, 0.1}}}},
       "polygon void 1 is not strictly inside the exterior"},
      {"two-vertex void", PolygonSection{outer, {{{0, 0}, {0.1, 0}}}}, "polygon void 0 is not strictly inside the exterior"},
      {"zero-area void", PolygonSection{outer, {{{0, 0}, {0.1, 0}, {0.2, 0}}}},
       "polygon void 0 is not strictly inside the exterior"},
      {"collinear exterior", PolygonSection{{{0, 0}, {1, 1}, {2, 2}}, {}}, "polygon encloses non-positive net area 0"},
      // Boundaries whose shoelace sums integrate some other region than the one drawn.
      {"outline given twice", PolygonSection{twice(outer), {}},
       "polygon exterior is not a simple loop: its edges 0 and 3 cross or touch"},
      {"lopsided bow-tie", PolygonSection{{{0, 0}, {2, 0}, {0, 1}, {3, 1}}, {}},
       "polygon exterior is not a simple loop: its edges 1 and 3 cross or touch"},
      {"bow-tie void", PolygonSection{outer, {{{-0.5, -0.25}, {0.5, -0.25}, {-0.5, 0.25}, {0.6, 0.25}}}},
       "polygon void 0 is not a simple loop: its edges 1 and 3 cross or touch"},
      {"void across the notch of a C", PolygonSection{c_shape, {rectangle(0.5, 0.5, 2.5, 2.5)}},
       "polygon void 0 is not strictly inside the exterior"},
      {"overlapping voids", PolygonSection{outer, {rectangle(-0.5, -0.25, 0.1, 0.25), rectangle(0, -0.2, 0.5, 0.2)}},
       "polygon voids 0 and 1 overlap"},
      {"the same void twice",
       PolygonSection{outer, {rectangle(-0.9, -0.4, -0.8, 0.4), rectangle(-0.5, -0.25, 0.5, 0.25),
                              rectangle(-0.5, -0.25, 0.5, 0.25)}},
       "polygon voids 1 and 2 overlap"},
      {"a void inside another",
       PolygonSection{outer, {rectangle(-0.1, -0.1, 0.1, 0.1), rectangle(-0.5, -0.25, 0.5, 0.25)}},
       "polygon voids 0 and 1 overlap"},
  };
  for (const Case& c : cases) {
    auto p = polygon_section_properties(c.section);
    ASSERT_FALSE(p.has_value()) << c.name;
    EXPECT_EQ(p.error().message(), c.text) << c.name;
  }
}

}  // namespace
