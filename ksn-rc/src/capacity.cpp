// The capacity along a ray on the EN 1992-1-1 pivot diagram. Two unknowns place an ultimate
// plane: the direction of its curvature (the neutral-axis angle) and its pivot parameter q.
// For one curvature direction a scan of q and bisection put the plane's (N, moment along the
// demand's moment) on the demand's ratio; the curvature direction is then turned until the
// moment across the demand's vanishes, so the whole resultant (N, My, Mz) lies on the ray.
// A skew demand on a section bends about an axis that is not normal to the demand's moment,
// so keeping the curvature along the demand would leave the capacity off the ray.
#include <cmath>
#include <numbers>
#include <optional>

#include "checks.hpp"
#include "ksn/rc/state.hpp"
#include "pivot_diagram.hpp"

namespace ksn::rc {

namespace {

using detail::MomentDirection;
using detail::PivotDiagram;

constexpr int kScanSteps = 512;
constexpr int kBisections = 80;
// Curvature directions are searched up to a quarter turn from the demand's moment, by steps
// of 5° until the moment across the demand changes sign, then by the Illinois method.
constexpr double kAngleStep = std::numbers::pi / 36.0;
constexpr int kAngleSteps = 17;
constexpr int kAngleIterations = 100;
// The moment across the demand, relative to the capacity's length, taken as on the ray.
constexpr double kRayTolerance = 1e-12;

// The demand's ray: its N, the length `f` of its moment (0 for an axial ray) and the
// direction the moment is measured along.
struct Ray {
  double n = 0.0;
  double f = 0.0;
  MomentDirection dir;
};

// A plane of the pivot diagram with its cross value U (zero when the plane's N and moment
// along the ray's direction have the ray's ratio) and dot value S (> 0 on the ray's side).
struct Point {
  RcForces forces;
  double u = 0.0;
  double s = 0.0;
};

// The ultimate plane of one curvature direction whose resultant meets the ray's ratio, its
// pivot parameter and its moment across the ray relative to its length.
struct RayPoint {
  RcForces forces;
  double q = 0.0;
  double across = 0.0;
};

class RaySearch {
 public:
  RaySearch(WorkingSection& s, const ParabolaRectangle& law, const Ray& ray, RcEvaluationCount& count)
      : s_(s), law_(law), ray_(ray), count_(count) {}

  // The plane of the curvature turned by `angle` from the ray's moment direction; the scan of
  // q starts at the grid cell of `hint` and widens both ways, or runs from q = 0 without one.
  std::optional<RayPoint> at_angle(double angle, std::optional<double> hint) {
    const PivotDiagram pivots(s_, law_, angle == 0.0 ? ray_.dir : ray_.dir.turned(angle));
    const auto at = [&](int k) { return point(pivots, 3.0 * k / kScanSteps); };
    if (!hint) {
      Point lo = at(0);
      for (int k = 1; k <= kScanSteps; ++k) {
        const Point hi = at(k);
        if (brackets(lo, hi)) return bisect(pivots, 3.0 * (k - 1) / kScanSteps, lo, 3.0 * k / kScanSteps, hi);
        lo = hi;
      }
      return std::nullopt;
    }
    int k_lo = std::clamp(static_cast<int>(std::ceil(*hint * kScanSteps / 3.0)), 1, kScanSteps) - 1;
    int k_hi = k_lo + 1;
    Point lo = at(k_lo);
    Point hi = at(k_hi);
    if (brackets(lo, hi)) return bisect(pivots, 3.0 * k_lo / kScanSteps, lo, 3.0 * k_hi / kScanSteps, hi);
    while (k_lo > 0 || k_hi < kScanSteps) {
      if (k_lo > 0) {
        const Point below = at(k_lo - 1);
        if (brackets(below, lo)) return bisect(pivots, 3.0 * (k_lo - 1) / kScanSteps, below, 3.0 * k_lo / kScanSteps, lo);
        lo = below;
        --k_lo;
      }
      if (k_hi < kScanSteps) {
        const Point above = at(k_hi + 1);
        if (brackets(hi, above)) return bisect(pivots, 3.0 * k_hi / kScanSteps, hi, 3.0 * (k_hi + 1) / kScanSteps, above);
        hi = above;
        ++k_hi;
      }
    }
    return std::nullopt;
  }

 private:
  Point point(const PivotDiagram& pivots, double q) {
    Point p{pivots.resultants(s_, q, count_)};
    const double m_q = ray_.dir.along(p.forces);
    p.u = ray_.n * m_q - ray_.f * p.forces.n;
    p.s = ray_.f * m_q + ray_.n * p.forces.n;
    return p;
  }

  static bool brackets(const Point& lo, const Point& hi) {
    const bool opposite = (lo.u < 0.0 && hi.u > 0.0) || (lo.u > 0.0 && hi.u < 0.0);
    return (lo.u == 0.0 || hi.u == 0.0 || opposite) && (lo.s > 0.0 || hi.s > 0.0);
  }

  // Bisection keeping U's sign at the lower end (a zero counting as positive); the result is
  // the plane last taken as the upper end.
  RayPoint bisect(const PivotDiagram& pivots, double a, const Point& lo, double b, const Point& hi) {
    RcForces upper = hi.forces;
    const bool lo_positive = lo.u >= 0.0;
    for (int i = 0; i < kBisections; ++i) {
      const double mid = 0.5 * (a + b);
      if (mid == a || mid == b) break;
      const Point m = point(pivots, mid);
      if ((m.u >= 0.0) == lo_positive) {
        a = mid;
      } else {
        b = mid;
        upper = m.forces;
      }
    }
    const double length = std::sqrt(upper.n * upper.n + upper.my * upper.my + upper.mz * upper.mz);
    return RayPoint{upper, b, length > 0.0 ? ray_.dir.across(upper) / length : 0.0};
  }

  WorkingSection& s_;
  const ParabolaRectangle& law_;
  const Ray& ray_;
  RcEvaluationCount& count_;
};

RcSectionError no_bracket() { return RcSectionError{RcSectionError::RadialSearchBracket{}}; }

// Turns the curvature until the moment across the ray vanishes. That moment turns with the
// curvature, so the search steps away from the side the first plane's moment leans to, then
// closes the bracket by regula falsi with the Illinois halving.
std::expected<RcForces, RcSectionError> on_the_ray(RaySearch& search) {
  struct Probe {
    double angle = 0.0;
    RayPoint point;
  };
  const auto first = search.at_angle(0.0, std::nullopt);
  if (!first) return std::unexpected(no_bracket());
  if (std::abs(first->across) <= kRayTolerance) return first->forces;

  const double side = first->across > 0.0 ? -1.0 : 1.0;
  Probe a{0.0, *first};
  std::optional<Probe> b;
  for (int k = 1; k <= kAngleSteps && !b; ++k) {
    const double angle = side * k * kAngleStep;
    const auto p = search.at_angle(angle, a.point.q);
    if (!p) return std::unexpected(no_bracket());
    if (std::abs(p->across) <= kRayTolerance) return p->forces;
    if ((p->across > 0.0) != (a.point.across > 0.0)) {
      b = Probe{angle, *p};
    } else {
      a = Probe{angle, *p};
    }
  }
  if (!b) return std::unexpected(no_bracket());

  // Regula falsi on (angle, across) with the retained end's value halved when the same end is
  // kept twice running.
  double fa = a.point.across;
  double fb = b->point.across;
  int kept = 0;
  Probe best = std::abs(fa) <= std::abs(fb) ? a : *b;
  for (int i = 0; i < kAngleIterations; ++i) {
    double c = (a.angle * fb - b->angle * fa) / (fb - fa);
    const double lo = std::min(a.angle, b->angle), hi = std::max(a.angle, b->angle);
    if (!(c > lo && c < hi)) c = 0.5 * (a.angle + b->angle);
    if (!(c > lo && c < hi)) break;
    const bool nearer_a = std::abs(c - a.angle) <= std::abs(c - b->angle);
    const auto p = search.at_angle(c, nearer_a ? a.point.q : b->point.q);
    if (!p) return std::unexpected(no_bracket());
    const Probe probe{c, *p};
    if (std::abs(p->across) < std::abs(best.point.across)) best = probe;
    if (std::abs(p->across) <= kRayTolerance) break;
    if ((p->across > 0.0) == (b->point.across > 0.0)) {
      b = probe;
      fb = p->across;
      if (kept == -1) fa *= 0.5;
      kept = -1;
    } else {
      a = probe;
      fa = p->across;
      if (kept == 1) fb *= 0.5;
      kept = 1;
    }
  }
  return best.point.forces;
}

}  // namespace

std::expected<RcForces, RcSectionError> rc_capacity(const RcConcreteSection& section, std::span<const RcRebar> rebars,
                                                    RcForces direction) {
  RcEvaluationCount count;
  return rc_capacity(section, rebars, direction, count);
}

std::expected<RcForces, RcSectionError> rc_capacity(const RcConcreteSection& section, std::span<const RcRebar> rebars,
                                                    RcForces direction, RcEvaluationCount& count) {
  if (auto bad = detail::check_inputs(section, rebars, direction, true)) return std::unexpected(*bad);
  WorkingSection s = working_section(section, rebars);
  if (s.fibres.empty()) return std::unexpected(RcSectionError{RcSectionError::SingularSupTangent{}});
  const ParabolaRectangle& law = std::get<ParabolaRectangle>(section.law);

  Ray ray{direction.n, std::hypot(direction.my, direction.mz), {direction.my, direction.mz, 0.0}};
  ray.dir.f = ray.f;
  if (ray.f <= 1e-12 * std::max(std::abs(ray.n), detail::kTiny)) {
    const RcForces axial = detail::uniform_resultants(s, ray.n < 0.0 ? -law.eps_c2 : detail::kSteelLimit, count);
    const double m = std::hypot(axial.my, axial.mz);
    if (m <= 1e-12 * std::abs(axial.n)) return axial;
    // The uniform plane of an unsymmetric section carries a moment, so it lies off the axial
    // ray: search the ray for the point without moment, bending first against that moment.
    ray.dir = MomentDirection{-axial.my / m, -axial.mz / m, 1.0};
    ray.f = 0.0;
  }
  RaySearch search(s, law, ray, count);
  return on_the_ray(search);
}

}  // namespace ksn::rc
