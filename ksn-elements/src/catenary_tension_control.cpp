// Tension control: the unstrained length for which a cable over a given chord carries a target
// tension, found on the taut branch by bracketing outward from the tautest admissible length
// and refining with Brent's method.
#include <cmath>
#include <variant>

#include "ksn/elements/catenary.hpp"

namespace ksn::elements {

namespace {

/// The tautest length searched: a chord strain of 4.5 %, inside the 5 % the model admits.
constexpr double kTautestStretch = 1.045;
/// Growth factor of the unstrained length between bracket probes, and the count of probes.
constexpr double kGrowth = 1.05;
constexpr int kGrowthSteps = 60;
/// Twice the double-precision machine epsilon: the relative floor of the Brent step.
constexpr double kTwoEps = 4.440892098500626e-16;

double measure_of(const CableEndForces& f, TensionTarget::Measure measure) {
  switch (measure) {
    case TensionTarget::Measure::H:
      return f.h;
    case TensionTarget::Measure::T1:
      return std::sqrt(f.h * f.h + f.v1 * f.v1);
    case TensionTarget::Measure::T2: {
      const double v2 = f.v1 + f.w * f.l0;
      return std::sqrt(f.h * f.h + v2 * v2);
    }
  }
  return f.h;
}

}  // namespace

std::expected<TensionControlResult, CableError> tension_control_l0(double dx, double dz,
                                                                   const TensionTarget& target,
                                                                   double ea, double w,
                                                                   const CatenaryOptions& options) {
  if (!std::isfinite(target.value)) {
    return std::unexpected(CableError{CableError::NonFinite{"target tension"}});
  }
  if (target.value <= 0.0) {
    return std::unexpected(CableError{CableError::NonPositiveTarget{target.value}});
  }

  // Tension error at an unstrained length; it falls as the cable lengthens on the taut branch.
  const auto g = [&](double l0) -> std::expected<double, CableError> {
    const auto solved = solve_catenary(dx, dz, l0, ea, w, options);
    if (!solved) {
      // A weightless cable no longer than its chord hangs slack with zero tension; counting it
      // so keeps the error continuous where the tension of the taut bar falls to zero at
      // l0 = Lc, and lets the bracket close on that side.
      if (std::holds_alternative<CableError::WeightlessSlack>(solved.error().kind)) {
        return -target.value;
      }
      return std::unexpected(solved.error());
    }
    return measure_of(*solved, target.measure) - target.value;
  };
  const auto bracket_failed = [](double lower, double upper) {
    return std::unexpected(CableError{CableError::BracketFailed{lower, upper}});
  };

  const double lc = std::sqrt(dx * dx + dz * dz);
  const double a0 = lc / kTautestStretch;
  const auto g0 = g(a0);
  if (!g0) return std::unexpected(g0.error());
  if (*g0 < 0.0) return bracket_failed(a0, a0);

  double a = a0;
  double fa = *g0;
  double b = 0.0;
  double fb = 0.0;
  bool bracketed = false;
  for (int k = 1; k <= kGrowthSteps; ++k) {
    const double ak = std::pow(kGrowth, k) * a0;
    const auto gk = g(ak);
    if (!gk) return std::unexpected(gk.error());
    if (*gk <= 0.0) {
      b = ak;
      fb = *gk;
      bracketed = true;
      break;
    }
    // Tension growing again with length: past the self-weight floor, the target is too low.
    if (*gk > fa) return bracket_failed(a, ak);
    a = ak;
    fa = *gk;
  }
  if (!bracketed) return bracket_failed(a0, std::pow(kGrowth, kGrowthSteps) * a0);

  // Brent's zeroin on [a, b]; c is the counterpoint keeping the root bracketed with b.
  const double tol = options.brent_tol_rel * lc;
  double c = a;
  double fc = fa;
  double d = b - a;
  double e = d;
  for (std::uint64_t iter = 0; iter < options.brent_max_iterations; ++iter) {
    if ((fb > 0.0) == (fc > 0.0)) {
      c = a;
      fc = fa;
      d = b - a;
      e = d;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol1 = kTwoEps * std::fabs(b) + 0.5 * tol;
    const double xm = 0.5 * (c - b);
    if (std::fabs(xm) <= tol1 || fb == 0.0) {
      const auto forces = solve_catenary(dx, dz, b, ea, w, options);
      if (!forces) return std::unexpected(forces.error());
      return TensionControlResult{.l0 = b, .forces = *forces};
    }
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      const double s = fb / fa;
      double p;
      double q;
      if (a == c) {
        // Secant step.
        p = 2.0 * xm * s;
        q = 1.0 - s;
      } else {
        // Inverse quadratic interpolation.
        const double qa = fa / fc;
        const double r = fb / fc;
        p = s * (2.0 * xm * qa * (qa - r) - (b - a) * (r - 1.0));
        q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) {
        q = -q;
      } else {
        p = -p;
      }
      if (2.0 * p < std::fmin(3.0 * xm * q - std::fabs(tol1 * q), std::fabs(e * q))) {
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    b += std::fabs(d) > tol1 ? d : std::copysign(tol1, xm);
    const auto gb = g(b);
    if (!gb) return std::unexpected(gb.error());
    fb = *gb;
  }
  return std::unexpected(
      CableError{CableError::NotConverged{options.brent_max_iterations, "brent-tension-control"}});
}

}  // namespace ksn::elements
