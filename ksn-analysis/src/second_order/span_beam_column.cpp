// The beam-column along a bar of a second-order state: the deflection from the chord that its
// constant axial force adds to the first-order one, through the exact Green's function of
// y'' + alpha y with y = 0 at both ends, and the moments and displacements read from it.
#include "ksn/analysis/second_order_span.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "ksn/elements/gauss_legendre.hpp"

namespace ksn::analysis {

namespace {

/// One bending plane: v (x-y, v'' = Mz / EIz) or w (x-z, w'' = −My / EIy).
struct Plane {
  /// Index of the deflection and of the slope in the local displacements.
  std::size_t disp = 0;
  std::size_t slope = 0;
  /// The sign s of deflection'' = s M / EI; the slope is s times the deflection's derivative
  /// for w (θy = −w') and the derivative itself for v (θz = v').
  double sign = 0.0;
  /// Indices of the origin and extremity deflections in the end displacements.
  std::size_t d_or = 0;
  std::size_t d_ex = 0;
  double ei = 0.0;
  /// The geometric end forces' moment diagram a (1 − ξ) + b ξ + c ξ (1 − ξ), as the linear
  /// recovery draws it from end moments and shears.
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
};

std::array<Plane, 2> planes_of(const BarForces& bar, const SecondOrderSpan& so) {
  const auto& g = so.geometric;
  const double half = bar.length / 2.0;
  Plane v{1, 5, 1.0, 1, 7, bar.eiz, -g[5], g[11], (g[1] + g[7]) * half};
  Plane w{2, 4, -1.0, 2, 8, bar.eiy, -g[4], g[10], -(g[2] + g[8]) * half};
  return {v, w};
}

/// The deflection psi from the chord, and its derivative, of a bar simply supported at both
/// ends under the moment diagram a (1 − ξ) + b ξ + c ξ (1 − ξ): psi'' = s m / EI.
std::array<double, 2> linear_moment_deflection(const Plane& p, double length, double xi) {
  const double x2 = xi * xi;
  const double x3 = x2 * xi;
  const double fa = x2 / 2.0 - x3 / 6.0 - xi / 3.0;
  const double fb = (x3 - xi) / 6.0;
  const double fc = (2.0 * x3 - x2 * x2 - xi) / 12.0;
  const double dfa = xi - x2 / 2.0 - 1.0 / 3.0;
  const double dfb = (3.0 * x2 - 1.0) / 6.0;
  const double dfc = (6.0 * x2 - 4.0 * x3 - 1.0) / 12.0;
  const double scale = p.sign * length / p.ei;
  return {scale * length * (p.a * fa + p.b * fb + p.c * fc), scale * (p.a * dfa + p.b * dfb + p.c * dfc)};
}

/// sin(x) / x and expm1(x) / x, 1 at x = 0.
double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; }
double expm1c(double x) { return x == 0.0 ? 1.0 : std::expm1(x) / x; }

/// The Green's function of y'' + alpha y = f on [0, L], y(0) = y(L) = 0, from s(y) = sin(k y)
/// / k and c = s' (alpha = k^2, compression) or sinh(k y) / k and cosh(k y) (alpha = −k^2,
/// tension): G(x, t) = −s(t<) s(L − t>) / s(L). The sines are taken as y·sinc(k y), so that
/// an axial force of zero or one rounding leaves from zero reads the chord's own Green's
/// function −t<(L − t>) / L rather than 0 / 0: a bar crept without axial force and then
/// compressed reads its history at both. The hyperbolic ratios are taken in the exponentials
/// of their arguments' differences, so a bar in strong tension neither overflows nor loses
/// the decay away from the station.
class Green {
 public:
  Green(double alpha, double length)
      : tension_(alpha < 0.0), k_(std::sqrt(std::abs(alpha))), length_(length) {}

  /// s(a) s(b) / s(L), for a, b >= 0 and a + b <= L.
  double ss(double a, double b) const {
    if (!tension_) return a * b * sinc(k_ * a) * sinc(k_ * b) / (length_ * sinc(k_ * length_));
    return std::exp(k_ * (a + b - length_)) * a * b * expm1c(-2.0 * k_ * a) * expm1c(-2.0 * k_ * b) /
           (length_ * expm1c(-2.0 * k_ * length_));
  }

  /// c(a) s(b) / s(L), for a, b >= 0 and a + b <= L.
  double cs(double a, double b) const {
    if (!tension_) return std::cos(k_ * a) * b * sinc(k_ * b) / (length_ * sinc(k_ * length_));
    return std::exp(k_ * (a + b - length_)) * (1.0 + std::exp(-2.0 * k_ * a)) * b * expm1c(-2.0 * k_ * b) /
           (2.0 * length_ * expm1c(-2.0 * k_ * length_));
  }

 private:
  bool tension_;
  double k_;
  double length_;
};

/// A quadrature point of the bar with the first-order deflection of both planes there.
struct Station {
  double t = 0.0;
  double weight = 0.0;
  std::array<double, 2> deflection{};
};

/// The first-order deflection from the chord of both planes at xi: the linear one of the
/// record without the geometric end forces, plus that of the geometric end moments.
std::array<double, 2> first_order_deflection(const BarForces& linear, const std::array<Plane, 2>& planes, double xi) {
  const std::array<double, 6> u = linear.local_disp_at(xi);
  std::array<double, 2> out{};
  for (std::size_t i = 0; i < 2; ++i) {
    const Plane& p = planes[i];
    const double chord = (1.0 - xi) * linear.d_local[p.d_or] + xi * linear.d_local[p.d_ex];
    out[i] = u[p.disp] - chord + (p.ei != 0.0 ? linear_moment_deflection(p, linear.length, xi)[0] : 0.0);
  }
  return out;
}

/// Gauss points over [p, q] in panels whose widths double away from the end nearer the
/// station x, the first one `h0` wide: the kernel varies fastest there.
void add_panels(const BarForces& linear, const std::array<Plane, 2>& planes, double p, double q, double x, double h0,
                std::vector<Station>& out) {
  const double span = q - p;
  if (!(span > 0.0)) return;
  const bool from_p = std::abs(p - x) <= std::abs(q - x);
  double done = 0.0;
  double width = std::min(h0, span);
  while (done < span) {
    const double w = std::min(width, span - done);
    const double lo = from_p ? p + done : q - done - w;
    for (std::size_t g = 0; g < elements::kGauss8Points.size(); ++g) {
      const double t = lo + w * elements::kGauss8Points[g];
      out.push_back({t, w * elements::kGauss8Weights[g], first_order_deflection(linear, planes, t / linear.length)});
    }
    done += w;
    width *= 2.0;
  }
}

/// The beam-column in both planes at xi in [0, 1]: its deflection from the chord, and what
/// it adds to the linear in-span deflection and to that deflection's derivative.
struct BeamColumn {
  std::array<double, 2> deflection{};
  std::array<double, 2> added{};
  std::array<double, 2> added_derivative{};
};

/// The record of the linear recovery at the same displacements: without the geometric end
/// forces and the second-order record.
BarForces linear_part(const BarForces& bar) {
  BarForces linear = bar;
  if (bar.second_order) {
    for (std::size_t d = 0; d < 12; ++d) linear.f_local[d] -= bar.second_order->geometric[d];
  }
  linear.second_order.reset();
  return linear;
}

/// @param[in] panel_share the first panel's width at most, as a share of the bar's length; it
/// is also at most a quarter of the axial force's wavelength 1/k, the kernel's scale
BeamColumn beam_column(const BarForces& bar, const BarForces& linear, const SecondOrderSpan& so, double xi,
                       double panel_share = 1.0 / 16.0) {
  const std::array<Plane, 2> planes = planes_of(bar, so);
  const double length = bar.length;
  const double x = xi * length;

  // The first-order deflection has kinks or jumps where a span term starts or ends.
  std::vector<double> breaks{0.0, x, length};
  for (const SpanTerm& term : bar.span_terms) {
    for (const double at : {term.a, term.b}) {
      if (at > 0.0 && at < 1.0) breaks.push_back(at * length);
    }
  }
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  double k_max = 0.0;
  for (const Plane& p : planes) {
    if (p.ei != 0.0) k_max = std::max(k_max, std::sqrt(std::abs(so.axial / p.ei)));
  }
  const double h0 = std::min(length * panel_share, k_max > 0.0 ? 0.25 / k_max : length);
  std::vector<Station> stations;
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) add_panels(linear, planes, breaks[i], breaks[i + 1], x, h0, stations);

  const std::array<double, 2> here = first_order_deflection(linear, planes, xi);
  BeamColumn out;
  for (std::size_t i = 0; i < 2; ++i) {
    const Plane& p = planes[i];
    if (p.ei == 0.0) continue;
    const double alpha = -so.axial / p.ei;
    const Green green(alpha, length);
    double eta = 0.0;
    double deta = 0.0;
    for (const Station& s : stations) {
      const double f = -alpha * s.deflection[i] * s.weight;
      if (s.t < x) {
        eta -= green.ss(s.t, length - x) * f;
        deta += green.cs(length - x, s.t) * f;
      } else {
        eta -= green.ss(x, length - s.t) * f;
        deta -= green.cs(x, length - s.t) * f;
      }
    }
    const std::array<double, 2> psi = linear_moment_deflection(p, length, xi);
    out.deflection[i] = here[i] + eta;
    out.added[i] = psi[0] + eta;
    out.added_derivative[i] = psi[1] + deta;
  }
  return out;
}

bool inside(double xi) { return xi >= 0.0 && xi <= 1.0; }

}  // namespace

double second_order_moment_change(const BarForces& bar, ForceComponent comp, double xi) {
  if (!bar.second_order || (comp != ForceComponent::My && comp != ForceComponent::Mz)) return 0.0;
  if (std::isnan(xi)) return xi;
  if (!inside(xi)) return 0.0;
  const std::size_t plane = comp == ForceComponent::Mz ? 0 : 1;
  const BeamColumn bc = beam_column(bar, linear_part(bar), *bar.second_order, xi);
  // The axial force acting over the deflection: +N v for Mz, −N w for My.
  return planes_of(bar, *bar.second_order)[plane].sign * bar.second_order->axial * bc.deflection[plane];
}

std::array<double, 2> second_order_moment_changes(const BarForces& bar, double xi) {
  if (!bar.second_order) return {0.0, 0.0};
  if (std::isnan(xi)) return {xi, xi};
  if (!inside(xi)) return {0.0, 0.0};
  // Between span-term ends the first-order deflection is a polynomial of degree 7 at most: on
  // panels no wider than a few times 1/k, 8 Gauss points integrate it with the kernel to
  // rounding, so a panel need not also be a sixteenth of the bar.
  const BeamColumn bc = beam_column(bar, linear_part(bar), *bar.second_order, xi, 0.5);
  const std::array<Plane, 2> planes = planes_of(bar, *bar.second_order);
  const double n = bar.second_order->axial;
  return {planes[1].sign * n * bc.deflection[1], planes[0].sign * n * bc.deflection[0]};
}

std::array<double, 6> second_order_local_disp(const BarForces& bar, double xi) {
  const BarForces linear = linear_part(bar);
  std::array<double, 6> out = linear.local_disp_at(xi);
  if (!bar.second_order || !inside(xi)) return out;
  const BeamColumn bc = beam_column(bar, linear, *bar.second_order, xi);
  const std::array<Plane, 2> planes = planes_of(bar, *bar.second_order);
  for (std::size_t i = 0; i < 2; ++i) {
    // θz = v' and θy = −w': the slope takes the plane's sign.
    out[planes[i].disp] += bc.added[i];
    out[planes[i].slope] += planes[i].sign * bc.added_derivative[i];
  }
  return out;
}

}  // namespace ksn::analysis
