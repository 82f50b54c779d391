// The capacity along a ray on the EN 1992-1-1 pivot diagram. Two unknowns place an ultimate
// plane: the direction of its curvature (the neutral-axis angle) and its pivot parameter q.
// For one curvature direction a scan of q and bisection put the plane's resultant on a
// cutting plane through the ray; the curvature direction is then turned until the resultant's
// component across the ray, within that cutting plane, vanishes, so the whole resultant
// (N, My, Mz) lies on the ray. A skew demand on a section bends about an axis that is not
// normal to the demand's moment, so keeping the curvature along the demand would leave the
// capacity off the ray.
#include <algorithm>
#include <cmath>
#include <expected>
#include <numbers>
#include <optional>

#include "checks.hpp"
#include "ksn/rc/state.hpp"
#include "ray_search.hpp"

namespace ksn::rc {

namespace {

using detail::MomentDirection;
using detail::Ray;
using detail::RayPoint;
using detail::RaySearch;

// Curvature directions are turned from the demand's moment by steps of 5° each way (1° when
// that finds nothing, as on coarse fibre grids where the component across the ray may change
// sign twice within a step), up to a half turn, until the component across the ray changes
// sign; then by the Illinois method.
constexpr double kAngleSteps[] = {std::numbers::pi / 36.0, std::numbers::pi / 180.0};
constexpr int kAngleIterations = 100;
constexpr int kEdgeHalvings = 20;
// The component across the ray, relative to the capacity's length, taken as on the ray.
constexpr double kRayTolerance = 1e-12;
// The same, accepted where the angle bracket has closed to adjacent doubles.
constexpr double kClosedTolerance = 1e-9;

RcSectionError no_bracket() { return RcSectionError{RcSectionError::RadialSearchBracket{}}; }

double dot(const RcForces& a, const RcForces& b) { return a.n * b.n + a.my * b.my + a.mz * b.mz; }
RcForces scaled(const RcForces& a, double k) { return {a.n * k, a.my * k, a.mz * k}; }
RcForces minus(const RcForces& a, const RcForces& b) { return {a.n - b.n, a.my - b.my, a.mz - b.mz}; }

// Every curvature direction's planes run from the uniform tension `t` (q = 0) to the uniform
// compression `k` (q = 3). The plane through the ray and the moment across the demand's cuts
// them on the ray's side for the curvature directions near the solution, unless the demand is
// nearly axial on a section whose uniform planes carry moments: then `t` and `k` may lie on one
// side of it, and some directions' planes never reach it. The plane through the ray that
// bisects the directions of `t` and `k` seen across the ray has them on either side, so every
// direction's planes cross it. False when `t` and `k` are seen in one direction, where no plane
// through the ray parts them.
bool cut_between_uniform_planes(Ray& ray, const RcForces& demand, const RcForces& t, const RcForces& k) {
  const RcForces d = scaled(demand, 1.0 / std::sqrt(dot(demand, demand)));
  const auto unit_across = [&](const RcForces& p) {
    const RcForces across = minus(p, scaled(d, dot(p, d)));
    const double length = std::sqrt(dot(across, across));
    return length > 0.0 ? scaled(across, 1.0 / length) : RcForces{};
  };
  const RcForces normal = minus(unit_across(t), unit_across(k));
  const double length = std::sqrt(dot(normal, normal));
  if (!(length > 1e-6)) return false;
  const RcForces nu = scaled(normal, 1.0 / length);
  ray.normal = nu;
  ray.across_unit = RcForces{d.my * nu.mz - d.mz * nu.my, d.mz * nu.n - d.n * nu.mz, d.n * nu.my - d.my * nu.n};
  return true;
}

struct Probe {
  double angle = 0.0;
  RayPoint point;
};

// Regula falsi on (angle, across) between two probes of opposite signs, the retained end's
// value halved when the same end is kept twice running (Illinois), until the component
// across the ray is within the tolerance.
std::expected<RcForces, RcSectionError> close_bracket(RaySearch& search, Probe a, Probe b) {
  double fa = a.point.across;
  double fb = b.point.across;
  int kept = 0;
  for (int i = 0; i < kAngleIterations; ++i) {
    const double lo = std::min(a.angle, b.angle), hi = std::max(a.angle, b.angle);
    double c = (a.angle * fb - b.angle * fa) / (fb - fa);
    if (!(c > lo && c < hi)) c = 0.5 * (a.angle + b.angle);
    if (!(c > lo && c < hi)) break;
    const bool nearer_a = std::abs(c - a.angle) <= std::abs(c - b.angle);
    const auto p = search.at_angle(c, nearer_a ? a.point.q : b.point.q);
    if (!p) return std::unexpected(no_bracket());
    const Probe probe{c, *p};
    if (std::abs(p->across) <= kRayTolerance) return p->forces;
    if ((p->across > 0.0) == (b.point.across > 0.0)) {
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
  // The bracket has closed: its nearer end is the solution unless the component across the ray
  // jumps there (the planes of neighbouring directions meet the cut on different branches).
  const Probe& nearer = std::abs(a.point.across) <= std::abs(b.point.across) ? a : b;
  if (std::abs(nearer.point.across) <= kClosedTolerance) return nearer.point.forces;
  return std::unexpected(no_bracket());
}

// Turns the curvature from the demand's moment until the resultant's component across the ray
// vanishes: both ways in turn, the way the first plane leans against first, each way up to a
// half turn or until its directions stop meeting the ray's side of the cut.
std::expected<RcForces, RcSectionError> on_the_ray(RaySearch& search, double step, bool& met) {
  const auto first = search.at_angle(0.0, std::nullopt);
  met = met || first.has_value();
  if (first && std::abs(first->across) <= kRayTolerance) return first->forces;
  const double leaning = first && first->across > 0.0 ? -1.0 : 1.0;
  for (const double side : {leaning, -leaning}) {
    std::optional<Probe> last;
    if (first) last = Probe{0.0, *first};
    const int steps = static_cast<int>(std::lround(std::numbers::pi / step));
    for (int k = 1; k <= steps; ++k) {
      const double angle = side * k * step;
      const auto p = search.at_angle(angle, last ? std::optional<double>(last->point.q) : std::nullopt);
      if (p) {
        met = true;
        if (std::abs(p->across) <= kRayTolerance) return p->forces;
        if (last && (p->across > 0.0) != (last->point.across > 0.0)) {
          if (auto found = close_bracket(search, *last, {angle, *p})) return found;
        }
        last = Probe{angle, *p};
        continue;
      }
      if (!last) continue;
      // This side's directions stop meeting the ray's side of the cut between the last probe
      // and this one, and the solution may lie just before that edge: close in on it.
      double beyond = angle;
      for (int i = 0; i < kEdgeHalvings; ++i) {
        const double mid = 0.5 * (last->angle + beyond);
        const auto e = search.at_angle(mid, last->point.q);
        if (!e) {
          beyond = mid;
          continue;
        }
        if (std::abs(e->across) <= kRayTolerance) return e->forces;
        if ((e->across > 0.0) != (last->point.across > 0.0)) {
          if (auto found = close_bracket(search, *last, {mid, *e})) return found;
        }
        last = Probe{mid, *e};
      }
      break;
    }
  }
  return std::unexpected(no_bracket());
}

}  // namespace

namespace {

std::expected<RcForces, RcSectionError> capacity_on_ray(const RcConcreteSection& section,
                                                        std::span<const RcRebar> rebars, RcForces direction,
                                                        RcEvaluationCount& count) {
  if (auto bad = detail::check_inputs(section, rebars, direction, true)) return std::unexpected(*bad);
  WorkingSection s = working_section(section, rebars);
  if (s.fibres.empty()) return std::unexpected(RcSectionError{RcSectionError::SingularSupTangent{}});
  const ParabolaRectangle& law = std::get<ParabolaRectangle>(section.law);

  Ray ray{direction.n, std::hypot(direction.my, direction.mz), {direction.my, direction.mz, 0.0}};
  ray.dir.f = ray.f;
  RcForces demand = direction;
  if (ray.f <= 1e-12 * std::max(std::abs(ray.n), detail::kTiny)) {
    const RcForces axial = detail::uniform_resultants(s, ray.n < 0.0 ? -law.eps_c2 : detail::kSteelLimit, count);
    const double m = std::hypot(axial.my, axial.mz);
    if (m <= 1e-12 * std::abs(axial.n)) return axial;
    // The uniform plane of an unsymmetric section carries a moment, so it lies off the axial
    // ray: search the ray for the point without moment, bending first against that moment.
    ray.dir = MomentDirection{-axial.my / m, -axial.mz / m, 1.0};
    ray.f = 0.0;
    demand = RcForces{direction.n, 0.0, 0.0};
  }
  // The finer steps only where the coarse ones met the ray's side of the cut at all.
  RaySearch search(s, law, ray, count);
  const auto search_cut = [&]() -> std::expected<RcForces, RcSectionError> {
    bool met = false;
    for (const double step : kAngleSteps) {
      auto found = on_the_ray(search, step, met);
      if (found || !met) return found;
    }
    return std::unexpected(no_bracket());
  };
  if (auto found = search_cut()) return found;
  if (!cut_between_uniform_planes(ray, demand, detail::uniform_resultants(s, detail::kSteelLimit, count),
                                  detail::uniform_resultants(s, -law.eps_c2, count))) {
    return std::unexpected(no_bracket());
  }
  return search_cut();
}

}  // namespace

std::expected<RcForces, RcSectionError> rc_capacity(const RcConcreteSection& section, std::span<const RcRebar> rebars,
                                                    RcForces direction) {
  RcEvaluationCount count;
  return rc_capacity(section, rebars, direction, count);
}

std::expected<RcForces, RcSectionError> rc_capacity(const RcConcreteSection& section, std::span<const RcRebar> rebars,
                                                    RcForces direction, RcEvaluationCount& count) {
  auto found = capacity_on_ray(section, rebars, direction, count);
  // A capacity is a positive multiple of the action; a point behind it (a degenerate section
  // whose resultants never reach the ray's side) is no answer.
  if (found && !(dot(*found, direction) > 0.0)) return std::unexpected(no_bracket());
  return found;
}

}  // namespace ksn::rc
