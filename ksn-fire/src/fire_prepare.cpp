// Preparation of a fire analysis: option and model checks in their order, the fibre columns of
// every heated bar, and the working model the loop re-solves.
#include "fire_prepare.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::fire::detail {

namespace {

// Checks a fire analysis before the loop starts and builds the data the loop reads. Each listed
// bar is checked against the model before any is prepared; its mesh and reinforcement then become
// parallel columns, concrete first and steel after, so one fibre index serves both. The strain
// functions read these columns to give a fibre's stress and stiffness at a trial strain. The
// working model comes last, since it needs the prepared bars' positions and cold records. Refusals
// of options, model or bars come back as a FireError, the first one found ending the checks.
std::unexpected<FireError> bad(const char* reason) { return std::unexpected(FireError{FireError::BadOptions{reason}}); }

// 1 + the largest id of a list, 1 for an empty one.
template <class List>
std::int64_t next_id(const List& list) {
  if (list.empty()) return 1;
  // Starting from the first id rather than 0 keeps the result right for negative ids: -5 and -3
  // give -2.
  std::int64_t id = list.front().id;
  for (const auto& r : list) id = std::max(id, r.id);
  return id + 1;
}

}  // namespace

// Compression is negative. Steel delegates to its prepared law, while concrete follows a curve up
// to its peak, then a straight descent to zero. The secant times the strain gives the stress on
// both concrete branches.
FibreState fibre_state(const PreparedFireBar& p, std::size_t f, double mechanical, double eps_dead) {
  if (f >= p.concrete_count()) {
    const fiber::SteelFireLaw& law = p.rebar_laws[f - p.concrete_count()];
    // The tangent is cut at 0, so a softening bar never adds negative stiffness.
    return {law.stress(mechanical), law.secant(mechanical), std::max(law.tangent(mechanical), 0.0)};
  }
  // A mechanical strain up to eps_dead counts as none: the fibre keeps its initial modulus.
  const double e = mechanical > eps_dead ? mechanical : std::min(mechanical, 0.0);
  // Past the dead band, tension finds the concrete cracked: no stress and no stiffness. Within it
  // e is 0, which goes on to the compression branch and gets the full initial secant at zero
  // stress.
  if (e > 0.0) return {};
  const double fc = p.fiber_fc[f];
  const double e1 = p.fiber_eps_c1[f];
  const double eu = p.fiber_eps_cu1[f];
  const double s = -e;
  // Rising branch, with u3 the cube of s/e1. With fc = 30 and e1 = 0.0025, s = 0 gives secant and
  // tangent 18000; at s = e1, u3 is 1, the secant 12000, the stress -30 and the tangent 0.
  if (s <= e1) {
    const double u3 = (s / e1) * (s / e1) * (s / e1);
    const double secant = 3.0 * fc / (e1 * (2.0 + u3));
    return {secant * e, secant, 6.0 * fc * (1.0 - u3) / (e1 * (2.0 + u3) * (2.0 + u3))};
  }
  // The descent starts at -fc, so it joins the rising branch without a jump, is -fc/2 halfway and
  // reaches 0 at eu. Its slope is reported as tangent 0, and e cannot be 0 here because s exceeds
  // e1.
  if (s <= eu) {
    const double stress = -fc * (eu - s) / (eu - e1);
    return {stress, stress / e, 0.0};
  }
  return {};
}

double initial_modulus(const PreparedFireBar& p, std::size_t f) {
  if (f >= p.concrete_count()) return p.rebar_laws[f - p.concrete_count()].e;
  // This is the rising branch's secant at u3 = 0, 3·fc/(2·e1), so it must change together with
  // fibre_state.
  return 1.5 * p.fiber_fc[f] / p.fiber_eps_c1[f];
}

std::pair<double, double> admissible_strains(const PreparedFireBar& p, std::size_t f) {
  // The infinite upper bound lets a crack open to any width without the fibre counting as failed.
  if (f < p.concrete_count()) return {-p.fiber_eps_cu1[f], std::numeric_limits<double>::infinity()};
  const double eps_u = p.rebar_laws[f - p.concrete_count()].eps_u;
  return {-eps_u, eps_u};
}

std::expected<void, FireError> check_options(const NewtonOptions& o) {
  const auto positive = [](double x) { return std::isfinite(x) && x > 0.0; };
  if (o.periode == 0) return bad("periode must be >= 1");
  if (o.max_iterations == 0) return bad("max_iterations must be >= 1");
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(o.recovery_xi >= 0.0 && o.recovery_xi <= 1.0)) return bad("recovery_xi must lie in [0, 1]");
  if (!positive(o.tol_modulus)) return bad("tol_modulus must be finite and > 0");
  if (!positive(o.tol_force)) return bad("tol_force must be finite and > 0");
  // Zero is allowed here, unlike for the tolerances: concrete then cracks at any positive strain.
  if (!(std::isfinite(o.eps_dead) && o.eps_dead >= 0.0)) return bad("eps_dead must be finite and >= 0");
  return {};
}

namespace {

/// Refuses, once every bar is checked and before the first is prepared, heated bars whose fibres
/// the loop cannot hold: each fibre's prepared columns (its place, area and hot properties), its
/// working state in the loop (the fibre, its current and next moduli, its strain, stress and
/// secant), its state in the result and the moduli a refusal reads back.
void require_fibre_room(std::span<const FireBar> bars) {
  // Temperatures stand for concrete fibres in this count, as check_bar has already matched their
  // number to the mesh.
  std::uint64_t fibres = 0;
  for (const FireBar& b : bars) fibres = memory::plus(fibres, memory::plus(b.temps_c.size(), b.rebar.size()));
  // With the two sums below, a fibre is charged 7 + 5 + 3 + 1 = 16 doubles, 128 bytes at 8 bytes
  // each, plus one CompositeFiber.
  constexpr std::uint64_t kPrepared = 7 * sizeof(double);
  constexpr std::uint64_t kLoop = sizeof(fiber::CompositeFiber) + 5 * sizeof(double);
  constexpr std::uint64_t kResult = 3 * sizeof(double) + sizeof(double);
  memory::require_room(memory::bytes(fibres, kPrepared + kLoop + kResult),
                       text::format("the fibre states of {} fibres in {} heated bars", fibres, bars.size()));
}

/// The model records a heated bar reads: its position, section and material.
struct BarRecords {
  std::size_t position;
  // Both pointers look into the caller's model, which must stay unchanged until prepare_bar has
  // copied what they point to.
  const model::Props* cold_props;
  const model::Material* cold_material;
};

/// The checks of one heated bar, in order: its temperature field, the bar (once), its constant
/// section and its material, its reinforcement's temperatures and geometry.
std::expected<BarRecords, FireError> check_bar(const model::Model& model, const FireBar& fb,
                                               const std::unordered_map<std::int64_t, std::size_t>& bar_position,
                                               std::unordered_set<std::int64_t>& seen) {
  const std::size_t fibers = fb.mesh->germs.size();
  // Must precede the loop below and prepare_bar, which index the temperatures by mesh fibre.
  if (fb.temps_c.size() != fibers) {
    return std::unexpected(FireError{FireError::TemperatureFieldLength{fb.bar, fibers, fb.temps_c.size()}});
  }
  for (std::size_t j = 0; j < fibers; ++j) {
    if (!fiber::valid_temperature(fb.temps_c[j])) return std::unexpected(FireError{FireError::FiberTemperature{fb.bar, j}});
  }
  const auto found = bar_position.find(fb.bar);
  if (found == bar_position.end()) return std::unexpected(FireError{FireError::MissingBar{fb.bar}});
  const model::Bar& bar = model.bars[found->second];
  // Inserted only after the lookup, so `seen` holds just bars the model has. A bar listed twice
  // would be given two sections and two imposed strains in the working model.
  if (!seen.insert(fb.bar).second) return std::unexpected(FireError{FireError::DuplicateBar{fb.bar}});
  const auto section =
      std::find_if(model.sections.begin(), model.sections.end(), [&](const model::Section& s) { return s.id == bar.section; });
  // A bar whose section id, or further down material id, matches no record is reported as a
  // missing bar too.
  if (section == model.sections.end()) return std::unexpected(FireError{FireError::MissingBar{fb.bar}});
  const auto* constant = std::get_if<model::Constant>(&section->kind);
  if (constant == nullptr) return std::unexpected(FireError{FireError::NonConstantSection{fb.bar}});
  const auto mat = std::find_if(model.materials.begin(), model.materials.end(),
                                [&](const model::Material& m) { return m.id == bar.material; });
  if (mat == model.materials.end()) return std::unexpected(FireError{FireError::MissingBar{fb.bar}});
  // All temperatures are tested before any geometry: a bad position in bar 0 and a bad temperature
  // in bar 3 report the temperature.
  for (std::size_t r = 0; r < fb.rebar.size(); ++r) {
    if (!fiber::valid_temperature(fb.rebar[r].temp_c)) {
      return std::unexpected(FireError{FireError::RebarTemperature{fb.bar, r}});
    }
  }
  for (std::size_t r = 0; r < fb.rebar.size(); ++r) {
    const RebarFiber& s = fb.rebar[r];
    // An area of 0 passes; NaN and infinities do not.
    if (!std::isfinite(s.y) || !std::isfinite(s.z) || !(std::isfinite(s.area) && s.area >= 0.0)) {
      return std::unexpected(FireError{FireError::RebarGeometry{fb.bar, r, s.y, s.z, s.area}});
    }
  }
  return BarRecords{found->second, &constant->props, &*mat};
}

/// The fibre columns of a checked bar.
PreparedFireBar prepare_bar(const FireBar& fb, const BarRecords& records) {
  const fiber::FiberMesh& mesh = *fb.mesh;
  const fiber::FireMaterial& material = *fb.material;
  const std::size_t fibers = mesh.germs.size();
  PreparedFireBar p;
  p.bar = fb.bar;
  p.bar_index = records.position;
  p.cold_props = *records.cold_props;
  p.cold_material = *records.cold_material;
  for (auto* column : {&p.fiber_y, &p.fiber_z, &p.fiber_area, &p.fiber_eps_th, &p.fiber_fc, &p.fiber_eps_c1,
                       &p.fiber_eps_cu1}) {
    column->reserve(fibers);
  }
  // The smallest positive normal double keeps the reference above 0 even when every fibre has lost
  // its strength.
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
    // Same expression as initial_modulus; the steel loop below goes on raising the same maximum.
    reference = std::max(reference, 1.5 * p.fiber_fc.back() / p.fiber_eps_c1.back());
  }
  // Appended in list order, so steel fibre r is fibre concrete_count() + r everywhere else.
  for (const RebarFiber& s : fb.rebar) {
    p.rebar_y.push_back(s.y);
    p.rebar_z.push_back(s.z);
    p.rebar_area.push_back(s.area);
    p.rebar_eps_th.push_back(fiber::steel_thermal_strain(s.material, s.temp_c));
    p.rebar_laws.push_back(fiber::steel_fire_law_at(s.material, s.temp_c));
    reference = std::max(reference, p.rebar_laws.back().e);
  }
  p.reference_modulus = reference;
  return p;
}

}  // namespace

std::expected<std::vector<PreparedFireBar>, FireError> prepare_fire_bars(const model::Model& model,
                                                                         std::span<const FireBar> bars) {
  if (!model.cables.empty()) return std::unexpected(FireError{FireError::CablesPresent{model.cables.size()}});
  // Exactly one case is required, which is what lets the code below and working_model call front()
  // on the list.
  if (model.load_cases.size() != 1) {
    return std::unexpected(FireError{FireError::LoadCaseCount{model.load_cases.size()}});
  }
  // The first bar of each id, as a search along the list would find it.
  std::unordered_map<std::int64_t, std::size_t> bar_position;
  for (std::size_t i = 0; i < model.bars.size(); ++i) bar_position.try_emplace(model.bars[i].id, i);
  std::unordered_set<std::int64_t> seen;
  std::vector<BarRecords> records;
  records.reserve(bars.size());
  for (const FireBar& fb : bars) {
    poll_interrupt();
    auto checked = check_bar(model, fb, bar_position, seen);
    if (!checked) return std::unexpected(checked.error());
    records.push_back(*checked);
  }
  // Runs after the loop because it needs `seen` complete. The working model also drops the heated
  // bars' thermal expansion coefficient, their strain entering as an ImposedStrain instead.
  for (const model::Load& load : model.load_cases.front().loads) {
    if (const auto* t = std::get_if<model::Thermal>(&load)) {
      if (seen.contains(t->bar)) return std::unexpected(FireError{FireError::ThermalLoadOnFireBar{t->bar}});
    }
  }
  require_fibre_room(bars);
  std::vector<PreparedFireBar> out;
  out.reserve(bars.size());
  for (std::size_t k = 0; k < bars.size(); ++k) {
    // Each bar copies and evaluates its whole mesh: a long list of fine meshes takes seconds.
    poll_interrupt();
    out.push_back(prepare_bar(bars[k], records[k]));
  }
  return out;
}

WorkingModel working_model(const model::Model& model, std::span<const PreparedFireBar> bars) {
  // The counts are taken before anything is appended, so they index the first added record: with 3
  // sections and 2 fire bars, first_section is 3 and the new ones sit at 3 and 4.
  WorkingModel w{model.deep_copy(), model.sections.size(), model.materials.size(),
                 model.load_cases.front().loads.size()};
  // Ids continue past the largest in use: if that is 12, fire bar k gets section 13 + k.
  const std::int64_t s0 = next_id(model.sections);
  const std::int64_t m0 = next_id(model.materials);
  for (std::size_t k = 0; k < bars.size(); ++k) {
    const auto id = static_cast<std::int64_t>(k);
    w.model.sections.push_back(model::Section{s0 + id, std::nullopt, model::Constant{bars[k].cold_props}});
    // Each heated bar gets its own copy, so changing one bar's stiffness leaves bars that shared
    // its material or section untouched.
    model::Material m = bars[k].cold_material;
    m.id = m0 + id;
    m.name.reset();
    m.alpha_temp.reset();
    w.model.materials.push_back(m);
    // bar_index was found in the original model and holds here because the copy's bars are only
    // edited, not added to or reordered.
    model::Bar& bar = w.model.bars[bars[k].bar_index];
    bar.section = s0 + id;
    bar.material = m0 + id;
    // One strain per bar, in bar order, puts bar k's at first_strain + k; another load pushed
    // between them would break that.
    w.model.load_cases.front().loads.push_back(model::ImposedStrain{bars[k].bar, 0.0, 0.0, 0.0, 0.0});
  }
  return w;
}

}  // namespace ksn::fire::detail
