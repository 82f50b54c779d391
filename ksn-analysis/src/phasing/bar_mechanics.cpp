// Section forces, creep strains and tendon-level stress of one bar state.
#include <algorithm>
#include <array>
#include <stdexcept>

#include "ksn/analysis/phasing_bar_mechanics.hpp"
#include "ksn/analysis/phasing_state.hpp"
#include "ksn/analysis/second_order_span.hpp"
#include "ksn/model/section_props.hpp"

namespace ksn::analysis {

namespace {

double quotient(double num, double rigidity) { return rigidity == 0.0 ? 0.0 : num / rigidity; }

std::size_t channel(SpanChannel c) { return static_cast<std::size_t>(c); }

/// The creep strain k·(N/EA, −My/EIy, Mz/EIz) of the forces that one in-span load adds
/// beyond a parabola along the bar: the load's density integrated once (N) or twice (My,
/// Mz) from the origin, on the load-shaped channels.
SpanTerm creep_of_load(const SpanTerm& load, const Rigidities& rig, double k) {
  SpanTerm out{load.point, load.a, load.b, {}};
  for (std::size_t j = 0; j < kSpanPowers; ++j) {
    out.c[channel(SpanChannel::EpsInt)][j] = -quotient(k * load.c[channel(SpanChannel::Fx)][j], rig[0]);
    out.c[channel(SpanChannel::KyInt)][j] = quotient(k * load.c[channel(SpanChannel::Fz)][j], rig[1]);
    out.c[channel(SpanChannel::KzInt)][j] = quotient(k * load.c[channel(SpanChannel::Fy)][j], rig[2]);
  }
  return out;
}

/// Adds `sign` times the parabola through the strains at ξ = 0, 0.5, 1 to a whole-span term.
void add_parabola(SpanTerm& term, const StrainStations& p, double sign) {
  for (std::size_t c = 0; c < 4; ++c) {
    const double e0 = p[0][c], em = p[1][c], e1 = p[2][c];
    auto& d = term.c[channel(SpanChannel::Eps) + c];
    d[0] += sign * e0;
    d[1] += sign * (4.0 * em - 3.0 * e0 - e1);
    d[2] += sign * (2.0 * (e0 + e1) - 4.0 * em);
  }
}

// The least-squares quadratics of ξ³ and ξ⁴ over [0, 1], as (c0, c1, c2): ξ³ less its own is
// P3(ξ)/20, ξ⁴ less its own P4(ξ)/70 + P3(ξ)/10 (shifted Legendre polynomials, orthogonal
// to every quadratic); and what each leaves at ξ = 0, 0.5, 1.
constexpr std::array<double, 3> kCubeFit{0.05, -0.6, 1.5};
constexpr std::array<double, 3> kQuarticFit{3.0 / 35.0, -32.0 / 35.0, 12.0 / 7.0};
constexpr std::array<double, 3> kCubeLeft{-0.05, 0.0, 0.05};
constexpr std::array<double, 3> kQuarticLeft{-3.0 / 35.0, 3.0 / 560.0, 4.0 / 35.0};

/// One strain component's part in the creep of the span-load polynomial: the local axis of
/// the load, the rigidity and sign of k·(N/EA, −My/EIy, Mz/EIz), the load-shaped and the
/// plain channel of the strain and how often the density is integrated to give it.
struct PolynomialPart {
  std::size_t force;
  std::size_t rigidity;
  double sign;
  SpanChannel shaped;
  SpanChannel strain;
  int order;
};
constexpr PolynomialPart kPolynomialParts[] = {{0, 0, -1.0, SpanChannel::EpsInt, SpanChannel::Eps, 1},
                                               {2, 1, 1.0, SpanChannel::KyInt, SpanChannel::Ky, 2},
                                               {1, 2, 1.0, SpanChannel::KzInt, SpanChannel::Kz, 2}};

/// The load-shaped strain of densities d1·ξ + d2·ξ² integrated `order` times along a bar of
/// length `l` (L·(d1·ξ²/2 + d2·ξ³/3) once, L²·(d1·ξ³/6 + d2·ξ⁴/12) twice): its least-squares
/// parabola (c0, c1, c2).
std::array<double, 3> polynomial_fit(int order, double d1, double d2, double l) {
  std::array<double, 3> out{};
  for (std::size_t j = 0; j < 3; ++j) {
    // The ξ² part of a single integral is its own parabola.
    out[j] = order == 1 ? l * (d1 * (j == 2 ? 0.5 : 0.0) + d2 * (kCubeFit[j] / 3.0))
                        : l * l * (d1 * (kCubeFit[j] / 6.0) + d2 * (kQuarticFit[j] / 12.0));
  }
  return out;
}
/// The same strain less its least-squares parabola, at ξ = 0, 0.5, 1.
std::array<double, 3> polynomial_left(int order, double d1, double d2, double l) {
  std::array<double, 3> out{};
  for (std::size_t j = 0; j < 3; ++j) {
    out[j] = order == 1 ? l * d2 * (kCubeLeft[j] / 3.0)
                        : l * l * (d1 * (kCubeLeft[j] / 6.0) + d2 * (kQuarticLeft[j] / 12.0));
  }
  return out;
}

}  // namespace

Rigidities bar_section_rigidity(const model::Model& model, std::span<const double> bar_moduli,
                                std::span<const Rigidities> bar_rigidities,
                                const std::map<model::Id, model::Id>& section_overrides,
                                std::size_t pos) {
  const auto it = section_overrides.find(model.bars[pos].id);
  if (it == section_overrides.end()) return bar_rigidities[pos];
  for (const model::Section& s : model.sections) {
    if (s.id != it->second) continue;
    const model::Props p = model::props_at(s.kind, 0.5);
    const double e = bar_moduli[pos];
    return {e * p.sx, e * p.iy, e * p.iz};
  }
  throw std::logic_error("ModifySection validated the section id at event time");
}

SectionForces section_forces_at(const BarState& bar, double xi) {
  // The same section forces as the results record reads, span-load corrections included.
  return {bar.force_at(ForceComponent::N, xi), bar.force_at(ForceComponent::My, xi),
          bar.force_at(ForceComponent::Mz, xi)};
}

std::array<double, 12> creep_end_forces(const BarState& bar) {
  std::array<double, 12> f = bar.f_local;
  if (!bar.second_order) return f;
  // At mid-span a shear sum S adds −S·L/8 to My and +S·L/8 to Mz (`BarForces::force_at`).
  const auto [dmy, dmz] = second_order_moment_changes(bar, 0.5);
  f[2] -= 4.0 * dmy / bar.length;
  f[8] -= 4.0 * dmy / bar.length;
  f[1] += 4.0 * dmz / bar.length;
  f[7] += 4.0 * dmz / bar.length;
  return f;
}

model::Strain4 section_strain_at(const BarState& bar, const Rigidities& rig, double factor,
                                 double scale, double shrink, double xi) {
  const double k = factor * scale;
  const SectionForces s = section_forces_at(bar, xi);
  return {quotient(s.n * k, rig[0]) - shrink, 0.0, -quotient(s.my * k, rig[1]),
          quotient(s.mz * k, rig[2])};
}

std::optional<CreepStrainLoad> creep_strain_load(const BarState& bar, const Rigidities& rig, double factor,
                                                 double scale, double shrink) {
  const double k = factor * scale;
  std::optional<CreepStrainLoad> out(std::in_place,
                                     model::ImposedStrainParabolic{bar.bar,
                                                                   section_strain_at(bar, rig, factor, scale, shrink, 0.0),
                                                                   section_strain_at(bar, rig, factor, scale, shrink, 0.5),
                                                                   section_strain_at(bar, rig, factor, scale, shrink, 1.0)});
  model::ImposedStrainParabolic& load = out->load;
  const std::array<model::Strain4*, 3> stations{&load.e0, &load.emid, &load.e1};
  // The strain is a parabola plus load-shaped parts: those of the linear and quadratic parts
  // of the span-load polynomial, and of each in-span load. The load takes their least-squares
  // parabola in their place; the in-span terms, the parts less that parabola. With no creep
  // (a Date at the clock) the parts are all zero: nothing to solve for them.
  bool shaped = false;
  if (k != 0.0) {
    for (std::size_t i = 0; i < 3; ++i) {
      const PolynomialPart& p = kPolynomialParts[i];
      const double q1 = bar.span_load[3 * p.force + 1];
      const double q2 = bar.span_load[3 * p.force + 2];
      if (q1 == 0.0 && q2 == 0.0) continue;
      const double scaled = p.sign * quotient(k, rig[p.rigidity]);
      const double d1 = scaled * q1;
      const double d2 = scaled * q2;
      out->polynomial[i] = {d1, d2};
      const std::array<double, 3> left = polynomial_left(p.order, d1, d2, bar.length);
      const std::size_t component = channel(p.strain) - channel(SpanChannel::Eps);
      for (std::size_t s = 0; s < 3; ++s) (*stations[s])[component] -= left[s];
      shaped = true;
    }
    for (const SpanTerm& t : bar.span_terms) {
      if (carries_force(t)) out->in_span.push_back(creep_of_load(t, rig, k));
    }
  }
  if (!out->in_span.empty()) {
    const LoadStrainFit fit = load_strain_fit(out->in_span, bar.length);
    for (std::size_t s = 0; s < 3; ++s) {
      for (std::size_t c = 0; c < 4; ++c) (*stations[s])[c] += fit.parabola[s][c] - fit.at_stations[s][c];
    }
    add_parabola(out->in_span.emplace_back(SpanTerm{false, 0.0, 1.0, {}}), fit.parabola, -1.0);
    shaped = true;
  }
  if (shaped) return out;
  for (const model::Strain4* e : stations) {
    for (double v : *e) {
      if (v != 0.0) return out;
    }
  }
  return std::nullopt;
}

bool CreepStrainLoad::shaped() const {
  return !in_span.empty() || std::ranges::any_of(polynomial, [](const auto& d) { return d[0] != 0.0 || d[1] != 0.0; });
}

void CreepStrainLoad::complete(BarState& bar) const {
  SpanTerm whole{false, 0.0, 1.0, {}};
  bool any = false;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto [d1, d2] = polynomial[i];
    if (d1 == 0.0 && d2 == 0.0) continue;
    const PolynomialPart& p = kPolynomialParts[i];
    whole.c[channel(p.shaped)] = {0.0, d1, d2};
    const std::array<double, 3> fit = polynomial_fit(p.order, d1, d2, bar.length);
    for (std::size_t j = 0; j < 3; ++j) whole.c[channel(p.strain)][j] = -fit[j];
    any = true;
  }
  if (any) add_span_terms(bar, std::span(&whole, 1), 1.0);
  add_span_terms(bar, in_span, 1.0);
}

CreepLoads CreepLoads::of(std::vector<std::pair<std::size_t, CreepStrainLoad>> per_bar) {
  CreepLoads out;
  out.loads.reserve(per_bar.size());
  for (auto& [pos, creep] : per_bar) {
    out.loads.emplace_back(creep.load);
    if (creep.shaped()) out.shaped.emplace_back(pos, std::move(creep));
  }
  return out;
}

void CreepLoads::complete(CaseState& increment) const {
  for (const auto& [pos, creep] : shaped) creep.complete(increment.bar_forces.at(pos));
}

double concrete_stress_at_tendon(double e, double ea, double eiz, const BarState& bar,
                                 double e_start, double e_mid, double e_end, bool bonded) {
  const auto sigma = [&](double xi, double ecc) {
    const SectionForces s = section_forces_at(bar, xi);
    double v = ea == 0.0 ? 0.0 : s.n / ea;
    if (eiz != 0.0) v -= ecc * s.mz / eiz;
    return e * v;
  };
  if (bonded) return sigma(0.5, e_mid);
  const auto ecc = [&](double xi) {
    return e_start + (4.0 * e_mid - 3.0 * e_start - e_end) * xi +
           2.0 * (e_start - 2.0 * e_mid + e_end) * xi * xi;
  };
  constexpr double xi1 = 0.1127016653792583;
  constexpr double xi3 = 0.8872983346207417;
  return 5.0 / 18.0 * sigma(xi1, ecc(xi1)) + 8.0 / 18.0 * sigma(0.5, ecc(0.5)) +
         5.0 / 18.0 * sigma(xi3, ecc(xi3));
}

}  // namespace ksn::analysis
