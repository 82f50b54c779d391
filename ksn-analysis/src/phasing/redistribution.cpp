// The K = 1 elastic redistribution of live tendon forces after an increment, and the
// release loads of removed supports and bars.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "ksn/analysis/phasing_bar_mechanics.hpp"
#include "ksn/analysis/phasing_tendon_loads.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

// Turns the stress change an increment leaves in the concrete at each live tendon into a change of
// tendon force, solves the equivalent loads of all those changes in one go and books the result.
// The same code prepares the loads that stand in for supports and bars leaving the structure;
// those are only returned or appended, and the caller has to solve them. The redistribution edits
// tendon forces in place as it walks the list, whereas a support release edits the active set it
// is given.
std::expected<void, AnalysisError> redistribute_tendon_forces(
    PhasageRun& run, CaseState PhasingAccumulation::* ledger, std::span<LiveTendon> tendons,
    std::span<const BarState> increment) {
  std::vector<model::Load> loads;
  for (LiveTendon& t : tendons) {
    const auto& bond = t.losses.pretension;
    // A tendon with a pretension record acts on the bar only once that record is Transferred; one
    // without a record acts at once.
    const bool acts = !bond || bond->state == model::BenchState::Transferred;
    if (!(t.losses.ap > 0.0 && t.losses.ep > 0.0 && acts)) continue;
    const auto pos = run.index.bar(t.bar);
    if (!pos) continue;
    const double e = run.bar_moduli[*pos];
    const Rigidities rig =
        bar_section_rigidity(*run.model, run.bar_moduli, run.bar_rigidities, run.section_overrides, *pos);
    const double sigma = concrete_stress_at_tendon(e, rig[0], rig[2], increment[*pos], t.e_start,
                                                   t.e_mid, t.e_end, t.losses.bonded);
    // The tendon follows the concrete around it: a compression change shortens it.
    const double dp = e > 0.0 ? t.losses.ep / e * -sigma * t.losses.ap : 0.0;
    // With a modulus ratio of 6, a stress change of -2 and an area of 0.001, dp is 0.012 and the
    // tendon loses that much; a stress of +2 gives -0.012, a gain.
    if (dp == 0.0) continue;
    // The temporary tendon carries only the change, so its equivalent loads add to those already
    // accumulated instead of repeating them.
    const model::Tendon change{t.bar, t.e_start, t.e_mid, t.e_end, -dp};
    auto set = tendon_equivalent_loads(run, change, run.acc.bar_forces.at(*pos).length, bond);
    if (!set) return std::unexpected(std::move(set.error()));
    loads.insert(loads.end(), set->begin(), set->end());
    t.force -= dp;
  }
  if (loads.empty()) return {};
  auto inc = run.solve_increment(run.stage_view(), run.acc.u_full, loads);
  if (!inc) return std::unexpected(std::move(inc.error()));
  accumulate(run.acc, *inc);
  // The increment enters the running total and the caller's chosen ledger, so `ledger` must not
  // point at `acc` itself, or it would count twice.
  accumulate(run.*ledger, *inc);
  run.regime_stamps.emplace_back("redistribution", run.regime);
  return {};
}

SupportRelease release_support_loads(std::span<const model::Id> supports,
                                     std::set<model::Id>& active_supports,
                                     const model::ModelIndex& index,
                                     std::span<const double> reactions) {
  SupportRelease out;
  for (const model::Id node : supports) {
    // Erasing first makes a repeated or already inactive node a no-op, so no reaction is released
    // twice.
    if (active_supports.erase(node) == 0) continue;
    const auto p = index.node(node);
    if (!p) continue;
    const std::size_t o = 6 * *p;
    if (o + 6 > reactions.size()) throw std::logic_error("released support beyond the reaction vector");
    const auto r = reactions.subspan(o, 6);
    bool carries = false;
    // Written as a negated equality so that a NaN reaction also counts as carried and reaches the
    // loads.
    for (double v : r) carries = carries || !(v == 0.0);
    // A reaction of +50 becomes a load of -50, which cancels the push the support gave.
    if (carries) out.loads.push_back(model::Nodal{node, -r[0], -r[1], -r[2], -r[3], -r[4], -r[5]});
    // Recorded even when the reaction was zero and no load was made.
    out.offsets.push_back(o);
  }
  return out;
}

std::expected<void, AnalysisError> bar_release_loads(const model::Model& model, const model::ModelIndex& index,
                                                     std::size_t pos, const BarState& state,
                                                     const std::set<model::Id>& staying,
                                                     std::vector<model::Load>& loads, std::string_view event) {
  const auto all_zero = [](std::span<const double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return v == 0.0; });
  };
  const model::Bar& bar = model.bars[pos];
  const bool soil = bar.soil.has_value() || !bar.soil_zones.empty();
  // A soil bar with zero end forces but displaced ends is not idle, so it goes on to the refusal
  // below.
  if (all_zero(state.f_local) && (!soil || all_zero(state.d_local))) return {};
  if (bar.ecc_or || bar.ecc_ex || soil) {
    return std::unexpected(AnalysisError(assembly::AssemblyError{assembly::AssemblyError::Unsupported{text::format(
        "{} bar {}: the release of a bar with EXC eccentric links or Winkler soil is not implemented (the "
        "rotation-only end-force transfer would be wrong) — keep the bar active or remove the feature",
        event, bar.id)}}));
  }
  auto frame = elements::BarFrame::make(model.nodes[*index.node(bar.n1)].pos, model.nodes[*index.node(bar.n2)].pos,
                                        bar.beta);
  if (!frame) {
    return std::unexpected(AnalysisError(assembly::AssemblyError{assembly::AssemblyError::BadReference{
        text::format("release bar {} local frame: {}", bar.id, frame.error().message())}}));
  }
  const model::Vec3 &x = frame->x, &y = frame->y, &z = frame->z;
  for (const auto& [node, o] : {std::pair{bar.n1, std::size_t{0}}, std::pair{bar.n2, std::size_t{6}}}) {
    if (!staying.contains(node)) continue;
    const double* f = state.f_local.data() + o;
    // Rotates end forces and moments to global axes, sign unchanged: with local x along global Z,
    // an axial -100 becomes -100 in Z.
    const double g[6] = {f[0] * x.x + f[1] * y.x + f[2] * z.x, f[0] * x.y + f[1] * y.y + f[2] * z.y,
                         f[0] * x.z + f[1] * y.z + f[2] * z.z, f[3] * x.x + f[4] * y.x + f[5] * z.x,
                         f[3] * x.y + f[4] * y.y + f[5] * z.y, f[3] * x.z + f[4] * y.z + f[5] * z.z};
    if (all_zero(g)) continue;
    loads.push_back(model::Nodal{node, g[0], g[1], g[2], g[3], g[4], g[5]});
  }
  return {};
}

}  // namespace ksn::analysis
