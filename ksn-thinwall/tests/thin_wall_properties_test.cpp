// Thin-walled section properties against textbook closed forms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "ksn/thinwall/sectorial.hpp"
#include "ksn/thinwall/thin_wall_properties.hpp"
#include "ksn/thinwall/torsion.hpp"
#include "wall_sections.hpp"

namespace {

using namespace ksn::thinwall;
using namespace ksn::thinwall::testing;

ThinWallProperties compute(const ThinWallGraph& g) {
  auto p = thin_wall_properties(g);
  EXPECT_TRUE(p.has_value()) << p.error().message();
  return *p;
}

TEST(ThinWall, ClosedBoxMatchesBredtAndClosedSectionWarping) {
  const double b = 0.4, h = 0.6, t = 0.01;
  const ThinWallProperties p = compute(box(b, h, t, t, true));
  EXPECT_NEAR(p.moments.area, 0.02, 1e-15);
  EXPECT_NEAR(p.moments.iy, 0.00108, 1e-15);
  EXPECT_NEAR(p.j, 4 * (b * h) * (b * h) / (2 * (b + h) / t), 1e-15);
  EXPECT_NEAR(p.j, 0.001152, 1e-15);
  // A symmetric box twists about its centroid.
  EXPECT_NEAR(p.shear_centre.y, 0.0, 1e-12 * b);
  EXPECT_NEAR(p.shear_centre.z, 0.0, 1e-12 * b);
  EXPECT_NEAR(p.warping_constant, b * b * h * h * t * (h - b) * (h - b) / (24 * (b + h)), 1e-18);
  EXPECT_NEAR(p.warping_constant, 9.6e-7, 1e-18);
}

TEST(ThinWall, ClosedBoxOfTwoThicknessesAndSquareBox) {
  const double b = 0.4, h = 0.6, tf = 0.02, tw = 0.01;
  const ThinWallProperties p = compute(box(b, h, tf, tw, true));
  const double expected =
      b * b * h * h * std::pow(h * tf - b * tw, 2) * (b * tf + h * tw) / (24 * std::pow(b * tw + h * tf, 2));
  EXPECT_NEAR(expected, 8.4e-6, 1e-16);
  EXPECT_NEAR(p.warping_constant, expected, 1e-9 * expected);
  EXPECT_NEAR(compute(box(0.5, 0.5, 0.01, 0.01, true)).warping_constant, 0.0, 1e-20);
}

// Any independent pair of loops describes the two-cell box: the outer loop with one face
// runs the outer walls of that face in the same direction, and must give what the two faces give.
TEST(ThinWall, TwoCellBoxFromItsOuterLoopAndOneFace) {
  const double b = 0.4, h = 0.6, t = 0.01;
  const ThinWallProperties faces = compute(two_cell_box(b, h, t));
  ThinWallGraph g = two_cell_box(b, h, t);
  g.cells[1] = ThinWallCell{{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}};
  const ThinWallProperties p = compute(g);
  const double q = 2 * b * h / (2 * (b + h) / t - h / t);
  EXPECT_NEAR(p.j, 4 * b * h * q, 1e-15);
  const auto same = [](double x, double y) { EXPECT_NEAR(x, y, 1e-10 * std::abs(y)); };
  same(p.warping_constant, faces.warping_constant);
  EXPECT_NEAR(p.shear_centre.y, faces.shear_centre.y, 1e-12);
  EXPECT_NEAR(p.shear_centre.z, faces.shear_centre.z, 1e-12);
  ASSERT_TRUE(p.a_sy && p.a_sz && faces.a_sy && faces.a_sz);
  same(*p.a_sy, *faces.a_sy);
  same(*p.a_sz, *faces.a_sz);
}

TEST(ThinWall, TwoCellBoxSolvesCirculationSystem) {
  const double b = 0.4, h = 0.6, t = 0.01;
  const ThinWallProperties p = compute(two_cell_box(b, h, t));
  // M = [[Σ L/t, -h/t], [-h/t, Σ L/t]], r = 2·A_i: equal circulations r / (Σ L/t - h/t).
  const double a_cell = b * h;
  const double q = 2 * a_cell / (2 * (b + h) / t - h / t);
  EXPECT_NEAR(p.j, 2 * 2 * a_cell * q, 1e-15);
  EXPECT_NEAR(p.shear_centre.y, 0.0, 1e-12 * b);
  EXPECT_NEAR(p.shear_centre.z, 0.0, 1e-12 * b);
  EXPECT_TRUE(std::isfinite(p.warping_constant));
}

TEST(ThinWall, DoublySymmetricI) {
  const double b = 0.2, tf = 0.02, h = 0.4, tw = 0.01;
  const ThinWallProperties p = compute(i_or_channel(b, tf, h, tw, false));
  EXPECT_NEAR(p.shear_centre.y, 0.0, 1e-15);
  EXPECT_NEAR(p.shear_centre.z, 0.0, 1e-15);
  EXPECT_NEAR(p.warping_constant, tf * b * b * b * h * h / 24, 1e-18);
  EXPECT_NEAR(p.j, (2 * b * tf * tf * tf + h * tw * tw * tw) / 3, 1e-18);
}

TEST(ThinWall, ChannelShearCentreBehindTheWeb) {
  const double b = 0.2, tf = 0.02, h = 0.4, tw = 0.01;
  const ThinWallProperties p = compute(i_or_channel(b, tf, h, tw, true));
  const double e = 3 * b * b * tf / (6 * b * tf + h * tw);
  EXPECT_NEAR(e, 0.0857, 1e-4);
  // The web is at y = 0; the shear centre lies at y = -e, on the side away from the flanges.
  EXPECT_NEAR(p.moments.centroid.y + p.shear_centre.y, -e, 1e-12);
  EXPECT_NEAR(p.shear_centre.z, 0.0, 1e-15);
  const double iw = tf * b * b * b * h * h / 12 * (3 * b * tf + 2 * h * tw) / (6 * b * tf + h * tw);
  EXPECT_NEAR(iw, 1.5238e-6, 1e-10);
  EXPECT_NEAR(p.warping_constant, iw, 1e-12 * iw * 1e3);
}

TEST(ThinWall, ThinRingAsPolygonCell) {
  const double r = 1.0, t = 0.01;
  const ThinWallGraph g = ring(64, r, t);
  const ThinWallProperties p = compute(g);
  EXPECT_NEAR(p.j / (2 * std::numbers::pi * r * r * r * t), 1.0, 0.01);
  ASSERT_TRUE(p.a_sy && p.a_sz);
  EXPECT_NEAR(*p.a_sy / (p.moments.area / 2), 1.0, 0.01);
  EXPECT_NEAR(*p.a_sz / (p.moments.area / 2), 1.0, 0.01);
  EXPECT_NEAR(p.warping_constant, 0.0, 1e-15);
  EXPECT_NEAR(p.shear_centre.y, 0.0, 1e-12);
  EXPECT_NEAR(p.shear_centre.z, 0.0, 1e-12);
  const double area = *cell_loop_area(g, 0);
  const Torsion torsion = *torsion_constant(g, std::span<const double>(&area, 1));
  for (double w : closed_sectorial_coordinates(g, p.moments.centroid, torsion.circulation)) EXPECT_NEAR(w, 0.0, 1e-13);
}

// Splitting every wall at its mid-point describes the same section: nothing may change.
// This holds the zero-twist rows of the closed shear flow to the exact mean of the flow
// along each wall (a trapezoidal cell is where an approximate mean shows).
TEST(ThinWall, SplittingWallsChangesNothing) {
  ThinWallGraph whole;
  node(whole, -0.5, -0.3);
  node(whole, 0.5, -0.3);
  node(whole, 0.9, 0.4);
  node(whole, -1.2, 0.4);
  branch(whole, 0, 1, 0.02);
  branch(whole, 1, 2, 0.012);
  branch(whole, 2, 3, 0.03);
  branch(whole, 3, 0, 0.01);
  node(whole, 0.9, 0.8);
  branch(whole, 2, 4, 0.015);  // an open stub outside the cell
  whole.cells.push_back(ThinWallCell{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}});

  ThinWallGraph split;
  split.nodes = whole.nodes;
  ThinWallCell cell;
  for (std::size_t k = 0; k < whole.branches.size(); ++k) {
    const ThinWallBranch& br = whole.branches[k];
    const Point& a = whole.nodes[br.a];
    const Point& b = whole.nodes[br.b];
    const std::size_t mid = node(split, (a.y + b.y) / 2, (a.z + b.z) / 2);
    const std::size_t first = branch(split, br.a, mid, br.t);
    const std::size_t second = branch(split, mid, br.b, br.t);
    if (k < 4) {
      cell.edges.push_back({first, 1});
      cell.edges.push_back({second, 1});
    }
  }
  split.cells.push_back(cell);

  const ThinWallProperties p = compute(whole);
  const ThinWallProperties s = compute(split);
  const auto same = [](double x, double y) { EXPECT_NEAR(x, y, 1e-10 * std::abs(x)); };
  same(p.moments.area, s.moments.area);
  same(p.moments.iy, s.moments.iy);
  same(p.moments.iz, s.moments.iz);
  same(p.moments.iyz, s.moments.iyz);
  same(p.j, s.j);
  EXPECT_NEAR(p.shear_centre.y, s.shear_centre.y, 1e-10);
  EXPECT_NEAR(p.shear_centre.z, s.shear_centre.z, 1e-10);
  same(p.warping_constant, s.warping_constant);
  ASSERT_TRUE(p.a_sy && p.a_sz && s.a_sy && s.a_sz);
  same(*p.a_sy, *s.a_sy);
  same(*p.a_sz, *s.a_sz);
}

// The outer faces of a wall lie half its thickness from the mid-line along its normal.
TEST(ThinWall, ExtremeFibresReachTheOuterFaces) {
  struct Case {
    const char* name;
    ThinWallGraph graph;
    std::array<double, 4> expected;
  };
  const double b = 0.2, tf = 0.02, h = 0.4, tw = 0.01;
  // A plate of length 1 and thickness 0.1 at 30 degrees: a rotated rectangle about its centre.
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  ThinWallGraph plate;
  node(plate, 0, 0);
  node(plate, c, s);
  branch(plate, 0, 1, 0.1);
  const double py = 0.5 * c + 0.05 * s, pz = 0.5 * s + 0.05 * c;
  const Case cases[] = {
      {"I", i_or_channel(b, tf, h, tw, false), {b / 2, b / 2, (h + tf) / 2, (h + tf) / 2}},
      {"box", box(0.4, 0.6, 0.02, 0.01, true), {0.205, 0.205, 0.31, 0.31}},
      {"inclined plate", plate, {py, py, pz, pz}},
  };
  for (const Case& k : cases) {
    const std::array<double, 4> d = extreme_fibres(k.graph, compute(k.graph).moments.centroid);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(d[i], k.expected[i], 1e-15) << k.name << " " << i;
  }
}

TEST(ThinWall, WallsOnOneLine) {
  ThinWallGraph g;
  node(g, 0, 0);
  node(g, 0.3, 0);
  node(g, 1.0, 0);
  branch(g, 0, 1, 0.01);
  branch(g, 1, 2, 0.02);
  const ThinWallProperties p = compute(g);
  EXPECT_EQ(p.shear_centre, (Point{0, 0}));
  EXPECT_FALSE(p.a_sz.has_value());
  EXPECT_TRUE(p.a_sy.has_value());
}

TEST(ThinWall, PrincipalAxesOfAnAngle) {
  // Equal-leg angle: legs along +y and +z from the corner, principal axis at 45 degrees.
  ThinWallGraph g;
  node(g, 0, 0);
  node(g, 0.1, 0);
  node(g, 0, 0.1);
  branch(g, 0, 1, 0.01);
  branch(g, 0, 2, 0.01);
  const ThinWallProperties p = compute(g);
  const double leg = 0.1 * 0.01;
  const double c = 0.025;  // centroid at a quarter of the leg
  const double iyz = 2 * leg * (0.05 - c) * (0 - c);
  EXPECT_NEAR(p.moments.iyz, iyz, 1e-15);
  EXPECT_NEAR(p.principal.angle, -std::numbers::pi / 4, 1e-12);
  EXPECT_NEAR(p.principal.i1 - p.principal.i2, 2 * std::abs(iyz), 1e-15);
}

}  // namespace
