// The refusals of the thin-wall property computation, their texts and their order.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "ksn/thinwall/thin_wall_properties.hpp"
#include "wall_sections.hpp"

namespace {

using namespace ksn::thinwall;
using namespace ksn::thinwall::testing;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Case {
  const char* name;
  std::function<ThinWallGraph()> graph;
  std::string text;
};

ThinWallGraph plate() {
  ThinWallGraph g;
  node(g, 0, 0);
  node(g, 1, 0);
  branch(g, 0, 1, 0.01);
  return g;
}

TEST(ThinWallErrors, TextsAndOrder) {
  const Case cases[] = {
      {"no branch before a NaN node",
       [] {
         ThinWallGraph g;
         node(g, nan, 0);
         return g;
       },
       "wall graph has no branches"},
      {"NaN z",
       [] {
         ThinWallGraph g = plate();
         g.nodes[1].z = nan;
         return g;
       },
       "non-finite input: node.z"},
      {"missing node",
       [] {
         ThinWallGraph g = plate();
         g.branches[0].b = 5;
         return g;
       },
       "branch 0 references missing node 5"},
      {"NaN thickness",
       [] {
         ThinWallGraph g = plate();
         g.branches[0].t = nan;
         return g;
       },
       "non-finite input: branch.thickness"},
      {"zero thickness",
       [] {
         ThinWallGraph g = plate();
         g.branches[0].t = 0.0;
         return g;
       },
       "branch 0 has non-positive thickness 0"},
      {"negative thickness",
       [] {
         ThinWallGraph g = plate();
         g.branches[0].t = -0.25;
         return g;
       },
       "branch 0 has non-positive thickness -0.25"},
      {"zero length",
       [] {
         ThinWallGraph g = plate();
         node(g, 1, 0);
         branch(g, 1, 2, 0.01);
         return g;
       },
       "branch 1 has zero length"},
      {"cell names a missing branch",
       [] {
         ThinWallGraph g = box(0.4, 0.6, 0.01, 0.01, true);
         g.cells[0].edges[2].branch = 9;
         return g;
       },
       "cell 0 references missing branch 9"},
      {"cell of one edge",
       [] {
         ThinWallGraph g = box(0.4, 0.6, 0.01, 0.01, false);
         g.cells.push_back(ThinWallCell{{{0, 1}}});
         return g;
       },
       "cell 0 does not close"},
      {"broken chain",
       [] {
         ThinWallGraph g = box(0.4, 0.6, 0.01, 0.01, true);
         g.cells[0].edges[1].sign = -1;
         return g;
       },
       "cell 0 does not close"},
      {"loop stops short",
       [] {
         ThinWallGraph g = box(0.4, 0.6, 0.01, 0.01, true);
         g.cells[0].edges.pop_back();
         return g;
       },
       "cell 0 does not close"},
      {"clockwise cell",
       [] {
         ThinWallGraph g = box(0.4, 0.6, 0.01, 0.01, false);
         g.cells.push_back(ThinWallCell{{{3, -1}, {2, -1}, {1, -1}, {0, -1}}});
         return g;
       },
       "cell 0 has non-positive enclosed area -0.24"},
      // A loop of walls left open would be taken as a slit section, its J hundreds of
      // times too small: refused, naming the loop.
      {"fewer cells than loops",
       [] {
         ThinWallGraph g = two_cell_box(0.4, 0.6, 0.01);
         g.cells.pop_back();
         return g;
       },
       "branches 1, 2, 3, 6 close a loop that is not declared as a cell"},
      {"box without its cell", [] { return box(0.4, 0.6, 0.01, 0.01, false); },
       "branches 0, 1, 2, 3 close a loop that is not declared as a cell"},
      {"cell given twice",
       [] {
         ThinWallGraph g = box(0.4, 0.6, 0.01, 0.01, true);
         g.cells.push_back(g.cells[0]);
         return g;
       },
       "cell 1 adds no loop to the cells before it (a cell given twice)"},
      {"cell running along a stub and back",
       [] {
         ThinWallGraph g = box(0.4, 0.6, 0.01, 0.01, false);
         branch(g, 2, node(g, 0, 0), 0.01);
         g.cells.push_back(ThinWallCell{{{0, 1}, {1, 1}, {4, 1}, {4, -1}, {2, 1}, {3, 1}}});
         return g;
       },
       "cell 0 runs along branch 4 twice"},
      {"every wall of an I given twice",
       [] {
         ThinWallGraph g = i_or_channel(0.2, 0.02, 0.4, 0.01, false);
         const std::size_t n = g.branches.size();
         for (std::size_t k = 0; k < n; ++k) g.branches.push_back(g.branches[k]);
         return g;
       },
       "branches 0 and 5 overlap: a wall is given twice"},
      {"a wall reaching back along another",
       [] {
         ThinWallGraph g = plate();
         branch(g, node(g, 1.5, 0), node(g, 0.5, 0), 0.02);
         return g;
       },
       "branches 0 and 1 overlap: a wall is given twice"},
      {"disconnected walls",
       [] {
         ThinWallGraph g = plate();
         node(g, 0, 1);
         node(g, 1, 1);
         branch(g, 2, 3, 0.01);
         return g;
       },
       "non-finite input: sectorial omega (disconnected graph)"},
      // A node that no branch touches would shift the centroid's extreme fibres: refused.
      {"stray node after the wall",
       [] {
         ThinWallGraph g = plate();
         node(g, 5, 5);
         return g;
       },
       "non-finite input: sectorial omega (disconnected graph)"},
      {"stray node 0",
       [] {
         ThinWallGraph g;
         node(g, 5, 5);
         node(g, 0, 0);
         node(g, 1, 0);
         branch(g, 1, 2, 0.01);
         return g;
       },
       "non-finite input: sectorial omega (disconnected graph)"},
      {"stray node beside a closed cell",
       [] {
         ThinWallGraph g = box(0.4, 0.6, 0.01, 0.01, true);
         node(g, 2, 0);
         return g;
       },
       "non-finite input: sectorial omega (disconnected graph)"},
  };
  for (const Case& c : cases) {
    auto p = thin_wall_properties(c.graph());
    ASSERT_FALSE(p.has_value()) << c.name;
    EXPECT_EQ(p.error().message(), c.text) << c.name;
  }
}

// The compatibility of a cell's shear flow multiplies each wall's L/t by the edge's sign, so a
// sign of 0 or 2 would leave J and the shear centre alone and quietly change the shear areas.
TEST(ThinWallErrors, EdgeSignsOtherThanPlusOrMinusOneAreRefused) {
  struct Case {
    std::int8_t sign;
    const char* text;  // empty: accepted
  };
  const Case cases[] = {
      {1, ""},
      {0, "cell 0 edge 2 has sign 0, not +1 or -1"},
      {2, "cell 0 edge 2 has sign 2, not +1 or -1"},
      {-2, "cell 0 edge 2 has sign -2, not +1 or -1"},
      {127, "cell 0 edge 2 has sign 127, not +1 or -1"},
      {-128, "cell 0 edge 2 has sign -128, not +1 or -1"},
  };
  for (const Case& c : cases) {
    ThinWallGraph g = box(0.4, 0.6, 0.01, 0.01, false);
    g.cells.push_back(ThinWallCell{{{0, 1}, {1, 1}, {2, c.sign}, {3, 1}}});
    auto p = thin_wall_properties(g);
    if (*c.text == '\0') {
      ASSERT_TRUE(p.has_value()) << p.error().message();
      EXPECT_NEAR(p->j, 0.001152, 1e-15);
    } else {
      ASSERT_FALSE(p.has_value()) << int{c.sign};
      EXPECT_EQ(p.error().message(), c.text);
    }
  }
  // Every wall run backwards, by branches drawn from b to a: the same counter-clockwise loop.
  ThinWallGraph r = box(0.4, 0.6, 0.01, 0.01, false);
  for (ThinWallBranch& br : r.branches) std::swap(br.a, br.b);
  r.cells.push_back(ThinWallCell{{{0, -1}, {1, -1}, {2, -1}, {3, -1}}});
  auto p = thin_wall_properties(r);
  ASSERT_TRUE(p.has_value()) << p.error().message();
  EXPECT_NEAR(p->j, 0.001152, 1e-15);
  // A bad sign is named before the loop is chained, whatever else is wrong with the cell.
  ThinWallGraph g = box(0.4, 0.6, 0.01, 0.01, false);
  g.cells.push_back(ThinWallCell{{{0, 1}, {0, 0}}});
  EXPECT_EQ(thin_wall_properties(g).error().message(), "cell 0 edge 1 has sign 0, not +1 or -1");
}

}  // namespace
