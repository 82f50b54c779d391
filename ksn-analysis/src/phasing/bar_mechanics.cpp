// Section forces, creep strains and tendon-level stress of one bar state.
#include <stdexcept>

#include "ksn/analysis/phasing_bar_mechanics.hpp"
#include "ksn/analysis/phasing_state.hpp"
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
  for (std::size_t j = 0; j < 3; ++j) {
    out.c[channel(SpanChannel::EpsInt)][j] = -quotient(k * load.c[channel(SpanChannel::Fx)][j], rig[0]);
    out.c[channel(SpanChannel::KyInt)][j] = quotient(k * load.c[channel(SpanChannel::Fz)][j], rig[1]);
    out.c[channel(SpanChannel::KzInt)][j] = quotient(k * load.c[channel(SpanChannel::Fy)][j], rig[2]);
  }
  return out;
}

/// The load-shaped creep terms of a bar: one per in-span load, and one for the linear and
/// quadratic parts of its span-load polynomial (whose forces are cubic and quartic).
std::vector<SpanTerm> load_shaped_creep(const BarState& bar, const Rigidities& rig, double k) {
  std::vector<SpanTerm> out;
  const auto& q = bar.span_load;
  if (q[1] != 0.0 || q[2] != 0.0 || q[4] != 0.0 || q[5] != 0.0 || q[7] != 0.0 || q[8] != 0.0) {
    SpanTerm whole{false, 0.0, 1.0, {}};
    whole.c[channel(SpanChannel::Fx)] = {0.0, q[1], q[2]};
    whole.c[channel(SpanChannel::Fy)] = {0.0, q[4], q[5]};
    whole.c[channel(SpanChannel::Fz)] = {0.0, q[7], q[8]};
    out.push_back(creep_of_load(whole, rig, k));
  }
  for (const SpanTerm& t : bar.span_terms) {
    if (carries_force(t)) out.push_back(creep_of_load(t, rig, k));
  }
  return out;
}

/// `sign` times the parabola through the strains at ξ = 0, 0.5, 1 as a whole-span term.
SpanTerm parabola_term(const StrainStations& p, double sign) {
  SpanTerm out{false, 0.0, 1.0, {}};
  for (std::size_t c = 0; c < 4; ++c) {
    const double e0 = p[0][c], em = p[1][c], e1 = p[2][c];
    out.c[channel(SpanChannel::Eps) + c] = {sign * e0, sign * (4.0 * em - 3.0 * e0 - e1),
                                            sign * (2.0 * (e0 + e1) - 4.0 * em)};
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
  const std::vector<SpanTerm> shaped = load_shaped_creep(bar, rig, k);
  CreepStrainLoad out{{bar.bar, section_strain_at(bar, rig, factor, scale, shrink, 0.0),
                       section_strain_at(bar, rig, factor, scale, shrink, 0.5),
                       section_strain_at(bar, rig, factor, scale, shrink, 1.0)},
                      {}};
  bool any = !shaped.empty();
  if (any) {
    // The strain is a parabola plus the load-shaped parts: the load takes their
    // least-squares parabola in their place, the in-span terms the parts less that parabola.
    const LoadStrainFit fit = load_strain_fit(shaped, bar.length);
    model::Strain4* const stations[] = {&out.load.e0, &out.load.emid, &out.load.e1};
    for (std::size_t s = 0; s < 3; ++s) {
      for (std::size_t c = 0; c < 4; ++c) (*stations[s])[c] += fit.parabola[s][c] - fit.at_stations[s][c];
    }
    out.in_span = shaped;
    out.in_span.push_back(parabola_term(fit.parabola, -1.0));
  }
  for (const model::Strain4* e : {&out.load.e0, &out.load.emid, &out.load.e1}) {
    for (double v : *e) any = any || v != 0.0;
  }
  if (!any) return std::nullopt;
  return out;
}

CreepLoads CreepLoads::of(std::vector<std::pair<std::size_t, CreepStrainLoad>> per_bar) {
  CreepLoads out;
  out.loads.reserve(per_bar.size());
  for (auto& [pos, creep] : per_bar) {
    out.loads.emplace_back(creep.load);
    if (!creep.in_span.empty()) out.in_span.emplace_back(pos, std::move(creep.in_span));
  }
  return out;
}

void CreepLoads::complete(CaseState& increment) const {
  for (const auto& [pos, terms] : in_span) add_span_terms(increment.bar_forces.at(pos), terms, 1.0);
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
