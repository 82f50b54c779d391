// End forces and in-span pressure of a bar's Winkler bed. With them a bar on a bed is in
// equilibrium under its loads and the bed alone, so its moments run on continuously through
// unloaded nodes and no reaction appears at a node no support holds.
#include "ksn/analysis/bed_share.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace ksn::analysis {
namespace {

using Cubic = std::array<double, kSpanPowers>;

/// Powers of ξ of the interpolated end values: (1 − ξ) u1 + ξ u2.
Cubic linear(double u1, double u2) { return {u1, u2 - u1, 0.0, 0.0}; }

/// Powers of ξ of the cubic Hermite interpolation of (w1, θ1, w2, θ2) in one bending plane;
/// `s` is the plane's sign of the rotations (+1 in plane x–y, −1 in plane x–z).
Cubic hermite(double w1, double t1, double w2, double t2, double s, double l) {
  const double a = s * l * t1;
  const double b = s * l * t2;
  return {w1, a, -3.0 * w1 - 2.0 * a + 3.0 * w2 - b, 2.0 * w1 + a - 2.0 * w2 + b};
}

/// The same polynomial in powers of (ξ − a).
Cubic about(const Cubic& p, double a) {
  return {p[0] + a * (p[1] + a * (p[2] + a * p[3])), p[1] + a * (2.0 * p[2] + 3.0 * a * p[3]),
          p[2] + 3.0 * a * p[3], p[3]};
}

void set_density(SpanTerm& t, SpanChannel ch, double modulus, const Cubic& u) {
  // `!= 0.0` keeps a NaN modulus, as the bed matrix does.
  if (!(modulus != 0.0)) return;
  const Cubic c = about(u, t.a);
  for (std::size_t j = 0; j < kSpanPowers; ++j) {
    t.c[static_cast<std::size_t>(ch)][j] = -modulus * c[j];
  }
}

}  // namespace

elements::Vec12 bed_end_forces(const assembly::BarBed& bed, const elements::Vec12& d_local) {
  elements::Vec12 f{};
  for (std::size_t r = 0; r < 12; ++r) {
    double sum = 0.0;
    for (std::size_t c = 0; c < 12; ++c) sum += bed.k_local(r, c) * d_local[c];
    f[r] = sum;
  }
  return f;
}

std::vector<SpanTerm> bed_span_terms(const assembly::BarBed& bed, const elements::Vec12& d_local,
                                     double length) {
  const elements::Vec12& d = d_local;
  const Cubic u = linear(d[0], d[6]);
  const Cubic v = hermite(d[1], d[5], d[7], d[11], 1.0, length);
  const Cubic w = hermite(d[2], d[4], d[8], d[10], -1.0, length);
  const Cubic twist = linear(d[3], d[9]);
  std::vector<SpanTerm> out;
  out.reserve(bed.zones.size());
  double x_start = 0.0;
  for (const model::SoilZone& zone : bed.zones) {
    // The zone's stretch as the bed matrix integrates it, in ξ.
    const double x0 = std::min(std::max(x_start, 0.0), length);
    const double x1 = std::min(std::max(zone.x_end, 0.0), length);
    x_start = zone.x_end;
    if (!(x0 < x1)) continue;
    SpanTerm t{false, x0 / length, x1 / length, {}};
    set_density(t, SpanChannel::Fx, zone.props.kfx, u);
    set_density(t, SpanChannel::Fy, zone.props.kfy, v);
    set_density(t, SpanChannel::Fz, zone.props.kfz, w);
    set_density(t, SpanChannel::Tx, zone.props.kmx, twist);
    out.push_back(t);
  }
  return out;
}

}  // namespace ksn::analysis
