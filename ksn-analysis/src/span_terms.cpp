// In-span effect of partial-span, point and non-uniform kinematic loads: statics for the
// internal forces, and the clamped-clamped response of each load for the displacements,
// both written through repeated integrals of the load's density along the bar.
#include "ksn/analysis/span_terms.hpp"

#include <algorithm>

namespace ksn::analysis {
namespace {

// A NaN rigidity counts as present, as in the end-value formulas, so that it propagates.
bool nonzero(double c) { return !(c == 0.0); }

std::size_t index(SpanChannel ch) { return static_cast<std::size_t>(ch); }

/// Σ_j d_j · j!/(j+k)! · t^(j+k) for t > 0, else 0: the k-fold integral from 0 of the
/// polynomial Σ d_j t^j switched on at t = 0.
double switched_on(const std::array<double, kSpanPowers>& d, int k, double t) {
  if (!(t > 0.0)) return 0.0;
  double sum = 0.0;
  for (int j = 0; j < static_cast<int>(kSpanPowers); ++j) {
    double factor = 1.0;  // j!/(j+k)!
    for (int i = j + 1; i <= j + k; ++i) factor /= static_cast<double>(i);
    double power = 1.0;
    for (int i = 0; i < j + k; ++i) power *= t;
    sum += d[static_cast<std::size_t>(j)] * factor * power;
  }
  return sum;
}

/// The k-fold integral (k ≥ 1) along the bar, from the origin to ξ·L, of one channel's
/// density: for a line load, k = 1 is the load resultant up to ξ and k = 2 its moment.
double repeated_integral(const SpanTerm& term, SpanChannel ch, int k, double xi, double l) {
  const std::array<double, kSpanPowers>& c = term.c[index(ch)];
  if (term.point) {
    // A point value V is the density V·δ(x − a·L).
    if (k == 1) return xi > term.a ? c[0] : 0.0;
    const double t = std::max(xi - term.a, 0.0) * l;
    double value = c[0];
    for (int i = 1; i < k; ++i) value *= t / static_cast<double>(i);
    return value;
  }
  // The density on [a, b] is the polynomial switched on at a minus the same polynomial,
  // re-expanded about b, switched on at b.
  const double h = term.b - term.a;
  const std::array<double, kSpanPowers> at_b = {c[0] + c[1] * h + c[2] * h * h + c[3] * h * h * h,
                                                c[1] + 2.0 * c[2] * h + 3.0 * c[3] * h * h,
                                                c[2] + 3.0 * c[3] * h, c[3]};
  double lk = 1.0;
  for (int i = 0; i < k; ++i) lk *= l;
  return lk * (switched_on(c, k, xi - term.a) - switched_on(at_b, k, xi - term.b));
}

/// True when the term puts anything on channel `ch`.
bool carries(const SpanTerm& term, SpanChannel ch) {
  const std::array<double, kSpanPowers>& c = term.c[index(ch)];
  return nonzero(c[0]) || (!term.point && (nonzero(c[1]) || nonzero(c[2]) || nonzero(c[3])));
}

/// Transverse displacement and slope (d/dx) in one bending plane: `force` the load channel,
/// `curvature` the imposed curvature of that plane's deflection (`curvature_int` its
/// load-shaped part), `slip` its transverse slip.
struct Plane {
  SpanChannel force;
  /// The moment channel and the sign of its work on the slope (θz = v′, θy = −w′).
  SpanChannel moment;
  double moment_sign;
  SpanChannel curvature;
  SpanChannel curvature_int;
  SpanChannel slip;
  double ei;
  double ga;
};

std::array<double, 2> plane_disp(const SpanTerm& t, const Plane& p, double xi, double l) {
  const auto x = [&](SpanChannel ch, int k, double at) { return repeated_integral(t, ch, k, at, l); };
  const bool bending = nonzero(p.ei);
  const double q_total = x(p.force, 1, 1.0);

  // Bending: the particular solution with zero value and slope at the origin, less the cubic
  // that brings value and slope to zero at the extremity (the clamped-clamped response).
  double w = x(p.curvature, 2, xi);
  double dw = x(p.curvature, 1, xi);
  double w_end = x(p.curvature, 2, 1.0);
  double dw_end = x(p.curvature, 1, 1.0);
  if (carries(t, p.curvature_int)) {
    // The curvature is the density's double integral, so the deflection is its fourth.
    w += x(p.curvature_int, 4, xi);
    dw += x(p.curvature_int, 3, xi);
    w_end += x(p.curvature_int, 4, 1.0);
    dw_end += x(p.curvature_int, 3, 1.0);
  }
  if (bending) {
    w += x(p.force, 4, xi) / p.ei;
    dw += x(p.force, 3, xi) / p.ei;
    w_end += x(p.force, 4, 1.0) / p.ei;
    dw_end += x(p.force, 3, 1.0) / p.ei;
    if (carries(t, p.moment)) {
      // A line moment m does the work of the transverse load ∓m′: one integral fewer.
      const double s = -p.moment_sign / p.ei;
      w += s * x(p.moment, 3, xi);
      dw += s * x(p.moment, 2, xi);
      w_end += s * x(p.moment, 3, 1.0);
      dw_end += s * x(p.moment, 2, 1.0);
    }
  }
  const double x2 = xi * xi;
  const double x3 = x2 * xi;
  const double h3 = 3.0 * x2 - 2.0 * x3;
  const double h4 = l * (x3 - x2);
  const double dh3 = 6.0 * xi - 6.0 * x2;
  const double dh4 = l * (3.0 * x2 - 2.0 * xi);
  double v = w - (h3 * w_end + h4 * dw_end);
  double dv = dw - (dh3 * w_end + dh4 * dw_end) / l;
  if (bending) {
    // The end-value formula already bends the span under this term's resultant as if it
    // were spread uniformly.
    const double uniform = q_total * l * l * l / (24.0 * p.ei);
    v -= uniform * x2 * (1.0 - xi) * (1.0 - xi);
    dv -= uniform * 2.0 * xi * (1.0 - xi) * (1.0 - 2.0 * xi) / l;
  }

  // Shear: the slope γ = ΔT/GA of the shear that the linear end-value shear misses, plus the
  // slip, integrated from the origin; the cubic takes the part reaching the extremity back.
  double g = x(p.slip, 1, xi);
  double dg = 0.0;
  double g_end = x(p.slip, 1, 1.0);
  if (nonzero(p.ga)) {
    g -= (x(p.force, 2, xi) - x2 * l * q_total / 2.0) / p.ga;
    dg -= (x(p.force, 1, xi) - xi * q_total) / p.ga;
    g_end -= (x(p.force, 2, 1.0) - l * q_total / 2.0) / p.ga;
  }
  v += g - h3 * g_end;
  dv += dg - dh3 * g_end / l;
  return {v, dv};
}

/// The load-shaped channels: the strain component each gives and how many times its
/// density is integrated to give it.
struct LoadShaped {
  std::size_t component;
  SpanChannel channel;
  int order;
};
constexpr LoadShaped kLoadShaped[] = {
    {0, SpanChannel::EpsInt, 1}, {2, SpanChannel::KyInt, 2}, {3, SpanChannel::KzInt, 2}};

}  // namespace

bool carries_force(const SpanTerm& term) {
  return carries(term, SpanChannel::Fx) || carries(term, SpanChannel::Fy) || carries(term, SpanChannel::Fz) ||
         carries(term, SpanChannel::My) || carries(term, SpanChannel::Mz);
}

LoadStrainFit load_strain_fit(std::span<const SpanTerm> terms, double length) {
  const double l = length;
  constexpr std::array<double, 3> stations{0.0, 0.5, 1.0};
  LoadStrainFit out;
  // Moments ∫ e·ξ^j dξ over the bar (j = 0, 1, 2) of each strain component e, from the
  // integrals of the density one, two and three orders beyond the strain's own: with R_m the
  // m-th such integral at the extremity over L^m, ∫e = R1, ∫e·ξ = R1 − R2 and
  // ∫e·ξ² = R1 − 2·R2 + 2·R3 (by parts).
  std::array<std::array<double, 3>, 4> moments{};
  for (const SpanTerm& t : terms) {
    for (const LoadShaped& ls : kLoadShaped) {
      if (!carries(t, ls.channel)) continue;
      for (std::size_t s = 0; s < 3; ++s) {
        out.at_stations[s][ls.component] += repeated_integral(t, ls.channel, ls.order, stations[s], l);
      }
      std::array<double, 3> r{};
      double lm = 1.0;
      for (std::size_t m = 0; m < 3; ++m) {
        lm *= l;
        r[m] = repeated_integral(t, ls.channel, ls.order + static_cast<int>(m) + 1, 1.0, l) / lm;
      }
      std::array<double, 3>& mo = moments[ls.component];
      mo[0] += r[0];
      mo[1] += r[0] - r[1];
      mo[2] += r[0] - 2.0 * r[1] + 2.0 * r[2];
    }
  }
  // The least-squares quadratic a0 + a1·ξ + a2·ξ²: the inverse of the 3 × 3 Hilbert matrix
  // applied to the moments.
  for (std::size_t c = 0; c < 4; ++c) {
    const std::array<double, 3>& m = moments[c];
    const double a0 = 9.0 * m[0] - 36.0 * m[1] + 30.0 * m[2];
    const double a1 = -36.0 * m[0] + 192.0 * m[1] - 180.0 * m[2];
    const double a2 = 30.0 * m[0] - 180.0 * m[1] + 180.0 * m[2];
    out.parabola[0][c] = a0;
    out.parabola[1][c] = a0 + 0.5 * a1 + 0.25 * a2;
    out.parabola[2][c] = a0 + a1 + a2;
  }
  return out;
}

SpanTerm SpanTerm::scaled(double s) const {
  SpanTerm out = *this;
  for (auto& channel : out.c) {
    for (double& v : channel) v *= s;
  }
  return out;
}

double span_terms_force(std::span<const SpanTerm> terms, std::size_t comp, double xi,
                        double length) {
  const double l = length;
  double sum = 0.0;
  for (const SpanTerm& t : terms) {
    const auto x = [&](SpanChannel ch, int k, double at) {
      return repeated_integral(t, ch, k, at, l);
    };
    switch (comp) {
      case 0:
      case 1:
      case 2: {
        // The end-value formula spreads the resultant linearly; statics from the origin
        // takes the load up to ξ.
        const auto ch = static_cast<SpanChannel>(comp);
        sum -= x(ch, 1, xi) - xi * x(ch, 1, 1.0);
        break;
      }
      case 4:
        sum -= x(SpanChannel::Fz, 2, xi) - xi * x(SpanChannel::Fz, 2, 1.0) +
               x(SpanChannel::Fz, 1, 1.0) * (l / 2.0) * xi * (1.0 - xi);
        // A line moment changes the bending moment by what it puts on the bar up to ξ.
        sum -= x(SpanChannel::My, 1, xi) - xi * x(SpanChannel::My, 1, 1.0);
        break;
      case 5:
        sum += x(SpanChannel::Fy, 2, xi) - xi * x(SpanChannel::Fy, 2, 1.0) +
               x(SpanChannel::Fy, 1, 1.0) * (l / 2.0) * xi * (1.0 - xi);
        sum -= x(SpanChannel::Mz, 1, xi) - xi * x(SpanChannel::Mz, 1, 1.0);
        break;
      case 3:
        // The end value is the origin's −Mx; statics from the origin takes the torque up to ξ.
        sum -= x(SpanChannel::Tx, 1, xi);
        break;
      default:
        break;
    }
  }
  return sum;
}

std::array<double, 6> span_terms_disp(std::span<const SpanTerm> terms, double xi, double length,
                                      const SpanRigidities& rig) {
  const double l = length;
  const Plane plane_y{SpanChannel::Fy, SpanChannel::Mz, 1.0, SpanChannel::Kz, SpanChannel::KzInt, SpanChannel::Gy,
                      rig.eiz, rig.gasy};
  const Plane plane_z{SpanChannel::Fz, SpanChannel::My, -1.0, SpanChannel::Ky, SpanChannel::KyInt, SpanChannel::Gz,
                      rig.eiy, rig.gasz};
  std::array<double, 6> out{};
  for (const SpanTerm& t : terms) {
    // Axial and twist: the imposed strain integrated from the origin, less its share of
    // the end-to-end change that the linear interpolation already holds.
    out[0] += repeated_integral(t, SpanChannel::Eps, 1, xi, l) -
              xi * repeated_integral(t, SpanChannel::Eps, 1, 1.0, l);
    if (carries(t, SpanChannel::EpsInt)) {
      out[0] += repeated_integral(t, SpanChannel::EpsInt, 2, xi, l) -
                xi * repeated_integral(t, SpanChannel::EpsInt, 2, 1.0, l);
    }
    if (nonzero(rig.ea) && carries(t, SpanChannel::Fx)) {
      // u' = N/EA, N falling by the load taken up to ξ.
      out[0] -= (repeated_integral(t, SpanChannel::Fx, 2, xi, l) -
                 xi * repeated_integral(t, SpanChannel::Fx, 2, 1.0, l)) /
                rig.ea;
    }
    out[3] += repeated_integral(t, SpanChannel::Kx, 1, xi, l) -
              xi * repeated_integral(t, SpanChannel::Kx, 1, 1.0, l);
    const auto [v, dv] = plane_disp(t, plane_y, xi, l);
    const auto [w, dw] = plane_disp(t, plane_z, xi, l);
    out[1] += v;
    out[5] += dv;
    out[2] += w;
    out[4] -= dw;
  }
  return out;
}

}  // namespace ksn::analysis
