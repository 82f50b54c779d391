// The ultimate plane of one curvature direction whose resultant lies on a cutting plane
// through the demand's ray: a scan of the pivot parameter and bisection.
#pragma once

#include <optional>

#include "pivot_diagram.hpp"

namespace ksn::rc::detail {

/// The demand's ray and the plane through it that the planes of one curvature direction are
/// cut by. The demand's N, the length `f` of its moment (0 for an axial ray) and the direction
/// `dir` the moment is measured along. The cutting plane is the one that holds the ray and the
/// moment across `dir` when `normal` is absent (then the cut value is the cross value of
/// (N, moment along `dir`) with (n, f)); otherwise it is the plane through the ray normal to
/// `normal`, with `across` the unit vector in it normal to the ray.
struct Ray {
  double n = 0.0;
  double f = 0.0;
  MomentDirection dir;
  std::optional<RcForces> normal;
  RcForces across_unit;

  /// Zero on the cutting plane.
  double cut(const RcForces& p) const {
    if (!normal) return n * dir.along(p) - f * p.n;
    return normal->n * p.n + normal->my * p.my + normal->mz * p.mz;
  }
  /// The component along the ray (times its length): > 0 on the ray's side.
  double along(const RcForces& p) const { return f * dir.along(p) + n * p.n; }
  /// The component across the ray within the cutting plane.
  double across(const RcForces& p) const {
    if (!normal) return dir.across(p);
    return across_unit.n * p.n + across_unit.my * p.my + across_unit.mz * p.mz;
  }
};

/// The plane of one curvature direction on the cutting plane, its pivot parameter and its
/// component across the ray relative to its length.
struct RayPoint {
  RcForces forces;
  double q = 0.0;
  double across = 0.0;
};

class RaySearch {
 public:
  RaySearch(WorkingSection& s, const ParabolaRectangle& law, const Ray& ray, RcEvaluationCount& count)
      : s_(s), law_(law), ray_(ray), count_(count) {}

  /// The plane of the curvature turned by `angle` from the ray's moment direction that meets
  /// the cutting plane on the ray's side. The scan of q (512 cells) starts at the cell of
  /// `hint` and widens both ways, or runs up from q = 0 without one; the first cell whose
  /// cut values change sign (or vanish) with a point on the ray's side is bisected.
  std::optional<RayPoint> at_angle(double angle, std::optional<double> hint);

 private:
  struct Point {
    RcForces forces;
    double cut = 0.0;
    double along = 0.0;
  };

  Point point(const PivotDiagram& pivots, double q);
  static bool brackets(const Point& lo, const Point& hi);
  RayPoint bisect(const PivotDiagram& pivots, double a, const Point& lo, double b, const Point& hi);

  WorkingSection& s_;
  const ParabolaRectangle& law_;
  const Ray& ray_;
  RcEvaluationCount& count_;
};

}  // namespace ksn::rc::detail
