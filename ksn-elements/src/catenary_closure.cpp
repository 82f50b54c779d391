// Closed-form geometry of the planar elastic catenary: chord projections and flexibility for
// given end forces, the Newton starting point and the stretched length.
#include <cfloat>
#include <cmath>

#include "ksn/elements/catenary.hpp"

namespace ksn::elements {

namespace {

/// Below this ratio of total weight to horizontal tension the closed form loses digits to
/// cancellation (asinh and square-root differences of nearly equal slopes), so the expansion
/// about the mid-length slope is used instead.
constexpr double kSeriesRatio = 0.005;

/// Closure through the Taylor expansion, through eps^4 with eps = W/H, of the closed form about
/// the mid-length slope tau.
CatenaryClosure series_closure(double h, double v1, double l0, double ea, double w) {
  const double big_w = w * l0;
  const double eps = big_w / h;
  const double tau = (v1 + big_w / 2.0) / h;
  const double t2 = tau * tau;
  const double q = 1.0 + t2;
  const double q_m1 = 1.0 / std::sqrt(q);  // q^-1/2
  const double q_m3 = q_m1 / q;            // q^-3/2
  const double q_m5 = q_m3 / q;            // q^-5/2
  const double q_m7 = q_m5 / q;            // q^-7/2
  const double q_m9 = q_m7 / q;            // q^-9/2
  const double q_m11 = q_m9 / q;           // q^-11/2
  const double e2 = eps * eps / 24.0;
  const double e4 = eps * eps * eps * eps / 1920.0;
  const double de2 = eps / 12.0;               // d(eps^2/24)/d eps
  const double de4 = eps * eps * eps / 480.0;  // d(eps^4/1920)/d eps

  // ax1, ax3, ax5: first, third and fifth derivatives of asinh at tau (x projection); az*: the
  // same of sqrt(1 + tau^2) (z projection); *_t: their derivatives with respect to tau.
  const double ax1 = q_m1;
  const double ax3 = (2.0 * t2 - 1.0) * q_m5;
  const double ax5 = (24.0 * t2 * t2 - 72.0 * t2 + 9.0) * q_m9;
  const double ax1_t = -tau * q_m3;
  const double ax3_t = (9.0 * tau - 6.0 * t2 * tau) * q_m7;
  const double ax5_t = (-120.0 * t2 * t2 * tau + 600.0 * t2 * tau - 225.0 * tau) * q_m11;
  const double az1 = tau * q_m1;
  const double az3 = -3.0 * tau * q_m5;
  const double az5 = tau * (45.0 - 60.0 * t2) * q_m9;
  const double az1_t = q_m3;
  const double az3_t = (12.0 * t2 - 3.0) * q_m7;
  const double az5_t = (45.0 - 540.0 * t2 + 360.0 * t2 * t2) * q_m11;

  const double sx = ax1 + e2 * ax3 + e4 * ax5;
  const double sz = az1 + e2 * az3 + e4 * az5;
  const double sx_t = ax1_t + e2 * ax3_t + e4 * ax5_t;
  const double sz_t = az1_t + e2 * az3_t + e4 * az5_t;
  const double sx_e = de2 * ax3 + de4 * ax5;
  const double sz_e = de2 * az3 + de4 * az5;

  CatenaryClosure c;
  c.dx = h * l0 / ea + l0 * sx;
  c.dz = (v1 + big_w / 2.0) * l0 / ea + l0 * sz;
  c.f11 = l0 / ea - (l0 / h) * (tau * sx_t + eps * sx_e);
  c.f12 = (l0 / h) * sx_t;
  c.f22 = l0 / ea + (l0 / h) * sz_t;
  c.dx_dl0 = h / ea + sx + eps * (sx_e + 0.5 * sx_t);
  c.dz_dl0 = (v1 + big_w) / ea + sz + eps * (sz_e + 0.5 * sz_t);
  c.taut_series = true;
  return c;
}

CatenaryClosure exact_closure(double h, double v1, double l0, double ea, double w) {
  const double big_w = w * l0;
  const double v2 = v1 + big_w;
  const double t1 = std::sqrt(h * h + v1 * v1);
  const double t2 = std::sqrt(h * h + v2 * v2);
  const double a1 = std::asinh(v1 / h);
  const double a2 = std::asinh(v2 / h);
  const double rho = v2 / t2 - v1 / t1;

  CatenaryClosure c;
  c.dx = h * l0 / ea + (h / w) * (a2 - a1);
  c.dz = (v1 + big_w / 2.0) * l0 / ea + (t2 - t1) / w;
  c.f11 = l0 / ea + (a2 - a1) / w - rho / w;
  c.f12 = (h / w) * (1.0 / t2 - 1.0 / t1);
  c.f22 = l0 / ea + rho / w;
  c.dx_dl0 = h / t2 + h / ea;
  c.dz_dl0 = v2 / t2 + v2 / ea;
  c.taut_series = false;
  return c;
}

/// Solves sinh(a)/a = r (r >= 1) for a >= 0: the half parameter span of an inextensible
/// catenary whose length-to-span ratio (after removing the rise) is r.
double inextensible_half_span(double r) {
  double a;
  if (r > 3.0) {
    a = std::asinh(r);
    for (int i = 0; i < 19; ++i) a = std::asinh(r * a);
  } else {
    // fmax ignores the NaN that rounding gives for r just below 1.
    a = std::fmax(std::sqrt(6.0 * (r - 1.0)), 1e-8);
  }
  for (int pass = 0; pass < 50; ++pass) {
    const double slope = std::cosh(a) - r;
    if (slope <= 0.0) {
      a *= 2.0;
      continue;
    }
    const double delta = (std::sinh(a) - r * a) / slope;
    a -= delta;
    if (std::fabs(delta) <= 1e-12 * std::fmax(std::fabs(a), 1.0)) break;
  }
  return a;
}

}  // namespace

std::string_view cable_regime_name(CableRegime regime) {
  return regime == CableRegime::Exact ? "exact" : "linear_surrogate";
}

CatenaryClosure catenary_closure(double h, double v1, double l0, double ea, double w) {
  if (w * l0 <= kSeriesRatio * h) return series_closure(h, v1, l0, ea, w);
  return exact_closure(h, v1, l0, ea, w);
}

CatenaryGuess catenary_initial_guess(double dx, double dz, double l0, double ea, double w) {
  const double lc = std::sqrt(dx * dx + dz * dz);
  const double strain = lc / l0 - 1.0;
  if (strain > 0.0) {
    // Taut chord: a straight bar, unless the weight alone calls for more tension.
    double t = ea * strain;
    if (w * lc > t) t = w * lc;
    return {.h = t * dx / lc, .v1 = t * dz / lc - w * l0 / 2.0};
  }
  const double r = std::sqrt(std::fmax(l0 * l0 - dz * dz, DBL_MIN)) / dx;
  const double a = inextensible_half_span(r);
  const double h = w * dx / (2.0 * a);
  const double slope = dz / l0;
  const double mid = 0.5 * std::log1p(2.0 * slope / (1.0 - slope));  // atanh(dz / l0)
  return {.h = h, .v1 = h * std::sinh(mid - a)};
}

double CableEndForces::stretched_length() const {
  const double big_w = w * l0;
  const double v2 = v1 + big_w;
  const double t1 = std::sqrt(h * h + v1 * v1);
  const double t2 = std::sqrt(h * h + v2 * v2);
  double tension_integral;
  if (big_w <= kSeriesRatio * h) {
    const double vm = v1 + w * l0 / 2.0;
    const double tm = std::sqrt(h * h + vm * vm);
    tension_integral = (l0 / 6.0) * (t1 + 4.0 * tm + t2);
  } else {
    const double a1 = std::asinh(v1 / h);
    const double a2 = std::asinh(v2 / h);
    tension_integral = ((a2 - a1) * h * h + (t2 * v2 - t1 * v1)) / (2.0 * w);
  }
  return l0 + tension_integral / ea;
}

}  // namespace ksn::elements
