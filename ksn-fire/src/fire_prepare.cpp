// Preparation of a fire analysis: option and model checks in their order, the fibre columns of
// every heated bar, and the working model the loop re-solves.
#include "fire_prepare.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "ksn/util/interrupt.hpp"

namespace ksn::fire::detail {

namespace {

std::unexpected<FireError> bad(const char* reason) { return std::unexpected(FireError{FireError::BadOptions{reason}}); }

// 1 + the largest id of a list, 1 for an empty one.
template <class List>
std::int64_t next_id(const List& list) {
  if (list.empty()) return 1;
  std::int64_t id = list.front().id;
  for (const auto& r : list) id = std::max(id, r.id);
  return id + 1;
}

}  // namespace

FibreState fibre_state(const PreparedFireBar& p, std::size_t f, double mechanical, double eps_dead) {
  if (f >= p.concrete_count()) {
    const fiber::SteelFireLaw& law = p.rebar_laws[f - p.concrete_count()];
    return {law.stress(mechanical), law.secant(mechanical), std::max(law.tangent(mechanical), 0.0)};
  }
  // A mechanical strain up to eps_dead counts as none: the fibre keeps its initial modulus.
  const double e = mechanical > eps_dead ? mechanical : std::min(mechanical, 0.0);
  if (e > 0.0) return {};
  const double fc = p.fiber_fc[f];
  const double e1 = p.fiber_eps_c1[f];
  const double eu = p.fiber_eps_cu1[f];
  const double s = -e;
  if (s <= e1) {
    const double u3 = (s / e1) * (s / e1) * (s / e1);
    const double secant = 3.0 * fc / (e1 * (2.0 + u3));
    return {secant * e, secant, 6.0 * fc * (1.0 - u3) / (e1 * (2.0 + u3) * (2.0 + u3))};
  }
  if (s <= eu) {
    const double stress = -fc * (eu - s) / (eu - e1);
    return {stress, stress / e, 0.0};
  }
  return {};
}

double initial_modulus(const PreparedFireBar& p, std::size_t f) {
  if (f >= p.concrete_count()) return p.rebar_laws[f - p.concrete_count()].e;
  return 1.5 * p.fiber_fc[f] / p.fiber_eps_c1[f];
}

std::pair<double, double> admissible_strains(const PreparedFireBar& p, std::size_t f) {
  if (f < p.concrete_count()) return {-p.fiber_eps_cu1[f], std::numeric_limits<double>::infinity()};
  const double eps_u = p.rebar_laws[f - p.concrete_count()].eps_u;
  return {-eps_u, eps_u};
}

std::expected<void, FireError> check_options(const NewtonOptions& o) {
  const auto positive = [](double x) { return std::isfinite(x) && x > 0.0; };
  if (o.periode == 0) return bad("periode must be >= 1");
  if (o.max_iterations == 0) return bad("max_iterations must be >= 1");
  if (!(o.recovery_xi >= 0.0 && o.recovery_xi <= 1.0)) return bad("recovery_xi must lie in [0, 1]");
  if (!positive(o.tol_modulus)) return bad("tol_modulus must be finite and > 0");
  if (!positive(o.tol_force)) return bad("tol_force must be finite and > 0");
  if (!(std::isfinite(o.eps_dead) && o.eps_dead >= 0.0)) return bad("eps_dead must be finite and >= 0");
  return {};
}

std::expected<std::vector<PreparedFireBar>, FireError> prepare_fire_bars(const model::Model& model,
                                                                         std::span<const FireBar> bars) {
  if (!model.cables.empty()) return std::unexpected(FireError{FireError::CablesPresent{model.cables.size()}});
  if (model.load_cases.size() != 1) {
    return std::unexpected(FireError{FireError::LoadCaseCount{model.load_cases.size()}});
  }
  std::vector<PreparedFireBar> out;
  out.reserve(bars.size());
  std::unordered_set<std::int64_t> seen;
  // The first bar of each id, as a search along the list would find it.
  std::unordered_map<std::int64_t, std::size_t> bar_position;
  for (std::size_t i = 0; i < model.bars.size(); ++i) bar_position.try_emplace(model.bars[i].id, i);
  for (const FireBar& fb : bars) {
    // Each bar copies and evaluates its whole mesh: a long list of fine meshes takes seconds.
    poll_interrupt();
    const fiber::FiberMesh& mesh = *fb.mesh;
    const fiber::FireMaterial& material = *fb.material;
    const std::size_t fibers = mesh.germs.size();
    if (fb.temps_c.size() != fibers) {
      return std::unexpected(FireError{FireError::TemperatureFieldLength{fb.bar, fibers, fb.temps_c.size()}});
    }
    for (std::size_t j = 0; j < fibers; ++j) {
      if (!fiber::valid_temperature(fb.temps_c[j])) {
        return std::unexpected(FireError{FireError::FiberTemperature{fb.bar, j}});
      }
    }
    const auto found = bar_position.find(fb.bar);
    if (found == bar_position.end()) return std::unexpected(FireError{FireError::MissingBar{fb.bar}});
    const auto bar_it = model.bars.begin() + static_cast<std::ptrdiff_t>(found->second);
    if (!seen.insert(fb.bar).second) return std::unexpected(FireError{FireError::DuplicateBar{fb.bar}});
    PreparedFireBar p;
    p.bar = fb.bar;
    p.bar_index = static_cast<std::size_t>(bar_it - model.bars.begin());
    const auto section =
        std::find_if(model.sections.begin(), model.sections.end(), [&](const model::Section& s) { return s.id == bar_it->section; });
    if (section == model.sections.end()) return std::unexpected(FireError{FireError::MissingBar{fb.bar}});
    const auto* constant = std::get_if<model::Constant>(&section->kind);
    if (constant == nullptr) return std::unexpected(FireError{FireError::NonConstantSection{fb.bar}});
    p.cold_props = constant->props;
    const auto mat = std::find_if(model.materials.begin(), model.materials.end(),
                                  [&](const model::Material& m) { return m.id == bar_it->material; });
    if (mat == model.materials.end()) return std::unexpected(FireError{FireError::MissingBar{fb.bar}});
    p.cold_material = *mat;

    for (auto* column : {&p.fiber_y, &p.fiber_z, &p.fiber_area, &p.fiber_eps_th, &p.fiber_fc, &p.fiber_eps_c1,
                         &p.fiber_eps_cu1}) {
      column->reserve(fibers);
    }
    double reference = std::numeric_limits<double>::min();
    for (std::size_t j = 0; j < fibers; ++j) {
      const double t = fb.temps_c[j];
      p.fiber_y.push_back(mesh.germs[j].y);
      p.fiber_z.push_back(mesh.germs[j].z);
      p.fiber_area.push_back(mesh.areas[j]);
      p.fiber_eps_th.push_back(fiber::concrete_thermal_strain(material.aggregate, t));
      p.fiber_fc.push_back(fiber::concrete_strength_factor(material.aggregate, t) * material.fck_20);
      p.fiber_eps_c1.push_back(fiber::concrete_peak_strain(t));
      p.fiber_eps_cu1.push_back(fiber::concrete_ultimate_strain(t));
      reference = std::max(reference, 1.5 * p.fiber_fc.back() / p.fiber_eps_c1.back());
    }
    for (std::size_t r = 0; r < fb.rebar.size(); ++r) {
      if (!fiber::valid_temperature(fb.rebar[r].temp_c)) {
        return std::unexpected(FireError{FireError::RebarTemperature{fb.bar, r}});
      }
    }
    for (std::size_t r = 0; r < fb.rebar.size(); ++r) {
      const RebarFiber& s = fb.rebar[r];
      if (!std::isfinite(s.y) || !std::isfinite(s.z) || !(std::isfinite(s.area) && s.area >= 0.0)) {
        return std::unexpected(FireError{FireError::RebarGeometry{fb.bar, r, s.y, s.z, s.area}});
      }
    }
    for (const RebarFiber& s : fb.rebar) {
      p.rebar_y.push_back(s.y);
      p.rebar_z.push_back(s.z);
      p.rebar_area.push_back(s.area);
      p.rebar_eps_th.push_back(fiber::steel_thermal_strain(s.material, s.temp_c));
      p.rebar_laws.push_back(fiber::steel_fire_law_at(s.material, s.temp_c));
      reference = std::max(reference, p.rebar_laws.back().e);
    }
    p.reference_modulus = reference;
    out.push_back(std::move(p));
  }
  for (const model::Load& load : model.load_cases.front().loads) {
    if (const auto* t = std::get_if<model::Thermal>(&load)) {
      if (seen.contains(t->bar)) {
        return std::unexpected(FireError{FireError::ThermalLoadOnFireBar{t->bar}});
      }
    }
  }
  return out;
}

WorkingModel working_model(const model::Model& model, std::span<const PreparedFireBar> bars) {
  WorkingModel w{model.deep_copy(), model.sections.size(), model.materials.size(),
                 model.load_cases.front().loads.size()};
  const std::int64_t s0 = next_id(model.sections);
  const std::int64_t m0 = next_id(model.materials);
  for (std::size_t k = 0; k < bars.size(); ++k) {
    const auto id = static_cast<std::int64_t>(k);
    w.model.sections.push_back(model::Section{s0 + id, std::nullopt, model::Constant{bars[k].cold_props}});
    model::Material m = bars[k].cold_material;
    m.id = m0 + id;
    m.name.reset();
    m.alpha_temp.reset();
    w.model.materials.push_back(m);
    model::Bar& bar = w.model.bars[bars[k].bar_index];
    bar.section = s0 + id;
    bar.material = m0 + id;
    w.model.load_cases.front().loads.push_back(model::ImposedStrain{bars[k].bar, 0.0, 0.0, 0.0, 0.0});
  }
  return w;
}

}  // namespace ksn::fire::detail
