// Creation of a phasage run: the structural frame (validated model, per-bar constants,
// creep kernel) and the zero accumulation, and the run's views of its current stage.
#include <cmath>
#include <utility>

#include "ksn/analysis/phasing_state.hpp"
#include "ksn/model/bar_axis.hpp"
#include "ksn/model/section_props.hpp"
#include "ksn/text/format.hpp"
#include "clock_start.hpp"

namespace ksn::analysis {

namespace {

// Builds a run in two halves, a structural frame that is checked once and an accumulation that
// starts at zero, then joins them. Validation comes before the per-bar tables, because lengths and
// node positions are read through the index without further checks. The tables follow the order of
// the model's bars, so a single position addresses them all. The count of active bars per node is
// derived from the active set and has to follow each change to it.
AnalysisError bad_reference(model::Id bar, std::string_view what) {
  return AnalysisError(assembly::AssemblyError{
      assembly::AssemblyError::BadReference{text::format("phasing: bar {} {}", bar, what)}});
}

}  // namespace

// Both node lookups are dereferenced unchecked, so the index must come from a validated model that
// holds the bar's end nodes.
double chord_length(const model::Model& model, const model::ModelIndex& index, const model::Bar& bar) {
  // Between the offset ends, as the bar's element measures it.
  const model::Vec3 d =
      model::bar_axis(model.nodes[*index.node(bar.n1)].pos, model.nodes[*index.node(bar.n2)].pos, bar);
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

std::string_view CreepKernel::word() const {
  switch (kind) {
    case Kind::OneShot: return "one_shot";
    case Kind::Volterra: return "volterra";
    case Kind::KelvinChain: return "kelvin_chain";
  }
  return "one_shot";
}

// Without a unit count there is no rate bank, only histories. With one, every bar gets that many
// units at zero strain and zero target; a count of 0 still creates a bank, with nothing to relax.
HereditaryState HereditaryState::create(std::size_t bar_count, std::optional<std::size_t> units) {
  HereditaryState h;
  h.bar_histories.resize(bar_count);
  h.last_forces.resize(bar_count);
  if (units) {
    KelvinRateBank bank;
    bank.unit_strains.assign(bar_count, std::vector<std::array<double, 12>>(*units));
    bank.unit_targets.assign(bar_count, std::vector<std::array<double, 12>>(*units));
    bank.magnitude_strains = bank.unit_strains;
    bank.magnitude_targets = bank.unit_targets;
    bank.magnitudes.assign(bar_count, {});
    bank.absorbed.assign(bar_count, 0);
    h.rate_bank = std::move(bank);
  }
  return h;
}

// Returns a bar to its unloaded start, so the next record_forces stores its full force as a first
// step. The absorbed count has to fall with the cleared history, or the bank would skip the new
// steps. The shared list of days is left alone, since other bars may use them.
void HereditaryState::reset_bar(std::size_t pos) {
  bar_histories.at(pos).clear();
  last_forces.at(pos) = {};
  if (rate_bank) {
    for (auto& r : rate_bank->unit_strains.at(pos)) r = {};
    for (auto& r : rate_bank->unit_targets.at(pos)) r = {};
    for (auto& r : rate_bank->magnitude_strains.at(pos)) r = {};
    for (auto& r : rate_bank->magnitude_targets.at(pos)) r = {};
    rate_bank->magnitudes.at(pos) = {};
    rate_bank->absorbed.at(pos) = 0;
  }
}

std::expected<std::vector<double>, AnalysisError> phasing_bar_materials(
    const model::Model& model, const model::ModelIndex& index) {
  std::vector<double> moduli;
  moduli.reserve(model.bars.size());
  for (const model::Bar& bar : model.bars) {
    const auto mat = index.material(bar.material);
    if (!mat) return std::unexpected(bad_reference(bar.id, "material"));
    moduli.push_back(model.materials[*mat].e);
  }
  return moduli;
}

// Yields three stiffness products per bar, in the order sx, iy, iz, with the section properties
// taken at 0.5 only. The first bar with an unknown material or section ends the whole call with an
// error.
std::expected<std::vector<std::array<double, 3>>, AnalysisError> phasing_bar_rigidities(
    const model::Model& model, const model::ModelIndex& index) {
  std::vector<std::array<double, 3>> out;
  out.reserve(model.bars.size());
  for (const model::Bar& bar : model.bars) {
    const auto mat = index.material(bar.material);
    if (!mat) return std::unexpected(bad_reference(bar.id, "material"));
    const auto sec = index.section(bar.section);
    if (!sec) return std::unexpected(bad_reference(bar.id, "section"));
    const double e = model.materials[*mat].e;
    const model::Props p = model::props_at(model.sections[*sec].kind, 0.5);
    out.push_back({e * p.sx, e * p.iy, e * p.iz});
  }
  return out;
}

// The source is an ordered set, so the ids come out ascending and without duplicates.
std::vector<model::Id> hash_set_ids(const std::set<model::Id>& ids) {
  return std::vector<model::Id>(ids.begin(), ids.end());
}

// The cheap checks on the start date and the concrete law run first, so their errors win over
// those of the model. The state keeps plain pointers to the model and the concrete, and both must
// outlive it.
std::expected<PhasingState, AnalysisError> PhasingState::create(
    const model::Model& model, const model::TimeDependentConcrete& concrete, double t0) {
  if (auto bad = clock_start_error(t0)) return std::unexpected(std::move(*bad));
  if (auto ok = model::check_concrete(concrete); !ok) {
    return std::unexpected(AnalysisError(AnalysisError::ConcreteLawRejected{std::move(ok.error())}));
  }
  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));

  PhasingState st;
  st.model = &model;
  st.concrete = &concrete;
  auto rigidities = phasing_bar_rigidities(model, *index);
  if (!rigidities) return std::unexpected(std::move(rigidities.error()));
  st.bar_rigidities = std::move(*rigidities);
  auto moduli = phasing_bar_materials(model, *index);
  if (!moduli) return std::unexpected(std::move(moduli.error()));
  st.bar_moduli = std::move(*moduli);
  st.bar_lengths.reserve(model.bars.size());
  for (const model::Bar& bar : model.bars) st.bar_lengths.push_back(chord_length(model, *index, bar));
  st.bar_nodes.reserve(model.bars.size());
  for (const model::Bar& bar : model.bars) st.bar_nodes.push_back({*index->node(bar.n1), *index->node(bar.n2)});
  // The index is moved last because the tables above still read from it.
  st.index = std::move(*index);
  st.t0_start = t0;
  return st;
}

// The ledgers start as copies of the zero state and so share its layout, which weighted_state
// later requires. The previous shrinkage is seeded with its value at the start date, so shrinkage
// from before that date is not counted. The kernel decides the creep memory: none for OneShot,
// histories alone for Volterra, histories and a bank for KelvinChain.
PhasingAccumulation PhasageRun::zero_accumulation(const PhasingState& state) {
  PhasingAccumulation a;
  a.acc = zero_state(state);
  a.ledger_g = a.acc;
  a.ledger_po = a.acc;
  a.ledger_dp = a.acc;
  a.date = state.t0_start;
  a.shr_prev = state.concrete->shrinkage(state.t0_start);
  const std::size_t bars = state.model->bars.size();
  switch (state.kernel.kind) {
    case CreepKernel::Kind::OneShot: break;
    case CreepKernel::Kind::Volterra: a.hereditary = HereditaryState::create(bars, std::nullopt); break;
    case CreepKernel::Kind::KelvinChain:
      a.hereditary = HereditaryState::create(bars, state.kernel.chain ? state.kernel.chain->taus.size() : 0);
      break;
  }
  return a;
}

std::expected<PhasageRun, AnalysisError> PhasageRun::create(
    const model::Model& model, const model::TimeDependentConcrete& concrete, double t0,
    CreepKernel kernel) {
  if (!model.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CablesRejected{
        "the phasage timeline driver (phasing v1)",
        "run the cable-aware driver — PhasageRun::new_with_cables / "
        "solve_phasage_cables"}));
  }
  auto state = PhasingState::create(model, concrete, t0);
  if (!state) return std::unexpected(std::move(state.error()));
  // The kernel must be in place before the zero accumulation is built, since that call chooses the
  // creep memory from it.
  state->kernel = std::move(kernel);
  PhasingAccumulation zero = zero_accumulation(*state);
  return assemble(std::move(*state), std::move(zero));
}

PhasageRun PhasageRun::assemble(PhasingState state, PhasingAccumulation accumulation) {
  PhasageRun run;
  static_cast<PhasingState&>(run) = std::move(state);
  static_cast<PhasingAccumulation&>(run) = std::move(accumulation);
  // The counts are rebuilt from the active set, so an accumulation that already has active bars
  // gets matching values. Zeroing first keeps earlier counts from being added in.
  run.node_active_bars.assign(run.model->nodes.size(), 0);
  for (const model::Id id : run.active_bars) {
    if (const auto p = run.index.bar(id)) run.count_active_bar(*p, 1);
  }
  return run;
}

std::vector<HingeRecord> PhasageRun::hinge_records() const {
  std::vector<HingeRecord> out;
  out.reserve(hinges.size());
  for (const auto& [key, h] : hinges) out.push_back({key.first, h.ry, h.rz, key.second, h.closed});
  return out;
}

StageView PhasageRun::stage_view() const {
  return StageView{active_bars, active_supports, support_overrides, hinge_records(),
                   section_overrides, active_cables};
}

std::set<model::Id> PhasageRun::structure_nodes() const {
  return analysis::structure_nodes(*model, index, active_bars, active_supports);
}

// Bars unknown to the index are skipped, while support ids go in unchecked; a node shared by
// several bars appears once.
std::set<model::Id> structure_nodes(const model::Model& model, const model::ModelIndex& index,
                                    const std::set<model::Id>& bars, const std::set<model::Id>& supports) {
  std::set<model::Id> nodes;
  for (const model::Id id : bars) {
    if (const auto p = index.bar(id)) {
      nodes.insert(model.bars[*p].n1);
      nodes.insert(model.bars[*p].n2);
    }
  }
  nodes.insert(supports.begin(), supports.end());
  return nodes;
}

// A node the index does not know has no bar count to consult, so only the support set can answer
// for it.
bool PhasageRun::in_structure(model::Id node) const {
  const auto p = index.node(node);
  return p ? structure_probe().contains(*p, node) : active_supports.contains(node);
}

// The probe points into the run and must not outlive it. It is marked filled when the support ids
// have no gaps: for 4, 5, 6 the span 2 equals the count minus one, while 4, 6, 7 span 3 against 2.
// An empty set skips this, as it has no first or last id.
StructureProbe PhasageRun::structure_probe() const {
  StructureProbe probe{&node_active_bars, &active_supports};
  if (!active_supports.empty()) {
    probe.first = *active_supports.begin();
    probe.last = *active_supports.rbegin();
    probe.filled = static_cast<std::uint64_t>(probe.last) - static_cast<std::uint64_t>(probe.first) ==
                   active_supports.size() - 1;
  }
  return probe;
}

// A bar with its own start date ages from there. With the run starting at 30 and the bar at 100
// the shift is 70, so on day 100 its shifted date is 30, as if the run had just begun.
double PhasageRun::age_shift(model::Id id) const {
  const auto it = bar_t0.find(id);
  return it == bar_t0.end() ? 0.0 : it->second - t0_start;
}

// A delta of -1 becomes the largest 32-bit value, and unsigned addition wraps, so 3 turns into 2
// as intended. Each removal must match an earlier addition, because a count of 0 would wrap to a
// huge number.
void PhasageRun::count_active_bar(std::size_t bar_pos, int delta) {
  for (const std::size_t n : bar_nodes[bar_pos]) node_active_bars[n] += static_cast<std::uint32_t>(delta);
}

}  // namespace ksn::analysis
