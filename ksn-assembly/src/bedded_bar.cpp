// A bar on a Winkler bed cut into pieces and condensed onto its ends: one bar then gives the
// beam on an elastic foundation, where a single cubic of the end values would take no bed
// response to its own span loads.
#include "ksn/assembly/bedded_bar.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/model/section_props.hpp"

namespace ksn::assembly {
namespace {

using elements::Mat12;
using elements::Vec12;

/// Longest piece, in units of the bed's characteristic length.
constexpr double kPieceReach = 0.3;
constexpr std::size_t kMostPieces = 256;
/// Half band width of the inner nodes' stiffness: a piece couples two nodes of six DOFs.
constexpr std::size_t kWidth = 11;

/// The section over [a, b] of the bar as a section of its own: the same law of variation
/// through the same values, so the piece's properties are the bar's.
model::SectionKind piece_section(const model::SectionKind& kind, double a, double b) {
  return std::visit(
      [&](const auto& k) -> model::SectionKind {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, model::Constant>) {
          return k;
        } else if constexpr (std::is_same_v<K, model::VarLin>) {
          return model::VarLin{model::props_at(kind, a), model::props_at(kind, b), k.axis};
        } else {
          return model::VarPara{model::props_at(kind, a), model::props_at(kind, 0.5 * (a + b)),
                                model::props_at(kind, b)};
        }
      },
      kind);
}

/// The zones as the piece starting at `x0` (m) sees them.
std::vector<model::SoilZone> piece_zones(std::span<const model::SoilZone> zones, double x0) {
  std::vector<model::SoilZone> out(zones.begin(), zones.end());
  for (model::SoilZone& z : out) z.x_end -= x0;
  return out;
}

/// Where local DOF i (0..11) of piece p lands: an end DOF of the bar (0..11) or an inner one.
struct Slot {
  bool end;
  std::size_t index;
};

Slot slot(std::size_t p, std::size_t i, std::size_t n) {
  const std::size_t node = p + i / 6;
  const std::size_t k = i % 6;
  if (node == 0) return {true, k};
  if (node == n) return {true, 6 + k};
  return {false, 6 * (node - 1) + k};
}

/// λ·L of one modulus against one rigidity: (k / 4EI)^¼ L in bending, (k / EA)^½ L otherwise.
double reach(double k, double rigidity, bool bending, double length) {
  if (!(std::abs(k) > 0.0) || !(rigidity > 0.0)) return 0.0;
  const double r = bending ? std::pow(std::abs(k) / (4.0 * rigidity), 0.25) : std::sqrt(std::abs(k) / rigidity);
  return r * length;
}

/// A piece of `el` over [a, b] as a bar of its own, without bed or releases.
BarElement piece_element(const BarElement& el, double a, double b) {
  BarElement p;
  p.bar = el.bar;
  p.node_or = el.node_or;
  p.node_ex = el.node_ex;
  p.frame = el.frame;
  p.frame.length = el.frame.length * (b - a);
  p.section_kind = piece_section(el.section_kind, a, b);
  p.e = el.e;
  p.g = el.g;
  p.rho_or_zero = el.rho_or_zero;
  p.alpha_temp_or_zero = el.alpha_temp_or_zero;
  set_mid_section(p);
  return p;
}

/// Stiffness of bar and bed together over [a, b] of the bar, `h` long.
Mat12 piece_stiffness(const model::SectionKind& kind, double e, double g,
                      std::span<const model::SoilZone> zones, double length, double a, double b, double h) {
  Mat12 k = elements::section_local_stiffness(piece_section(kind, a, b), e, g, h);
  const Mat12 bed = elements::winkler_zone_stiffness(piece_zones(zones, a * length), h);
  for (std::size_t i = 0; i < k.data.size(); ++i) k.data[i] += bed.data[i];
  return k;
}

/// Within this share of a piece from one of its nodes, a jump is taken at the node: a shorter
/// sub-piece would be stiffer than the jump's forces can be read from.
constexpr double kAtNode = 1e-6;

/// A jump as the displacement of the side beyond its point less that of the side before it,
/// in local DOF order (ux, uy, uz, rx, ry, rz); absent for a load that is no jump.
std::optional<std::pair<double, std::array<double, 6>>> jump_of(const model::Load& load) {
  if (const auto* d = std::get_if<model::Dislocation>(&load)) {
    // The curvature κy is w'' while ry is −w': its jump turns ry the other way.
    return std::pair{d->at, std::array{d->jump[0], 0.0, 0.0, d->jump[1], -d->jump[2], d->jump[3]}};
  }
  if (const auto* s = std::get_if<model::ShearDislocation>(&load)) {
    // A slip (vy, vz) sets the part beyond the point at −(vy, vz).
    return std::pair{s->at, std::array{0.0, -s->vy, -s->vz, 0.0, 0.0, 0.0}};
  }
  return std::nullopt;
}

struct JumpShare {
  Vec12 load{};
  std::array<double, 6> left{};
  std::array<double, 6> right{};
};

/// The jump `delta` at `t` of the piece [a, b] of `el`, the piece's nodes held: the piece is
/// split at the point into two beams with their beds, the point free on its origin side and
/// `delta` further on the other. The equivalent loads are the forces the held nodes take,
/// reversed; without a bed they are the bare piece's.
JumpShare split_jump(const BarElement& el, double a, double b, double t, const std::array<double, 6>& delta) {
  const double length = el.frame.length;
  const std::span<const model::SoilZone> zones = el.bed->zones;
  const auto stiffness = [&](double from, double to) {
    return piece_stiffness(el.section_kind, el.e, el.g, zones, length, from, to, length * (to - from));
  };
  JumpShare out;
  Vec12 held{};
  if (t <= kAtNode) {
    const Mat12 k = stiffness(a, b);
    out.right = delta;
    for (std::size_t i = 0; i < 12; ++i) {
      for (std::size_t j = 0; j < 6; ++j) held[i] += k(i, j) * delta[j];
    }
  } else if (t >= 1.0 - kAtNode) {
    const Mat12 k = stiffness(a, b);
    for (std::size_t j = 0; j < 6; ++j) out.left[j] = -delta[j];
    for (std::size_t i = 0; i < 12; ++i) {
      for (std::size_t j = 0; j < 6; ++j) held[i] += k(i, 6 + j) * out.left[j];
    }
  } else {
    const double c = a + (b - a) * t;
    const Mat12 k1 = stiffness(a, c);
    const Mat12 k2 = stiffness(c, b);
    // The point in equilibrium between the two: k1ₘₘ u + k2ₘₘ (u + δ) = 0.
    std::vector<double> upper(36, 0.0);
    std::array<double, 6> u{};
    for (std::size_t i = 0; i < 6; ++i) {
      for (std::size_t j = i; j < 6; ++j) upper[6 * i + (j - i)] = k1(6 + i, 6 + j) + k2(i, j);
      for (std::size_t j = 0; j < 6; ++j) u[i] -= k2(i, j) * delta[j];
    }
    BandFactor(6, 5, std::move(upper)).solve(u);
    for (std::size_t j = 0; j < 6; ++j) {
      out.left[j] = u[j];
      out.right[j] = u[j] + delta[j];
    }
    for (std::size_t i = 0; i < 6; ++i) {
      for (std::size_t j = 0; j < 6; ++j) {
        held[i] += k1(i, 6 + j) * out.left[j];
        held[6 + i] += k2(6 + i, j) * out.right[j];
      }
    }
  }
  for (std::size_t i = 0; i < 12; ++i) out.load[i] = -held[i];
  return out;
}

double lerp(double u, double v, double t) { return u + (v - u) * t; }
double position(double xi, double x1, double x2) { return x2 == x1 ? 0.0 : (xi - x1) / (x2 - x1); }

/// Value at t of the parabola through u0, um, u1 at 0, 1/2, 1.
double parabola(double u0, double um, double u1, double t) {
  return (2.0 * t * t - 3.0 * t + 1.0) * u0 + (4.0 * t - 4.0 * t * t) * um + (2.0 * t * t - t) * u1;
}

/// The stretch [lo, hi] of [x1, x2] within [a, b]; empty when they do not overlap.
std::optional<std::pair<double, double>> overlap(double x1, double x2, double a, double b) {
  const double lo = std::max(std::min(x1, x2), a);
  const double hi = std::min(std::max(x1, x2), b);
  if (!(lo < hi)) return std::nullopt;
  return std::pair{lo, hi};
}

/// The part of a span load on the piece [a, b] (relative abscissae of the bar), in the piece's
/// own abscissae; absent when none of it lies there.
struct PieceCut {
  std::size_t n;
  std::size_t p;
  double a;
  double b;

  double local(double xi) const { return std::clamp((xi - a) / (b - a), 0.0, 1.0); }

  /// True for the one piece that takes a load at relative abscissa `at`.
  bool holds(double at) const {
    const double s = std::clamp(at, 0.0, 1.0) * static_cast<double>(n);
    const std::size_t q = std::min(static_cast<std::size_t>(std::floor(s)), n - 1);
    return q == p;
  }

  std::optional<model::Load> operator()(const model::BarLinear& l) const {
    const auto s = overlap(l.x1, l.x2, a, b);
    if (!s) return std::nullopt;
    const double t1 = position(s->first, l.x1, l.x2);
    const double t2 = position(s->second, l.x1, l.x2);
    model::BarLinear out = l;
    out.wx1 = lerp(l.wx1, l.wx2, t1), out.wy1 = lerp(l.wy1, l.wy2, t1), out.wz1 = lerp(l.wz1, l.wz2, t1);
    out.wx2 = lerp(l.wx1, l.wx2, t2), out.wy2 = lerp(l.wy1, l.wy2, t2), out.wz2 = lerp(l.wz1, l.wz2, t2);
    out.mz1 = lerp(l.mz1, l.mz2, t1);
    out.mz2 = lerp(l.mz1, l.mz2, t2);
    out.x1 = local(s->first);
    out.x2 = local(s->second);
    return out;
  }
  std::optional<model::Load> operator()(const model::BarParabolic& l) const {
    const double m = 0.5 * (a + b);
    model::BarParabolic out = l;
    out.wx0 = parabola(l.wx0, l.wxm, l.wx1, a), out.wy0 = parabola(l.wy0, l.wym, l.wy1, a);
    out.wz0 = parabola(l.wz0, l.wzm, l.wz1, a);
    out.wxm = parabola(l.wx0, l.wxm, l.wx1, m), out.wym = parabola(l.wy0, l.wym, l.wy1, m);
    out.wzm = parabola(l.wz0, l.wzm, l.wz1, m);
    out.wx1 = parabola(l.wx0, l.wxm, l.wx1, b), out.wy1 = parabola(l.wy0, l.wym, l.wy1, b);
    out.wz1 = parabola(l.wz0, l.wzm, l.wz1, b);
    return out;
  }
  std::optional<model::Load> operator()(const model::ImposedStrainLinear& l) const {
    const auto s = overlap(l.x1, l.x2, a, b);
    if (!s) return std::nullopt;
    const double t1 = position(s->first, l.x1, l.x2);
    const double t2 = position(s->second, l.x1, l.x2);
    model::ImposedStrainLinear out = l;
    for (std::size_t k = 0; k < 4; ++k) {
      out.e1[k] = lerp(l.e1[k], l.e2[k], t1);
      out.e2[k] = lerp(l.e1[k], l.e2[k], t2);
    }
    out.x1 = local(s->first);
    out.x2 = local(s->second);
    return out;
  }
  std::optional<model::Load> operator()(const model::ImposedStrainParabolic& l) const {
    model::ImposedStrainParabolic out = l;
    for (std::size_t k = 0; k < 4; ++k) {
      out.e0[k] = parabola(l.e0[k], l.emid[k], l.e1[k], a);
      out.emid[k] = parabola(l.e0[k], l.emid[k], l.e1[k], 0.5 * (a + b));
      out.e1[k] = parabola(l.e0[k], l.emid[k], l.e1[k], b);
    }
    return out;
  }
  template <class L>
    requires requires(L l) { l.at; }
  std::optional<model::Load> operator()(const L& l) const {
    if (!holds(l.at)) return std::nullopt;
    L out = l;
    out.at = local(l.at);
    return out;
  }
  /// Uniform loads, uniform strains, temperature and weight: the same on every piece.
  template <class L>
  std::optional<model::Load> operator()(const L& l) const {
    return model::Load{l};
  }
};

}  // namespace

BandFactor::BandFactor(std::size_t n, std::size_t width, std::vector<double> upper)
    : n_(n), w_(width), u_(std::move(upper)) {
  const std::size_t s = w_ + 1;
  const auto at = [&](std::size_t i, std::size_t j) -> double& { return u_[i * s + (j - i)]; };
  std::vector<double> diagonal(n_);
  for (std::size_t i = 0; i < n_; ++i) diagonal[i] = at(i, i);
  for (std::size_t i = 0; i < n_; ++i) {
    const std::size_t last = std::min(n_ - 1, i + w_);
    // Row i of the Schur complement: A(i, j) less the eliminated rows' share.
    for (std::size_t j = i; j <= last; ++j) {
      double sum = at(i, j);
      const std::size_t first = j > w_ ? j - w_ : 0;
      for (std::size_t k = first; k < i; ++k) {
        const double d = at(k, k);
        if (d != 0.0) sum -= at(k, i) * d * at(k, j);
      }
      at(i, j) = sum;
    }
    const double pivot = at(i, i);
    const bool held = !(std::abs(pivot) > 1e-12 * std::abs(diagonal[i]));
    at(i, i) = held ? 0.0 : pivot;
    for (std::size_t j = i + 1; j <= last; ++j) at(i, j) = held ? 0.0 : at(i, j) / pivot;
  }
}

void BandFactor::solve(std::span<double> b) const {
  const std::size_t s = w_ + 1;
  for (std::size_t i = 0; i < n_; ++i) {
    const std::size_t last = std::min(n_ - 1, i + w_);
    for (std::size_t j = i + 1; j <= last; ++j) b[j] -= u_[i * s + (j - i)] * b[i];
  }
  for (std::size_t i = 0; i < n_; ++i) {
    const double d = u_[i * s];
    b[i] = d == 0.0 ? 0.0 : b[i] / d;
  }
  for (std::size_t i = n_; i-- > 0;) {
    const std::size_t last = std::min(n_ - 1, i + w_);
    double sum = b[i];
    for (std::size_t j = i + 1; j <= last; ++j) sum -= u_[i * s + (j - i)] * b[j];
    b[i] = u_[i * s] == 0.0 ? 0.0 : sum;
  }
}

std::size_t bed_piece_count(const model::SectionKind& kind, double e, double g,
                            std::span<const model::SoilZone> zones, double length) {
  double kfx = 0.0, kfy = 0.0, kfz = 0.0, kmx = 0.0;
  bool any = false;
  for (const model::SoilZone& z : zones) {
    kfx = std::max(kfx, std::abs(z.props.kfx));
    kfy = std::max(kfy, std::abs(z.props.kfy));
    kfz = std::max(kfz, std::abs(z.props.kfz));
    kmx = std::max(kmx, std::abs(z.props.kmx));
    any = any || z.props.kfx != 0.0 || z.props.kfy != 0.0 || z.props.kfz != 0.0 || z.props.kmx != 0.0;
  }
  if (!any) return 0;
  double most = 0.0;
  for (const double xi : {0.0, 0.5, 1.0}) {
    const model::Props p = model::props_at(kind, xi);
    most = std::max({most, reach(kfx, e * p.sx, false, length), reach(kmx, g * p.ix, false, length),
                     reach(kfy, e * p.iz, true, length), reach(kfz, e * p.iy, true, length)});
  }
  const double wanted = std::ceil(most / kPieceReach);
  if (!(wanted > 1.0)) return 1;
  return wanted >= static_cast<double>(kMostPieces) ? kMostPieces : static_cast<std::size_t>(wanted);
}

BedChain bed_chain(const model::SectionKind& kind, double e, double g,
                   std::span<const model::SoilZone> zones, double length, std::size_t pieces) {
  const std::size_t n = pieces;
  const std::size_t m = 6 * (n - 1);
  const double h = length / static_cast<double>(n);
  std::vector<double> upper(m * (kWidth + 1), 0.0);
  std::vector<double> coupling(m * 12, 0.0);  // K_ib by rows
  Mat12 k_bb;
  for (std::size_t p = 0; p < n; ++p) {
    const double a = static_cast<double>(p) / static_cast<double>(n);
    const double b = static_cast<double>(p + 1) / static_cast<double>(n);
    const Mat12 k = piece_stiffness(kind, e, g, zones, length, a, b, h);
    for (std::size_t i = 0; i < 12; ++i) {
      const Slot r = slot(p, i, n);
      for (std::size_t j = 0; j < 12; ++j) {
        const Slot c = slot(p, j, n);
        if (r.end && c.end) {
          k_bb(r.index, c.index) += k(i, j);
        } else if (!r.end && c.end) {
          coupling[12 * r.index + c.index] += k(i, j);
        } else if (!r.end && !c.end && c.index >= r.index) {
          upper[r.index * (kWidth + 1) + (c.index - r.index)] += k(i, j);
        }
      }
    }
  }
  BedChain chain;
  chain.pieces = n;
  chain.inner_factor = BandFactor(m, kWidth, std::move(upper));
  chain.inner.assign(m * 12, 0.0);
  std::vector<double> column(m);
  for (std::size_t c = 0; c < 12; ++c) {
    for (std::size_t r = 0; r < m; ++r) column[r] = -coupling[12 * r + c];
    chain.inner_factor.solve(column);
    for (std::size_t r = 0; r < m; ++r) chain.inner[12 * r + c] = column[r];
  }
  for (std::size_t i = 0; i < 12; ++i) {
    for (std::size_t j = 0; j < 12; ++j) {
      double sum = k_bb(i, j);
      for (std::size_t r = 0; r < m; ++r) sum += coupling[12 * r + i] * chain.inner[12 * r + j];
      chain.k_total(i, j) = sum;
    }
  }
  for (std::size_t i = 0; i < 12; ++i) {
    for (std::size_t j = i + 1; j < 12; ++j) {
      const double s = 0.5 * (chain.k_total(i, j) + chain.k_total(j, i));
      chain.k_total(i, j) = s;
      chain.k_total(j, i) = s;
    }
  }
  return chain;
}

std::optional<BeddedLoad> bedded_bar_load(const BarElement& el, const model::Load& load) {
  const BedChain& chain = *el.bed->chain;
  const std::size_t n = chain.pieces;
  const std::size_t m = 6 * (n - 1);
  BeddedLoad out;
  std::vector<double> f_inner(m, 0.0);
  bool any = false;
  for (std::size_t p = 0; p < n; ++p) {
    const double a = static_cast<double>(p) / static_cast<double>(n);
    const double b = static_cast<double>(p + 1) / static_cast<double>(n);
    const std::optional<model::Load> cut = std::visit(PieceCut{n, p, a, b}, load);
    if (!cut) continue;
    std::optional<Vec12> f;
    if (const auto jump = jump_of(*cut)) {
      const JumpShare share = split_jump(el, a, b, jump->first, jump->second);
      f = share.load;
      out.jump = BedJump{p, std::clamp(jump->first, 0.0, 1.0), share.left, share.right};
    } else {
      f = local_bar_load(piece_element(el, a, b), *cut);
    }
    if (!f) continue;
    any = true;
    for (std::size_t i = 0; i < 12; ++i) {
      const Slot s = slot(p, i, n);
      (s.end ? out.ends[s.index] : f_inner[s.index]) += (*f)[i];
    }
  }
  if (!any) return std::nullopt;
  for (std::size_t c = 0; c < 12; ++c) {
    double sum = 0.0;
    for (std::size_t r = 0; r < m; ++r) sum += chain.inner[12 * r + c] * f_inner[r];
    out.ends[c] += sum;
  }
  out.inner_loads = f_inner;
  chain.inner_factor.solve(f_inner);
  out.inner = std::move(f_inner);
  return out;
}

std::vector<double> bed_inner_displacements(const BedChain& chain, const Vec12& d_local,
                                            std::span<const double> load_share) {
  const std::size_t m = 6 * (chain.pieces - 1);
  std::vector<double> u(m, 0.0);
  for (std::size_t r = 0; r < m; ++r) {
    double sum = r < load_share.size() ? load_share[r] : 0.0;
    for (std::size_t c = 0; c < 12; ++c) sum += chain.inner[12 * r + c] * d_local[c];
    u[r] = sum;
  }
  return u;
}

}  // namespace ksn::assembly
