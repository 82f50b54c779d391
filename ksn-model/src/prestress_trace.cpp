// Tendon geometry: deviation forces of a polyline trace and their bar loads, and the
// passage-point eccentricity profile of parabolas with continuous slope.
#include <algorithm>
#include <cmath>

#include "ksn/model/prestress.hpp"
#include "ksn/text/number.hpp"

namespace ksn::model {

namespace {

using Vec = std::array<double, 3>;

/// Unit vector from a to b; a zero-length segment gives the zero vector.
Vec unit_between(const Vec& a, const Vec& b) {
  const Vec d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (len == 0.0) return Vec{0.0, 0.0, 0.0};
  return Vec{d[0] / len, d[1] / len, d[2] / len};
}

}  // namespace

// Each interior point receives the force times the change of unit direction there. With force 100
// and points (0,0,0), (3,0,-4), (6,0,0), the directions (0.6,0,-0.8) and (0.6,0,0.8) give
// (0,0,160).
std::vector<DeviationForce> CableTrace::deviation_forces() const {
  std::vector<DeviationForce> out;
  // Without an interior point there is no deviation; the early return also keeps the unsigned
  // size() - 2 below from wrapping around.
  if (points.size() < 3) return out;
  out.reserve(points.size() - 2);
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Vec u_in = unit_between(points[i - 1], points[i]);
    const Vec u_out = unit_between(points[i], points[i + 1]);
    out.push_back(
        DeviationForce{points[i], Vec{force * (u_out[0] - u_in[0]), force * (u_out[1] - u_in[1]),
                                      force * (u_out[2] - u_in[2])}});
  }
  return out;
}

std::vector<Load> CableTrace::equivalent_bar_loads(double length) const {
  std::vector<Load> loads;
  if (length <= 0.0 || points.empty()) return loads;
  const double x0 = points.front()[0];
  for (const DeviationForce& f : deviation_forces()) {
    BarConcentrated load;
    load.frame = LoadFrame::Local;
    load.bar = bar;
    // The position is a fraction of the length, measured along x from the first trace point: x0 =
    // 2, length 10 and a point at 7 give 0.5. Points beyond either end are moved to that end.
    load.at = std::clamp((f.point[0] - x0) / length, 0.0, 1.0);
    load.fx = f.force[0];
    load.fy = f.force[1];
    load.fz = f.force[2];
    loads.emplace_back(load);
  }
  return loads;
}

std::string PassageProfileError::message() const {
  switch (kind) {
    case Kind::TooFewPoints:
      return "a passage-point profile needs at least 3 points (a parabola)";
    case Kind::NotIncreasing:
      return "passage-point abscissae must be strictly increasing along the bar";
    case Kind::TooSteep:
      return "passage-point profile slope |e'| = " + text::real(slope) +
             " exceeds the small-slope limit (" + text::real(kPassageSlopeLimit) +
             "); use a full curvilinear CableTrace for a steep duct";
  }
  return {};
}

std::expected<PassageProfile, PassageProfileError> PassageProfile::from_points(
    const std::vector<std::pair<double, double>>& points) {
  using Kind = PassageProfileError::Kind;
  if (points.size() < 3) return std::unexpected(PassageProfileError{Kind::TooFewPoints, 0.0});
  // This must run before any fitting, since equal abscissae would put zeros in the divisors below.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    // Written negated so that a NaN abscissa is refused too.
    if (!(points[i].first < points[i + 1].first)) {
      return std::unexpected(PassageProfileError{Kind::NotIncreasing, 0.0});
    }
  }
  PassageProfile profile;
  {
    const auto [x0, e0] = points[0];
    const auto [x1, e1] = points[1];
    const auto [x2, e2] = points[2];
    // Lagrange denominators of the parabola through the first three points, expanded below into
    // a*x^2 + b*x + c. Points (0,0), (5,-0.2), (10,0) give a = 0.008, b = -0.08, c = 0.
    const double d0 = (x0 - x1) * (x0 - x2);
    const double d1 = (x1 - x0) * (x1 - x2);
    const double d2 = (x2 - x0) * (x2 - x1);
    ParabolaSegment s;
    s.x_start = x0;
    s.x_end = x2;
    s.a = e0 / d0 + e1 / d1 + e2 / d2;
    s.b = -((x1 + x2) * e0 / d0 + (x0 + x2) * e1 / d1 + (x0 + x1) * e2 / d2);
    s.c = x1 * x2 * e0 / d0 + x0 * x2 * e1 / d1 + x0 * x1 * e2 / d2;
    profile.segments.push_back(s);
  }
  // Each point after the third adds one parabola, so n points give n - 2 segments.
  for (std::size_t i = 1; i + 2 < points.size(); ++i) {
    // This reference points into the vector, so it must not be used after the push_back below,
    // which may move the elements.
    const ParabolaSegment& prev = profile.segments.back();
    const auto [ux, ue] = points[i + 1];
    const auto [vx, ve] = points[i + 2];
    // Start at u with the previous slope there, end at v.
    const double t = 2.0 * prev.a * ux + prev.b;
    const double h = vx - ux;
    ParabolaSegment s;
    s.x_start = ux;
    s.x_end = vx;
    // Follows from ve = ue + t*h + a*h^2. Continuing the example above to (15,0.3), t = 0.08 and h
    // = 5 give a = (0.3 - 0.4) / 25 = -0.004.
    s.a = ((ve - ue) - h * t) / (h * h);
    s.b = t - 2.0 * s.a * ux;
    s.c = ue + s.a * ux * ux - t * ux;
    profile.segments.push_back(s);
  }
  for (const ParabolaSegment& s : profile.segments) {
    for (const double x : {s.x_start, s.x_end}) {
      // The slope of a parabola is linear in x, so its largest magnitude on a segment lies at one
      // of the two ends.
      const double slope = std::abs(2.0 * s.a * x + s.b);
      if (slope > kPassageSlopeLimit) {
        return std::unexpected(PassageProfileError{Kind::TooSteep, slope});
      }
    }
  }
  return profile;
}

}  // namespace ksn::model
