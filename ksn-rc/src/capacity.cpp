// The capacity along a ray on the EN 1992-1-1 pivot diagram: a scan of the pivot
// parameter q in [0, 3] (pivot A: steel at 0.045; B: concrete at eps_cu2; C: the point
// that stays at eps_c2 up to the uniform plane) for the plane whose resultants lie on the
// ray, then bisection.
#include <algorithm>
#include <cmath>
#include <limits>

#include "checks.hpp"
#include "fibre_pass.hpp"
#include "ksn/rc/state.hpp"

namespace ksn::rc {

namespace {

constexpr double kSteelLimit = 0.045;
constexpr int kScanSteps = 512;
constexpr int kBisections = 80;
constexpr double kTiny = std::numeric_limits<double>::min();

RcForces uniform(const WorkingSection& s, double eps, RcEvaluationCount& count) {
  ++count.planes;
  return detail::integrate<false>(s, [eps](const WorkingFibre&) { return eps; }).forces;
}

// The loading direction in the moment plane: the fibre coordinate x = (mz·y - my·z) / f
// grows towards the fibres the moment compresses, and a plane's moment along the ray is
// (My·my + Mz·mz) / f. `f` is |(my, mz)| for a demand with moments and 1 for a unit vector.
struct MomentDirection {
  double my = 0.0;
  double mz = 0.0;
  double f = 1.0;
};

// The pivot planes of one direction, by the strain e_top at x_top and e_s at x_s.
struct PivotDiagram {
  ParabolaRectangle law;
  double x_top = 0.0;
  double x_s = 0.0;
  double x_c = 0.0;
  double d = 0.0;

  RcForces resultants(const WorkingSection& s, double q, RcEvaluationCount& count) const {
    double e_top = 0.0;
    double e_s = 0.0;
    if (q <= 1.0) {
      e_s = kSteelLimit;
      e_top = kSteelLimit + q * (-kSteelLimit - law.eps_cu2);
    } else if (q <= 2.0) {
      e_top = -law.eps_cu2;
      e_s = kSteelLimit + (q - 1.0) * ((x_s - x_top) * (law.eps_c2 - law.eps_cu2) / d - law.eps_cu2 - kSteelLimit);
    } else {
      e_top = (law.eps_cu2 - law.eps_c2) * (q - 2.0) - law.eps_cu2;
      e_s = (x_s - x_c) * (law.eps_c2 + e_top) / d - law.eps_c2;
    }
    if (std::abs(x_top - x_s) <= kTiny) return uniform(s, (e_s + e_top) / 2.0, count);
    ++count.planes;
    const double h = (e_top - e_s) / (x_top - x_s);
    const double xs = x_s;
    return detail::integrate<false>(s, [&](const WorkingFibre& f) { return e_s + h * (f.x - xs); }).forces;
  }
};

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
  const double n = direction.n;

  MomentDirection dir{direction.my, direction.mz, std::hypot(direction.my, direction.mz)};
  double f = dir.f;
  if (f <= 1e-12 * std::max(std::abs(n), kTiny)) {
    const RcForces axial = uniform(s, n < 0.0 ? -law.eps_c2 : kSteelLimit, count);
    const double m = std::hypot(axial.my, axial.mz);
    if (m <= 1e-12 * std::abs(axial.n)) return axial;
    // The uniform plane of an unsymmetric section carries a moment, so it lies off the
    // axial ray: search the ray for the point without moment, bending against that
    // moment's direction.
    dir = MomentDirection{-axial.my / m, -axial.mz / m, 1.0};
    f = 0.0;
  }

  double x_top = -std::numeric_limits<double>::infinity();
  double x_bot = std::numeric_limits<double>::infinity();
  double x_s = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < s.fibres.size(); ++i) {
    WorkingFibre& fib = s.fibres[i];
    fib.x = (dir.mz * fib.y - dir.my * fib.z) / dir.f;
    if (i < s.concrete_count) {
      x_top = std::max(x_top, fib.x);
      x_bot = std::min(x_bot, fib.x);
    } else {
      x_s = std::min(x_s, fib.x);
    }
  }
  if (s.concrete_count == 0) {
    for (const WorkingFibre& fib : s.fibres) {
      x_top = std::max(x_top, fib.x);
      x_bot = std::min(x_bot, fib.x);
    }
  }
  if (s.concrete_count == s.fibres.size()) x_s = x_bot;
  PivotDiagram pivots{law, x_top, x_s, 0.0, 0.0};
  pivots.x_c = x_top - (1.0 - law.eps_c2 / law.eps_cu2) * std::max(x_top - x_bot, kTiny);
  pivots.d = std::max(x_top - pivots.x_c, kTiny);

  // U: the cross value of the plane's (N, moment along the ray) with the demand's, zero on
  // the ray; S > 0 keeps the ray's side rather than the opposite one.
  struct Point {
    RcForces forces;
    double u = 0.0;
    double s = 0.0;
  };
  const auto at = [&](double q) {
    Point p{pivots.resultants(s, q, count)};
    const double m_q = (p.forces.my * dir.my + p.forces.mz * dir.mz) / dir.f;
    p.u = n * m_q - f * p.forces.n;
    p.s = f * m_q + n * p.forces.n;
    return p;
  };
  const auto opposite = [](double a, double b) { return (a < 0.0 && b > 0.0) || (a > 0.0 && b < 0.0); };

  Point lo = at(0.0);
  double q_lo = 0.0;
  for (int k = 1; k <= kScanSteps; ++k) {
    const double q_hi = 3.0 * k / kScanSteps;
    const Point hi = at(q_hi);
    if ((lo.u == 0.0 || hi.u == 0.0 || opposite(lo.u, hi.u)) && (lo.s > 0.0 || hi.s > 0.0)) {
      RcForces upper = hi.forces;
      double a = q_lo;
      double b = q_hi;
      const bool lo_positive = lo.u >= 0.0;
      for (int i = 0; i < kBisections; ++i) {
        const double mid = 0.5 * (a + b);
        const Point m = at(mid);
        if ((m.u >= 0.0) == lo_positive) {
          a = mid;
        } else {
          b = mid;
          upper = m.forces;
        }
      }
      return upper;
    }
    lo = hi;
    q_lo = q_hi;
  }
  return std::unexpected(RcSectionError{RcSectionError::RadialSearchBracket{}});
}

}  // namespace ksn::rc
