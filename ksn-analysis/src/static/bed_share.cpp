// End forces and in-span pressure of a bar's Winkler bed. With them a bar on a bed is in
// equilibrium under its loads and the bed alone, so its moments run on continuously through
// unloaded nodes and no reaction appears at a node no support holds. The pressure follows the
// pieces the bar and bed are condensed from, so it holds the bed's response to the bar's own
// span loads.
#include "ksn/analysis/bed_share.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_map>
#include <variant>

#include "bar_products.hpp"
#include "ksn/assembly/loads.hpp"

namespace ksn::analysis {
namespace {

using Cubic = std::array<double, kSpanPowers>;

/// Powers of η of the interpolated end values of a piece: (1 − η) u1 + η u2.
Cubic linear(double u1, double u2) { return {u1, u2 - u1, 0.0, 0.0}; }

/// Powers of η of the cubic Hermite interpolation of (w1, θ1, w2, θ2) over a piece of length
/// `l` in one bending plane; `s` is the plane's sign of the rotations (+1 in plane x–y, −1 in plane x–z).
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

/// The density −k·u on t, with u in powers of (ξ − ξa).
void set_density(SpanTerm& t, SpanChannel ch, double modulus, const Cubic& u, double xa) {
  // `!= 0.0` keeps a NaN modulus, as the bed matrix does.
  if (!(modulus != 0.0)) return;
  const Cubic c = about(u, t.a - xa);
  for (std::size_t j = 0; j < kSpanPowers; ++j) {
    t.c[static_cast<std::size_t>(ch)][j] = -modulus * c[j];
  }
}

/// The displacements between two sections `l` apart in powers of their own abscissa η: u1 at
/// η = 0, u2 at η = 1 (local DOF order).
std::array<Cubic, 4> between(const std::array<double, 6>& u1, const std::array<double, 6>& u2, double l) {
  return {linear(u1[0], u2[0]), hermite(u1[1], u1[5], u2[1], u2[5], 1.0, l),
          hermite(u1[2], u1[4], u2[2], u2[4], -1.0, l), linear(u1[3], u2[3])};
}

/// The bed's pressure over [xa, xb] of the bar, zone by zone, under the displacements `shapes`
/// given in powers of η = (ξ − xa) · `per_xi`.
void add_pressure(std::vector<SpanTerm>& out, const assembly::BarBed& bed, double length, double xa,
                  double xb, double per_xi, std::array<Cubic, 4> shapes) {
  for (Cubic& c : shapes) {
    double scale = 1.0;
    for (double& v : c) {
      v *= scale;
      scale *= per_xi;
    }
  }
  double x_start = 0.0;
  for (const model::SoilZone& zone : bed.zones) {
    // The zone's stretch as the bed matrix integrates it, within [xa, xb], in ξ.
    const double x0 = std::max(std::min(std::max(x_start, 0.0), length) / length, xa);
    const double x1 = std::min(std::min(std::max(zone.x_end, 0.0), length) / length, xb);
    x_start = zone.x_end;
    if (!(x0 < x1)) continue;
    SpanTerm t{false, x0, x1, {}};
    set_density(t, SpanChannel::Fx, zone.props.kfx, shapes[0], xa);
    set_density(t, SpanChannel::Fy, zone.props.kfy, shapes[1], xa);
    set_density(t, SpanChannel::Fz, zone.props.kfz, shapes[2], xa);
    set_density(t, SpanChannel::Tx, zone.props.kmx, shapes[3], xa);
    out.push_back(t);
  }
}

}  // namespace

elements::Vec12 bed_end_forces(const assembly::BarBed& bed, const elements::Vec12& d_local) {
  return product<false>(bed.k_local, d_local);
}

std::vector<SpanTerm> bed_span_terms(const assembly::BarBed& bed, const elements::Vec12& d_local,
                                     double length, const BedLoadShare& share) {
  const std::size_t n = bed.chain ? bed.chain->pieces : 1;
  const std::vector<double> inner =
      bed.chain ? assembly::bed_inner_displacements(*bed.chain, d_local, share.inner) : std::vector<double>{};
  const auto node = [&](std::size_t q) {
    std::array<double, 6> u;
    for (std::size_t k = 0; k < 6; ++k) {
      u[k] = q == 0 ? d_local[k] : q == n ? d_local[6 + k] : inner[6 * (q - 1) + k];
    }
    return u;
  };
  const double pieces = static_cast<double>(n);
  const double h = length / pieces;
  std::vector<SpanTerm> out;
  out.reserve((n + 2 * share.jumps.size()) * bed.zones.size());
  for (std::size_t p = 0; p < n; ++p) {
    const double xa = static_cast<double>(p) / pieces;
    const double xb = static_cast<double>(p + 1) / pieces;
    add_pressure(out, bed, length, xa, xb, pieces, between(node(p), node(p + 1), h));
  }
  // A jump's own displacement within its piece, on either side of its point.
  for (const assembly::BedJump& j : share.jumps) {
    const double xa = static_cast<double>(j.piece) / pieces;
    const double xb = static_cast<double>(j.piece + 1) / pieces;
    const double xj = xa + (xb - xa) * j.at;
    if (xj > xa) add_pressure(out, bed, length, xa, xj, 1.0 / (xj - xa), between({}, j.left, length * (xj - xa)));
    if (xj < xb) add_pressure(out, bed, length, xj, xb, 1.0 / (xb - xj), between(j.right, {}, length * (xb - xj)));
  }
  return out;
}

std::vector<std::size_t> elements_with_bed_pieces(std::span<const assembly::BarElement> elements) {
  std::vector<std::size_t> out;
  for (std::size_t e = 0; e < elements.size(); ++e) {
    if (elements[e].bed && elements[e].bed->chain) out.push_back(e);
  }
  return out;
}

std::vector<BedLoadShare> bed_load_shares(const model::Model& model, std::span<const assembly::BarElement> elements,
                                          std::span<const model::Load> loads) {
  return bed_load_shares(model, elements, elements_with_bed_pieces(elements), loads);
}

std::vector<BedLoadShare> bed_load_shares(const model::Model& model, std::span<const assembly::BarElement> elements,
                                          std::span<const std::size_t> with_pieces, std::span<const model::Load> loads) {
  if (with_pieces.empty()) return {};
  std::unordered_map<model::Id, std::size_t> bedded;
  for (const std::size_t e : with_pieces) bedded.emplace(model.bars[elements[e].bar].id, e);
  std::vector<BedLoadShare> out(elements.size());
  const auto add = [&](std::size_t e, const model::Load& load) {
    const std::optional<assembly::BeddedLoad> f = assembly::bedded_bar_load(elements[e], load);
    if (!f) return;
    BedLoadShare& sum = out[e];
    if (sum.inner.empty()) sum.inner.assign(f->inner.size(), 0.0);
    for (std::size_t i = 0; i < sum.inner.size(); ++i) sum.inner[i] += f->inner[i];
    for (std::size_t i = 0; i < 12; ++i) sum.ends[i] += f->ends[i];
    if (f->jump) sum.jumps.push_back(*f->jump);
  };
  for (const model::Load& load : loads) {
    if (std::holds_alternative<model::SelfWeight>(load)) {
      for (const auto& [id, e] : bedded) add(e, load);
    } else if (const auto bar = assembly::loaded_bar(load)) {
      if (const auto it = bedded.find(*bar); it != bedded.end()) add(it->second, load);
    }
  }
  return out;
}

const BedLoadShare& share_of(const std::vector<BedLoadShare>& shares, std::size_t e) {
  static const BedLoadShare none;
  return shares.empty() ? none : shares.at(e);
}

}  // namespace ksn::analysis
