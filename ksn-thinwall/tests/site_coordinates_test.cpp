// Sections drawn in site coordinates, far from the origin, in metres or millimetres and in
// either direction, have the properties of the same section drawn about the origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "ksn/thinwall/polygon.hpp"
#include "ksn/thinwall/thin_wall_properties.hpp"
#include "wall_sections.hpp"

namespace {

using namespace ksn::thinwall;
using namespace ksn::thinwall::testing;

// The origin, a site grid point a kilometre out, then 10, 100 and 1,000 km away (m).
constexpr Point kOffsets[] = {{0, 0}, {1000, -1000}, {1e4, 1e4}, {-1e5, 1e5}, {1e6, -1e6}};

// How a section is drawn: moved by `offset` (m), in units of `metre` per metre, its walls or
// boundaries run the other way when `reversed`.
struct Drawing {
  Point offset;
  double metre = 1.0;
  bool reversed = false;
};

std::string name(const Drawing& d) {
  return "offset (" + std::to_string(d.offset.y) + ", " + std::to_string(d.offset.z) + ") m, " +
         (d.metre == 1.0 ? "m" : "mm") + (d.reversed ? ", reversed" : "");
}

std::vector<Drawing> drawings() {
  std::vector<Drawing> out;
  for (const Point& offset : kOffsets) {
    for (const double metre : {1.0, 1000.0}) {
      for (const bool reversed : {false, true}) out.push_back({offset, metre, reversed});
    }
  }
  return out;
}

Point drawn(Point p, const Drawing& d) {
  return {(p.y + d.offset.y) * d.metre, (p.z + d.offset.z) * d.metre};
}

// `x` within rounding of `expected`, a value of the section of size `size` to the power `power`.
void near(double x, double expected, double size, int power, const std::string& what) {
  EXPECT_NEAR(x, expected, 1e-12 * std::max(std::abs(expected), std::pow(size, power))) << what;
}

// The walls drawn as `d` says: reversed, every branch runs from b to a and the cells run it
// with the opposite sign, so each cell still turns counter-clockwise.
ThinWallGraph drawn(const ThinWallGraph& g, const Drawing& d) {
  ThinWallGraph out = g;
  for (Point& p : out.nodes) p = drawn(p, d);
  for (ThinWallBranch& br : out.branches) {
    br.t *= d.metre;
    if (d.reversed) std::swap(br.a, br.b);
  }
  for (ThinWallCell& cell : out.cells) {
    for (ThinWallEdge& edge : cell.edges) {
      if (d.reversed) edge.sign = static_cast<std::int8_t>(-edge.sign);
    }
  }
  return out;
}

ThinWallProperties properties(const ThinWallGraph& g) {
  auto p = thin_wall_properties(g);
  EXPECT_TRUE(p.has_value()) << p.error().message();
  return p.value_or(ThinWallProperties{});
}

// A 1 m square box with walls of 10 mm and a 20 mm web; a channel; two cells side by side. Their coordinates are exact in binary at every offset, so the drawings differ only by
// where they lie.
TEST(SiteCoordinates, ThinWallSectionsKeepTheirProperties) {
  struct Fixture {
    const char* name;
    ThinWallGraph graph;
    double size;
  };
  const Fixture fixtures[] = {
      {"box", box(1.0, 1.0, 0.01, 0.01, true), 1.0},
      {"channel", i_or_channel(0.25, 0.02, 0.5, 0.01, true), 0.5},
      {"two cells", two_cell_box(0.5, 0.75, 0.01), 1.0},
  };
  ThinWallGraph heavy_web = fixtures[0].graph;
  heavy_web.branches[1].t = 0.02;
  const ThinWallProperties box_origin = properties(heavy_web);
  // The shear area of the box along z, against the figure the energy of its closed flow gives.
  ASSERT_TRUE(box_origin.a_sz);
  EXPECT_NEAR(*box_origin.a_sz, 0.0235075, 5e-8);

  std::vector<Fixture> all(std::begin(fixtures), std::end(fixtures));
  all.push_back({"box with a heavy web", heavy_web, 1.0});
  for (const Fixture& f : all) {
    const ThinWallProperties o = properties(f.graph);
    for (const Drawing& d : drawings()) {
      const ThinWallProperties p = properties(drawn(f.graph, d));
      const std::string what = std::string(f.name) + ", " + name(d);
      const double s = d.metre;
      const double size = f.size * s;
      near(p.moments.area, o.moments.area * s * s, size, 2, what + ": area");
      near(p.moments.centroid.y, (o.moments.centroid.y + d.offset.y) * s, size, 1, what + ": y_c");
      near(p.moments.centroid.z, (o.moments.centroid.z + d.offset.z) * s, size, 1, what + ": z_c");
      near(p.moments.iy, o.moments.iy * std::pow(s, 4), size, 4, what + ": iy");
      near(p.moments.iz, o.moments.iz * std::pow(s, 4), size, 4, what + ": iz");
      near(p.moments.iyz, o.moments.iyz * std::pow(s, 4), size, 4, what + ": iyz");
      near(p.principal.i1, o.principal.i1 * std::pow(s, 4), size, 4, what + ": I1");
      near(p.principal.i2, o.principal.i2 * std::pow(s, 4), size, 4, what + ": I2");
      near(p.j, o.j * std::pow(s, 4), size, 4, what + ": J");
      near(p.shear_centre.y, o.shear_centre.y * s, size, 1, what + ": y_sc");
      near(p.shear_centre.z, o.shear_centre.z * s, size, 1, what + ": z_sc");
      near(p.warping_constant, o.warping_constant * std::pow(s, 6), size, 6, what + ": I_w");
      ASSERT_EQ(p.a_sy.has_value(), o.a_sy.has_value()) << what;
      ASSERT_EQ(p.a_sz.has_value(), o.a_sz.has_value()) << what;
      if (o.a_sy) near(*p.a_sy, *o.a_sy * s * s, size, 2, what + ": a_sy");
      if (o.a_sz) near(*p.a_sz, *o.a_sz * s * s, size, 2, what + ": a_sz");
    }
  }
}

std::vector<Point> rectangle(double y0, double z0, double y1, double z1) {
  return {{y0, z0}, {y1, z0}, {y1, z1}, {y0, z1}};
}

std::vector<Point> drawn(std::vector<Point> loop, const Drawing& d) {
  for (Point& p : loop) p = drawn(p, d);
  if (d.reversed) std::reverse(loop.begin(), loop.end());
  return loop;
}

PolygonProperties properties(const PolygonSection& s) {
  auto p = polygon_section_properties(s);
  EXPECT_TRUE(p.has_value()) << p.error().message();
  return p.value_or(PolygonProperties{});
}

// A 0.6 × 0.4 m hollow rectangle with 20 mm walls, and an unequal L. A site drawing rounds their
// coordinates to the offset's digits; moved back (exactly, the points lying close to the offset)
// they are what the section is drawn as, and must give what the site drawing gives.
TEST(SiteCoordinates, PolygonSectionsKeepTheirProperties) {
  const PolygonSection hollow{rectangle(-0.3, -0.2, 0.3, 0.2), {rectangle(-0.28, -0.18, 0.28, 0.18)}};
  const PolygonSection l_shape{{{0, 0}, {0.4, 0}, {0.4, 0.1}, {0.1, 0.1}, {0.1, 0.3}, {0, 0.3}}, {}};
  const PolygonProperties closed_form = properties(hollow);
  EXPECT_NEAR(closed_form.moments.iy, (0.6 * 0.064 - 0.56 * 0.046656) / 12, 1e-16);
  for (const PolygonSection* section : {&hollow, &l_shape}) {
    for (const Drawing& d : drawings()) {
      PolygonSection site{drawn(section->exterior, d), {}};
      for (const std::vector<Point>& v : section->voids) site.voids.push_back(drawn(v, d));
      PolygonSection back = site;
      const Point offset{d.offset.y * d.metre, d.offset.z * d.metre};
      for (Point& p : back.exterior) p = Point{p.y - offset.y, p.z - offset.z};
      for (std::vector<Point>& v : back.voids) {
        for (Point& p : v) p = Point{p.y - offset.y, p.z - offset.z};
      }
      const PolygonProperties p = properties(site);
      const PolygonProperties o = properties(back);
      const std::string what = std::string(section == &hollow ? "hollow" : "L") + ", " + name(d);
      const double size = 0.6 * d.metre;
      near(p.moments.area, o.moments.area, size, 2, what + ": area");
      near(p.moments.centroid.y, o.moments.centroid.y + offset.y, size, 1, what + ": y_c");
      near(p.moments.centroid.z, o.moments.centroid.z + offset.z, size, 1, what + ": z_c");
      near(p.moments.iy, o.moments.iy, size, 4, what + ": iy");
      near(p.moments.iz, o.moments.iz, size, 4, what + ": iz");
      near(p.moments.iyz, o.moments.iyz, size, 4, what + ": iyz");
      near(p.principal.i1, o.principal.i1, size, 4, what + ": I1");
      near(p.principal.i2, o.principal.i2, size, 4, what + ": I2");
      if (section == &hollow) {
        // Within the rounding of the drawn coordinates to the offset's digits.
        const double drawing = 1e-16 * std::max(std::abs(d.offset.y), std::abs(d.offset.z)) / 0.02;
        EXPECT_NEAR(p.moments.iy / std::pow(d.metre, 4), closed_form.moments.iy,
                    (1e-12 + 4 * drawing) * closed_form.moments.iy)
            << what;
      }
    }
  }
}

}  // namespace
