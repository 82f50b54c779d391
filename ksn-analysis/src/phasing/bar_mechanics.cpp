// Section forces, creep strains and tendon-level stress of one bar state.
#include <stdexcept>

#include "ksn/analysis/phasing_bar_mechanics.hpp"
#include "ksn/model/section_props.hpp"

namespace ksn::analysis {

namespace {

double quotient(double num, double rigidity) { return rigidity == 0.0 ? 0.0 : num / rigidity; }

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

std::optional<model::ImposedStrainParabolic> creep_strain_load(const BarState& bar,
                                                               const Rigidities& rig, double factor,
                                                               double scale, double shrink) {
  model::ImposedStrainParabolic load{bar.bar,
                                     section_strain_at(bar, rig, factor, scale, shrink, 0.0),
                                     section_strain_at(bar, rig, factor, scale, shrink, 0.5),
                                     section_strain_at(bar, rig, factor, scale, shrink, 1.0)};
  for (const model::Strain4* e : {&load.e0, &load.emid, &load.e1}) {
    for (double v : *e) {
      if (v != 0.0) return load;
    }
  }
  return std::nullopt;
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
