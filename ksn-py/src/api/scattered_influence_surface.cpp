// The Python `ScatteredInfluenceSurface` class: the surface over deck nodes in any layout, read
// inside its Delaunay triangles, within the real deck or by inverse distances, and scanned by
// wheel patterns. Read-only.
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "api/influence_surface.hpp"
#include "core/declare.hpp"
#include "core/error.hpp"

namespace ksn::py {

namespace {

using analysis::Extreme;

std::vector<std::tuple<double, double>> points(const PyScatteredInfluenceSurface& self) {
  std::vector<std::tuple<double, double>> out;
  out.reserve(self.record.points.size());
  for (const PlanePoint& p : self.record.points) out.emplace_back(p.x, p.y);
  return out;
}

std::vector<double> values(const PyScatteredInfluenceSurface& self) { return self.record.values; }

std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> triangles(
    const PyScatteredInfluenceSurface& self) {
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> out;
  out.reserve(self.record.triangles.size());
  for (const DelaunayTriangle& t : self.record.triangles) out.emplace_back(t[0], t[1], t[2]);
  return out;
}

// A NaN coordinate would read as a point outside the hull, 0.0 or `None` as a real answer gives;
// an infinite one is outside the hull indeed.
double at(const PyScatteredInfluenceSurface& self, Real x, Real y) {
  return analysis::scatter_ordinate_at(self.record, x, y);
}

// An infinite `max_edge` admits every triangle; a NaN one would answer `None` everywhere.
std::optional<double> at_within_deck(const PyScatteredInfluenceSurface& self, Real x, Real y, Real max_edge) {
  return analysis::scatter_ordinate_within(self.record, x, y, max_edge);
}

// From a point at infinity every node is as far: a finite power reads their mean, its limit,
// but an infinite one has none (the nearest node's ordinate before the point goes, their mean
// after), so it is refused by name.
double at_idw(const PyScatteredInfluenceSurface& self, double x, double y, double power) {
  if ((std::isinf(x) || std::isinf(y)) && std::isinf(power) && !self.record.points.empty()) {
    raise_value_error(outside_domain_text(
        "at_idw", "power", OutsideDomain{"a finite number at a point at infinity", power}));
  }
  return analysis::scatter_idw(self.record, x, y, power);
}

double median_edge(const PyScatteredInfluenceSurface& self) { return analysis::scatter_median_edge(self.record); }

std::tuple<double, double, double, double> bbox(const PyScatteredInfluenceSurface& self) {
  const analysis::PlanBox b = analysis::scatter_bbox(self.record);
  return {b.x_lo, b.x_hi, b.y_lo, b.y_hi};
}

Extreme place_pattern(const PyScatteredInfluenceSurface& self, std::vector<WheelArg> wheels,
                      Omittable<std::uint64_t> steps_x, Omittable<std::uint64_t> steps_y) {
  const analysis::ScanRaster steps = scan_raster(steps_x.value_or(100), steps_y.value_or(20));
  return analysis::scatter_pattern_extreme(self.record, wheels_of(wheels), steps);
}

Extreme convoy(const PyScatteredInfluenceSurface& self, std::vector<WheelArg> wheels, Omittable<std::uint64_t> steps_x,
               Omittable<std::uint64_t> steps_y, Omittable<bool> both_sens) {
  const analysis::ScanRaster steps = scan_raster(steps_x.value_or(100), steps_y.value_or(20));
  return analysis::scatter_convoy_extreme(self.record, wheels_of(wheels), steps, both_sens.value_or(true));
}

constexpr Member scattered_influence_surface_members[] = {
    property<"ScatteredInfluenceSurface.points", points>("Deck node positions `(x, y)`."),
    property<"ScatteredInfluenceSurface.values", values>("Influence ordinate at each point (aligned with `points`)."),
    property<"ScatteredInfluenceSurface.triangles", triangles>(
        "Delaunay triangles (CCW vertex-index triples into `points`)."),
    method<"ScatteredInfluenceSurface.at(x, y)", at>(
        "Influence ordinate at `(x, y)` (barycentric; 0 outside the convex hull)."),
    method<"ScatteredInfluenceSurface.at_within_deck(x, y, max_edge)", at_within_deck>(
        "Ordinate at `(x, y)`, but `None` if `(x, y)` is outside the real deck (an interpolation\n"
        "triangle whose longest edge exceeds `max_edge` is treated as a hull-spanning gap)."),
    method<"ScatteredInfluenceSurface.at_idw(x, y, power)", at_idw>(
        "Inverse-distance-weighted alternative interpolant (power `p`).\n\n"
        "The weights are taken relative to the nearest point (the farthest for a negative power), so a far point\n"
        "or a high power never underflows them: an infinite power reads the nearest ordinate, and a point at\n"
        "infinity the mean of all ordinates, their limits. A point at infinity with an infinite power has no\n"
        "limit and is refused, naming `power`."),
    method<"ScatteredInfluenceSurface.median_edge()", median_edge>(
        "Characteristic mesh spacing (median triangle edge) — a good `max_edge` scale."),
    method<"ScatteredInfluenceSurface.bbox()", bbox>("Bounding box `(x0, x1, y0, y1)`."),
    method<"ScatteredInfluenceSurface.place_pattern(wheels, steps_x=100, steps_y=20)", place_pattern>(
        "Extreme `(max, min)` of a wheel pattern `(dx, dy, load)` anywhere from its first wheel entering the\n"
        "`bbox()` to its last leaving it.\n\n"
        "The extremes are exact for the surface, linear in each triangle: the summed effect is linear between\n"
        "the positions that put a wheel on a node or two wheels on triangle edges, so every such position is\n"
        "tried, and where a wheel stands on the hull the positions just off it (reading 0) count too. The\n"
        "raster of `steps_x × steps_y` increments adds its positions; it cannot change the extremes beyond\n"
        "rounding. Each step count is at most 1e9 (0 counts as 1), and `(steps_x + 1)(steps_y + 1)` at most\n"
        "1e9 + 1.\n"
        "A wheel whose dx or dy is not finite is refused, naming it: it would stand on the deck nowhere."),
    method<"ScatteredInfluenceSurface.convoy(wheels, steps_x=100, steps_y=20, both_sens=True)", convoy>(
        "Extreme `(max, min)` of a convoy of wheels over the deck (optionally both senses), each sense searched\n"
        "as `place_pattern` does, exactly.\n\n"
        "Each step count is at most 1e9 (0 counts as 1), and `(steps_x + 1)(steps_y + 1)` at most 1e9 + 1.\n"
        "A wheel whose dx or dy is not finite is refused, naming it: it would stand on the deck nowhere."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(ScatteredInfluenceSurface) = ksn::py::class_def<ksn::py::PyScatteredInfluenceSurface>({
    .name = "ScatteredInfluenceSurface",
    .doc = "A scattered / non-rectangular influence surface (`kestrane.ScatteredInfluenceSurface`) over a\n"
           "flat list of deck nodes (any layout), Delaunay-triangulated. Build via\n"
           "`Model.scattered_influence_surface(...)`.",
    .members = ksn::py::scattered_influence_surface_members,
});
