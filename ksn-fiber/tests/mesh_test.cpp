// Voronoi fibre meshes: the unit-square fixtures, Voronoi properties over random germ sets and
// regular grids, the validation order, germ grids and the piecewise meshing of an L-shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "ksn/fiber/mesh.hpp"

namespace {

using namespace ksn::fiber;
using Points = std::vector<MeshPoint>;

// Edge k runs from vertex k to the next one, so edges 0 to 3 are the bottom, right, top and left
// sides. The vertices go counter-clockwise, as the mesher requires.
const Points kSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// Area 3, with the re-entrant corner at vertex 3, the point (1, 1).
const Points kLShape{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

// Turns a refusal into an exception, which fails the running test with the mesher's own message
// and lets the tests use the mesh directly.
FiberMesh mesh(const Points& polygon, const Points& germs, double min_facet = 0.0) {
  auto m = voronoi_fiber_mesh(polygon, germs, min_facet);
  if (!m) throw std::runtime_error(m.error().message());
  return *m;
}

// The counterpart for refusals: it returns the message, or "built" if a mesh came out.
std::string error_text(const Points& polygon, const Points& germs, double min_facet = 0.0) {
  auto m = voronoi_fiber_mesh(polygon, germs, min_facet);
  return m ? std::string("built") : m.error().message();
}

double sum(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

TEST(FiberMesh, UnitSquareWithOneGerm) {
  const FiberMesh m = mesh(kSquare, {{0.5, 0.5}});
  // Exact comparison works because the coordinates and results here are exact in binary.
  EXPECT_EQ(m.areas, std::vector<double>{1.0});
  EXPECT_TRUE(m.facets.empty());
  // Each entry gives cell, polygon edge, facet length and the germ's distance from that edge. The
  // single cell owns all four sides, each 1 long and 0.5 away.
  const std::vector<BoundaryFacet> expected{{0, 0, 1, 0.5}, {0, 1, 1, 0.5}, {0, 2, 1, 0.5}, {0, 3, 1, 0.5}};
  EXPECT_EQ(m.boundary_facets, expected);
  EXPECT_EQ(m.on_boundary, std::vector<std::uint8_t>{1});
  EXPECT_EQ(m.cell_facets, std::vector<std::vector<CellFacet>>{{}});
  // With no minimum facet given, the cutoff is 1e-12 of the diagonal of the section's bounding
  // box.
  EXPECT_EQ(m.facet_cutoff, 1e-12 * std::sqrt(2.0));
  EXPECT_EQ(m.polygon, kSquare);
}

TEST(FiberMesh, UnitSquareWithTwoGerms) {
  const FiberMesh m = mesh(kSquare, {{0.25, 0.5}, {0.75, 0.5}});
  EXPECT_EQ(m.areas, (std::vector<double>{0.5, 0.5}));
  // The cells meet on the line y = 0.5, a facet of length 1 between germs 0.5 apart. It is listed
  // once, with the lower cell index first.
  EXPECT_EQ(m.facets, (std::vector<InternalFacet>{{0, 1, 1, 0.5}}));
  const std::vector<BoundaryFacet> expected{{0, 0, 0.5, 0.5}, {0, 2, 0.5, 0.5}, {0, 3, 1, 0.25},
                                            {1, 0, 0.5, 0.5}, {1, 1, 1, 0.25},  {1, 2, 0.5, 0.5}};
  EXPECT_EQ(m.boundary_facets, expected);
  // Here the same facet appears twice, once in each cell's list, as the neighbour and the length.
  EXPECT_EQ(m.cell_facets, (std::vector<std::vector<CellFacet>>{{{1, 1.0}}, {{0, 1.0}}}));
  EXPECT_EQ(m.on_boundary, (std::vector<std::uint8_t>{1, 1}));
}

// Random germs strictly inside convex polygons: the cells tile the polygon, both sides see a
// facet alike, and the facet lists keep their orders.
TEST(FiberMesh, VoronoiPropertiesOfRandomGerms) {
  struct Case {
    Points polygon;
    std::size_t germs;
    unsigned seed;
  };
  const std::vector<Case> cases{
      {kSquare, 50, 1},
      {{{0, 0}, {3, 0}, {0, 1}}, 200, 2},
      {{{1, 0}, {0.5, 0.866}, {-0.5, 0.866}, {-1, 0}, {-0.5, -0.866}, {0.5, -0.866}}, 500, 3},
      {{{-0.15, -0.25}, {0.15, -0.25}, {0.15, 0.25}, {-0.15, 0.25}}, 1000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    double ymin = 1e300, ymax = -1e300, zmin = 1e300, zmax = -1e300, twice = 0.0;
    for (std::size_t k = 0; k < c.polygon.size(); ++k) {
      const MeshPoint a = c.polygon[k], b = c.polygon[(k + 1) % c.polygon.size()];
      ymin = std::min(ymin, a.y), ymax = std::max(ymax, a.y), zmin = std::min(zmin, a.z), zmax = std::max(zmax, a.z);
      // The shoelace sum is twice the signed area and positive for counter-clockwise vertices. The
      // triangle of the second case gives 3, hence an area of 1.5.
      twice += a.y * b.z - a.z * b.y;
    }
    // The seed fixes the generator's sequence, but the standard leaves the distribution's
    // algorithm to the library. The germs may differ between platforms, so the checks below are
    // properties that hold for any set of them.
    std::mt19937_64 rng(c.seed);
    std::uniform_real_distribution<double> uy(ymin, ymax), uz(zmin, zmax);
    Points germs;
    // Points are drawn from the bounding box and kept only if they fall inside the polygon, until
    // there are enough.
    while (germs.size() < c.germs) {
      const MeshPoint p{uy(rng), uz(rng)};
      bool inside = true;
      for (std::size_t k = 0; k < c.polygon.size(); ++k) {
        const MeshPoint a = c.polygon[k], b = c.polygon[(k + 1) % c.polygon.size()];
        // The cross product is positive to the left of a counter-clockwise edge and equals edge
        // length times distance. Asking for more than 1e-6 keeps germs clear of the boundary,
        // where the mesher refuses them.
        inside = inside && (b.y - a.y) * (p.z - a.z) - (b.z - a.z) * (p.y - a.y) > 1e-6;
      }
      if (inside) germs.push_back(p);
    }
    const FiberMesh m = mesh(c.polygon, germs);
    EXPECT_EQ(m.germs, germs);
    EXPECT_NEAR(sum(m.areas), twice / 2.0, 1e-12 * twice / 2.0);
    const double l = std::hypot(ymax - ymin, zmax - zmin);
    for (std::size_t h = 0; h < m.cell_facets.size(); ++h) {
      // If cell h lists q as a neighbour, q must list h with the same length. The ASSERT has to
      // come before the iterator is dereferenced.
      for (const auto& [q, length] : m.cell_facets[h]) {
        const auto& other = m.cell_facets[q];
        const auto it = std::find_if(other.begin(), other.end(), [&](const CellFacet& f) { return f.first == h; });
        ASSERT_NE(it, other.end());
        EXPECT_NEAR(it->second, length, 1e-12 * l);
      }
    }
    for (std::size_t f = 1; f < m.facets.size(); ++f) {
      const InternalFacet& a = m.facets[f - 1];
      const InternalFacet& b = m.facets[f];
      // The order is strict in the pair (i, j), so this also rules out a pair listed twice.
      EXPECT_TRUE(a.i < b.i || (a.i == b.i && a.j < b.j));
    }
    for (const InternalFacet& f : m.facets) EXPECT_LT(f.i, f.j);
    for (std::size_t f = 1; f < m.boundary_facets.size(); ++f) {
      // Equal neighbours are allowed here, because a cell in a corner has a facet on more than one
      // edge.
      EXPECT_LE(m.boundary_facets[f - 1].cell, m.boundary_facets[f].cell);
    }
    for (std::size_t h = 0; h < germs.size(); ++h) {
      const bool owns = std::any_of(m.boundary_facets.begin(), m.boundary_facets.end(),
                                    [&](const BoundaryFacet& f) { return f.cell == h; });
      // The flag must be set exactly for the cells that own at least one boundary facet.
      EXPECT_EQ(m.on_boundary[h] != 0, owns);
    }
  }
}

// Germs on a regular grid: every cell is a grid rectangle; the diagonal neighbours of the
// cocircular quadruples touch only at a corner and leave no facet.
TEST(FiberMesh, RegularGridGivesRectangles) {
  const double w = 0.3, h = 0.5;
  const std::size_t ny = 6, nz = 10;
  const double dy = w / 6, dz = h / 10;
  const Points rect{{0, 0}, {w, 0}, {w, h}, {0, h}};
  Points germs;
  for (std::size_t r = 0; r < nz; ++r) {
    // Germs are numbered row by row with y running fastest, so the neighbour in y is i + 1 and the
    // neighbour in z is i + ny. The facet checks below rely on this.
    for (std::size_t c = 0; c < ny; ++c) germs.push_back({(c + 0.5) * dy, (r + 0.5) * dz});
  }
  const FiberMesh m = mesh(rect, germs);
  for (double a : m.areas) EXPECT_NEAR(a, dy * dz, 1e-14);
  // Five facets in each of 10 rows plus six in each of 9 row gaps: 50 + 54 = 104. A facet between
  // diagonal neighbours would raise the count.
  EXPECT_EQ(m.facets.size(), (ny - 1) * nz + ny * (nz - 1));
  for (const InternalFacet& f : m.facets) {
    if (f.j == f.i + 1) {
      EXPECT_NEAR(f.length, dz, 1e-14);
      EXPECT_NEAR(f.distance, dy, 1e-14);
    } else {
      // A diagonal pair would differ by ny + 1 or ny - 1 and stop the test here.
      ASSERT_EQ(f.j, f.i + ny);
      EXPECT_NEAR(f.length, dy, 1e-14);
      EXPECT_NEAR(f.distance, dz, 1e-14);
    }
  }
  // 12 + 20 = 32 facets; the corner cells count twice, once for each side they touch.
  EXPECT_EQ(m.boundary_facets.size(), 2 * ny + 2 * nz);
}

TEST(FiberMesh, ValidationOrderAndTexts) {
  const double nan = std::nan("");
  const Points clockwise{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const Points centre{{0.5, 0.5}};
  struct Case {
    Points polygon;
    Points germs;
    double min_facet;
    std::string text;
  };
  // Several cases break more than one rule and so fix the order of the checks. The first polygon
  // is clockwise and holds a NaN, and the NaN is reported. In the germ list with two bad entries,
  // germ 3 on the edge is named before germ 4 outside.
  const std::vector<Case> cases{
      {{{0, 0}, {0, 1}, {1, 1}, {1, nan}}, centre, 0.0, "non-finite coordinate or parameter"},
      {kSquare, {{0.5, nan}}, 0.0, "non-finite coordinate or parameter"},
      {kSquare, centre, INFINITY, "non-finite coordinate or parameter"},
      {{{0, 0}, {0, 1}, {1, nan}}, {}, 0.0, "non-finite coordinate or parameter"},
      {clockwise, centre, 0.0, "section polygon must be counter-clockwise"},
      {{{0, 0}, {1, 0}}, centre, 0.0,
       "section polygon is degenerate (fewer than 3 vertices, zero area, or a zero-length edge)"},
      {{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, centre, 0.0,
       "section polygon is degenerate (fewer than 3 vertices, zero area, or a zero-length edge)"},
      {{{0, 0}, {1, 0}, {2, 0}}, centre, 0.0,
       "section polygon is degenerate (fewer than 3 vertices, zero area, or a zero-length edge)"},
      {kLShape, centre, 0.0, "section polygon must be convex (decompose non-convex sections)"},
      {kSquare, {}, 0.0, "fiber mesh needs at least one germ"},
      {kSquare, {{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}, {0.5, 0.0}, {2, 2}}, 0.0,
       "germ 3 is outside or on the boundary of the section polygon"},
      {kSquare, {{0.0, 0.5}}, 0.0, "germ 0 is outside or on the boundary of the section polygon"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(c.polygon, c.germs, c.min_facet), c.text);
  // Collinear vertices along an edge pass; the cell's side is reported per polygon edge.
  const FiberMesh m = mesh({{0, 0}, {0.5, 0}, {1, 0}, {1, 1}, {0, 1}}, centre);
  // The extra vertex splits the bottom side into edges 0 and 1, each 0.5 long, and moves the
  // right, top and left sides to edges 2, 3 and 4.
  const std::vector<BoundaryFacet> expected{
      {0, 0, 0.5, 0.5}, {0, 1, 0.5, 0.5}, {0, 2, 1, 0.5}, {0, 3, 1, 0.5}, {0, 4, 1, 0.5}};
  EXPECT_EQ(m.boundary_facets, expected);
}

TEST(FiberMesh, CoincidentGermsWithinTheTolerance) {
  const double l = std::sqrt(2.0);
  Points germs{{0.1, 0.1}, {0.2, 0.8}, {0.5, 0.5}, {0.8, 0.2}, {0.8, 0.8}, {0.5, 0.5}};
  // Offsets are fractions of the square's diagonal. Shifts of 0.5e-9 and 0.7e-9 count as
  // coincident, along y as well as z, and 1e-8 does not. The two germs are not next to each other
  // in the list, so the search must reach beyond list neighbours.
  germs[5] = {0.5 + 0.5e-9 * l, 0.5};
  EXPECT_EQ(error_text(kSquare, germs), "germs 2 and 5 (nearly) coincide");
  germs[5] = {0.5, 0.5 - 0.7e-9 * l};
  EXPECT_EQ(error_text(kSquare, germs), "germs 2 and 5 (nearly) coincide");
  germs[5] = {0.5 + 1e-8 * l, 0.5};
  EXPECT_EQ(error_text(kSquare, germs), "built");
}

TEST(FiberMesh, LargeMinFacetCullsEveryFacet) {
  const Points germs{{0.2, 0.3}, {0.7, 0.2}, {0.6, 0.8}, {0.3, 0.7}};
  const FiberMesh all = mesh(kSquare, germs);
  // No facet in the unit square is 10 long, so this minimum drops them all from the facet lists.
  const FiberMesh none = mesh(kSquare, germs, 10.0);
  EXPECT_FALSE(all.facets.empty());
  EXPECT_TRUE(none.facets.empty());
  EXPECT_TRUE(none.boundary_facets.empty());
  // The flags follow the boundary facets that were kept, so they are zero although these cells
  // touch the sides.
  EXPECT_EQ(none.on_boundary, std::vector<std::uint8_t>(4, 0));
  EXPECT_EQ(none.areas, all.areas);
  // Areas and the neighbour lists per cell ignore the minimum; only the facet lists and the
  // boundary flags respond to it.
  EXPECT_EQ(none.cell_facets, all.cell_facets);
  EXPECT_EQ(none.facet_cutoff, 10.0);
  // A negative floor acts as none.
  EXPECT_EQ(mesh(kSquare, germs, -1.0), all);
}

TEST(GermGrid, RowsOfCellCentres) {
  // The width 1 is divided into 2 cells of 0.5, with germs at their centres, and y runs fastest.
  EXPECT_EQ(*germ_grid(kSquare, 0.5), (Points{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}));
  // 1 / 0.4 = 2.5 is rounded up to 3 cells per direction, so the real spacing is 1/3 and the
  // centres lie at 1/6, 1/2 and 5/6.
  const Points nine = *germ_grid(kSquare, 0.4);
  ASSERT_EQ(nine.size(), 9u);
  const double at[3] = {1.0 / 6.0, 0.5, 5.0 / 6.0};
  for (std::size_t k = 0; k < 9; ++k) {
    EXPECT_NEAR(nine[k].y, at[k % 3], 1e-15);
    EXPECT_NEAR(nine[k].z, at[k / 3], 1e-15);
  }
  EXPECT_EQ(*germ_grid(kSquare, 2.0), (Points{{0.5, 0.5}}));
  // Clockwise, flat and empty polygons give an empty grid and not an error.
  EXPECT_TRUE(germ_grid(Points{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 0.5)->empty());
  EXPECT_TRUE(germ_grid(Points{{0, 0}, {1, 0}, {2, 0}}, 0.5)->empty());
  EXPECT_TRUE(germ_grid(Points{}, 0.5)->empty());
  // A zero spacing throws, unlike the oversized grid of the next test, which comes back as an
  // error value.
  EXPECT_THROW((void)germ_grid(kSquare, 0.0), std::logic_error);
}

TEST(GermGrid, TinySpacingIsRefusedAtOnce) {
  // 1 / 1e-9 gives 1e9 points per direction, far too many to generate, so the count has to be
  // checked before any point is made.
  const auto grid = germ_grid(kSquare, 1e-9);
  ASSERT_FALSE(grid);
  EXPECT_EQ(grid.error().message(),
            "germ grid of 1000000000 x 1000000000 candidate points at spacing 0.000000001 exceeds the limit of 10000000");
  // The polygon mesher hands on the grid's error unchanged for a convex section, and it refuses
  // the L-shape at this spacing too.
  EXPECT_EQ(mesh_simple_polygon(kSquare, 1e-9, 0.0).error(), grid.error());
  EXPECT_FALSE(mesh_simple_polygon(kLShape, 1e-9, 0.0));
}

TEST(SimplePolygonMesh, RightTriangleFallsBackOnTheVertexMean) {
  // The grid has one candidate, the centre (0.5, 0.5) of the bounding box. It lies on the sloping
  // side and not inside, so the mean of the vertices serves as the germ.
  const auto m = mesh_simple_polygon(Points{{0, 0}, {1, 0}, {0, 1}}, 1.0, 0.0);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->germs.size(), 1u);
  EXPECT_EQ(m->germs[0], (MeshPoint{1.0 / 3.0, 1.0 / 3.0}));
  EXPECT_DOUBLE_EQ(m->areas[0], 0.5);
}

TEST(SimplePolygonMesh, ConvexPolygonIsOneVoronoiMesh) {
  const Points hexagon{{1, 0}, {0.5, 0.866}, {-0.5, 0.866}, {-1, 0}, {-0.5, -0.866}, {0.5, -0.866}};
  for (const double spacing : {0.1, 0.37}) {
    const auto m = mesh_simple_polygon(hexagon, spacing, 1e-6);
    ASSERT_TRUE(m);
    // For a convex polygon the result must equal the two steps done by hand, grid first and mesh
    // second. The spacing 0.37 does not divide the width of 2, so the rounding of the cell count
    // is covered as well.
    EXPECT_EQ(*m, mesh(hexagon, *germ_grid(hexagon, spacing), 1e-6));
  }
}

TEST(SimplePolygonMesh, LShapeIsMeshedByEars) {
  // One germ per ear at a coarse spacing, in cutting order: the ear's centroid where the
  // centre of its box lies on an edge, else that centre (third ear).
  const auto coarse = mesh_simple_polygon(kLShape, 10.0, 0.0);
  ASSERT_TRUE(coarse);
  const auto centroid = [](MeshPoint a, MeshPoint b, MeshPoint c) {
    return MeshPoint{(a.y + b.y + c.y) / 3.0, (a.z + b.z + c.z) / 3.0};
  };
  const Points& p = kLShape;
  // The third ear is (0,0), (1,1), (0,2). Its box centre (0.5, 1) lies inside, whereas the box
  // centres of the other three fall on their slanted sides.
  EXPECT_EQ(coarse->germs,
            (Points{centroid(p[0], p[1], p[2]), centroid(p[0], p[2], p[3]), {0.5, 1.0}, centroid(p[3], p[4], p[5])}));
  // Cells of different ears are not linked across a seam, so four ears with one cell each have no
  // internal facet.
  EXPECT_TRUE(coarse->facets.empty());
  // Edges are collected per cell in the numbering of the whole L-shape, not of the single ear.
  std::vector<std::vector<std::size_t>> edges(4);
  for (const BoundaryFacet& f : coarse->boundary_facets) edges[f.cell].push_back(f.edge);
  EXPECT_EQ(edges, (std::vector<std::vector<std::size_t>>{{0, 1}, {2}, {5}, {3, 4}}));

  // Finer: the boundary facets cover each polygon edge exactly, the seams carry none.
  const auto fine = mesh_simple_polygon(kLShape, 0.1, 0.0);
  ASSERT_TRUE(fine);
  EXPECT_NEAR(sum(fine->areas), 3.0, 1e-12);
  // Adds up the facet lengths per polygon edge. A seam reported as boundary would make a sum too
  // long, and a missing facet would make it too short.
  std::vector<double> covered(6, 0.0);
  for (const BoundaryFacet& f : fine->boundary_facets) covered[f.edge] += f.length;
  const std::vector<double> lengths{2, 1, 1, 1, 1, 2};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(covered[k], lengths[k], 1e-12);
  // The strict order must also hold after the meshes of the separate ears are joined.
  for (std::size_t f = 1; f < fine->facets.size(); ++f) {
    EXPECT_TRUE(fine->facets[f - 1].i < fine->facets[f].i ||
                (fine->facets[f - 1].i == fine->facets[f].i && fine->facets[f - 1].j < fine->facets[f].j));
  }
  EXPECT_EQ(fine->polygon, kLShape);
  // The cutoff comes from the bounding box of the whole section, 2 by 2 with diagonal √8, and not
  // from that of an ear.
  EXPECT_EQ(fine->facet_cutoff, 1e-12 * std::sqrt(8.0));
}

// A section drawn in site coordinates meshes into the cells it has drawn near the origin. Summed
// about the origin, a cell 100 km out lost its area to the cancellation of cross products of
// 1e10 m², and 1,000 km out the cells no longer tiled the section.
TEST(SimplePolygonMesh, SiteCoordinatesMeshAsNearTheOrigin) {
  const Points rectangle{{-0.3, -0.2}, {0.3, -0.2}, {0.3, 0.2}, {-0.3, 0.2}};
  const Points l_shape{{-0.3, -0.2}, {0.3, -0.2}, {0.3, 0.0}, {-0.1, 0.0}, {-0.1, 0.2}, {-0.3, 0.2}};
  for (const Points& section : {rectangle, l_shape}) {
    for (const MeshPoint offset : {MeshPoint{1000, -1000}, MeshPoint{1e5, 1e5}, MeshPoint{-1e6, 1e6}}) {
      SCOPED_TRACE(offset.y);
      Points site;
      for (const MeshPoint& p : section) site.push_back({p.y + offset.y, p.z + offset.z});
      // Moved back exactly (its points lie close to the offset): the section the site drawing is.
      Points here;
      for (const MeshPoint& p : site) here.push_back({p.y - offset.y, p.z - offset.z});
      const auto far = mesh_simple_polygon(site, 0.05, 0.0);
      // The reference is meshed from the points moved back, not from the original section. The
      // rounding caused by adding the offset is then in both inputs and does not count as a
      // difference.
      const auto near = mesh_simple_polygon(here, 0.05, 0.0);
      ASSERT_TRUE(far) << far.error().message();
      ASSERT_TRUE(near) << near.error().message();
      ASSERT_EQ(far->areas.size(), near->areas.size());
      // The cells' corners round to the offset's last digit (1.2e-10 m at 1,000 km) along their
      // 0.2 m perimeters.
      const double digit = 2.3e-16 * std::max(std::abs(offset.y), std::abs(offset.z));
      for (std::size_t k = 0; k < far->areas.size(); ++k) {
        // For the offset of 1e6 the digit is 2.3e-10, which allows a difference of 1.84e-10 m²
        // against the 0.0025 m² of a 0.05 m square.
        EXPECT_NEAR(far->areas[k], near->areas[k], 1e-15 + 4 * digit * 0.2) << k;
      }
      EXPECT_NEAR(sum(far->areas), sum(near->areas), 1e-14 + 4 * digit * 10.0);
    }
  }
}

TEST(SimplePolygonMesh, InputRefusals) {
  const auto text = [](const Points& polygon, double spacing) {
    auto m = mesh_simple_polygon(polygon, spacing, 0.0);
    return m ? std::string("built") : m.error().message();
  };
  // A zero, negative or NaN spacing comes back as an error value with the same text; germ_grid
  // called directly throws for zero.
  EXPECT_EQ(text(kSquare, 0.0), "non-finite coordinate or parameter");
  EXPECT_EQ(text(kSquare, -1.0), "non-finite coordinate or parameter");
  EXPECT_EQ(text(kSquare, std::nan("")), "non-finite coordinate or parameter");
  EXPECT_EQ(text({{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 0.5), "section polygon must be counter-clockwise");
  EXPECT_EQ(text({{0, 0}, {1, 0}}, 0.5),
            "section polygon is degenerate (fewer than 3 vertices, zero area, or a zero-length edge)");
  // Three collinear points have zero area, and here that is reported as a wrong orientation.
  // voronoi_fiber_mesh calls the same points degenerate, so the two functions must not be assumed
  // to give the same text.
  EXPECT_EQ(text({{0, 0}, {1, 0}, {2, 0}}, 0.5), "section polygon must be counter-clockwise");
}

}  // namespace
