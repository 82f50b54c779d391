// SAUVER save points: the capture of a run's accumulation in canonical order, and its
// restore against a model once checked.
#include <algorithm>
#include <cmath>
#include <utility>

#include "event_handlers.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/model/canonical.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

// Copies a run's accumulated state into a flat save point and rebuilds it from one. Capture turns
// sets and maps into lists and stamps the result with the fingerprints of the model and the
// concrete law; restore checks the save point against the model and the law's shrinkage, then
// refills the keyed containers. A field added to the accumulation has to be carried in both
// directions, or it is lost on resume.
std::set<model::Id> id_hash_set(std::span<const model::Id> ids) {
  return std::set<model::Id>(ids.begin(), ids.end());
}

std::vector<LiveTendon> live_tendon_copy(std::span<const LiveTendon> tendons) {
  return std::vector<LiveTendon>(tendons.begin(), tendons.end());
}

PhasingSnapshot capture_snapshot(const PhasageRun& run, const std::string& label) {
  PhasingSnapshot s;
  s.label = label;
  s.active_bars = hash_set_ids(run.active_bars);
  s.active_supports = hash_set_ids(run.active_supports);
  s.bar_t0.assign(run.bar_t0.begin(), run.bar_t0.end());
  s.live_tendons = run.live_tendons;
  s.hinges = run.hinge_records();
  s.acc = run.acc;
  s.etats = run.etats;
  s.ledger_g = run.ledger_g;
  s.ledger_po = run.ledger_po;
  s.ledger_dp = run.ledger_dp;
  s.ledger_invalidated_by = run.ledger_invalidated_by;
  s.section_stages = run.section_stages;
  // The node key is dropped because each support holds its own node, from which the restore
  // rebuilds the key.
  for (const auto& [node, support] : run.support_overrides) s.support_overrides.push_back(support);
  s.placements.assign(run.placements.begin(), run.placements.end());
  s.section_overrides.assign(run.section_overrides.begin(), run.section_overrides.end());
  s.active_cables.assign(run.active_cables.begin(), run.active_cables.end());
  // Taken from the model and law the run points at now; a resume compares them with those of the
  // inputs it is given.
  s.model_fingerprint = model::model_fingerprint(*run.model);
  s.concrete_fingerprint = model::concrete_fingerprint(*run.concrete);
  s.t0_start = run.t0_start;
  s.date = run.date;
  s.shr_prev = run.shr_prev;
  return s;
}

// Builds the accumulation without changing `state`, and returns an error before any of it is
// filled if a check fails. The check against the model comes first, since the code further down
// indexes bar forces by model position without testing the size.
std::expected<PhasingAccumulation, AnalysisError> restore_snapshot(const PhasingState& state,
                                                                   const PhasingSnapshot& snap) {
  if (auto ok = check_snapshot(*state.model, state.index, snap); !ok) return std::unexpected(std::move(ok.error()));
  // Every Date leaves the free shrinkage of its own day as applied; any other value would
  // shrink the next interval by the difference.
  const double shrinkage = state.concrete->shrinkage(snap.date);
  // The comparison is exact, with no tolerance, because the law evaluated at the same date gives
  // the same number; a NaN on either side is refused too.
  if (!(snap.shr_prev == shrinkage)) {
    return std::unexpected(unsupported(text::format(
        "phasing snapshot: shr_prev {} is not the concrete law's free shrinkage {} at the snapshot's date {} — the "
        "shrinkage already applied disagrees with the clock",
        snap.shr_prev, shrinkage, snap.date)));
  }

  PhasingAccumulation a;
  a.active_bars = id_hash_set(snap.active_bars);
  a.active_supports = id_hash_set(snap.active_supports);
  a.bar_t0.insert(snap.bar_t0.begin(), snap.bar_t0.end());
  // Keyed by the support's own node; `emplace` keeps the first entry if a node appears twice.
  for (const model::Support& s : snap.support_overrides) a.support_overrides.emplace(s.node, s);
  a.section_overrides.insert(snap.section_overrides.begin(), snap.section_overrides.end());
  for (const HingeRecord& h : snap.hinges) a.hinges.emplace(HingeKey{h.bar, h.end}, HingeState{h.ry, h.rz, h.closed});
  for (const Placement& p : snap.placements) a.placements.insert_or_assign(p);
  a.active_cables.insert(snap.active_cables.begin(), snap.active_cables.end());
  a.live_tendons = live_tendon_copy(snap.live_tendons);
  a.acc = snap.acc;
  a.etats = snap.etats;
  a.section_stages = snap.section_stages;
  a.ledger_g = snap.ledger_g;
  a.ledger_po = snap.ledger_po;
  a.ledger_dp = snap.ledger_dp;
  a.ledger_invalidated_by = snap.ledger_invalidated_by;
  // A bar out of the structure carries nothing, whatever an older save point kept for it.
  for (std::size_t i = 0; i < state.model->bars.size(); ++i) {
    if (a.active_bars.contains(state.model->bars[i].id)) continue;
    // The total and the three ledgers are cleared together, so no ledger keeps a share of a force
    // the total no longer has. The saved `etats` stay as they were recorded.
    for (CaseState* s : {&a.acc, &a.ledger_g, &a.ledger_po, &a.ledger_dp}) reset_bar(s->bar_forces[i]);
  }
  a.date = snap.date;
  a.shr_prev = snap.shr_prev;
  return a;
}

}  // namespace ksn::analysis
