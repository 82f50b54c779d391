// Activation and deactivation of bars and supports: a bar joins stress-free in the
// deformed geometry; a removed bar or support releases what it carried onto the rest.
#include <algorithm>
#include <utility>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_tendon_loads.hpp"
#include "ksn/text/format.hpp"
#include "event_handlers.hpp"

namespace ksn::analysis {

namespace {

// The comparison is exact, so a tiny rounding residue counts as a force, and so does NaN.
bool all_zero(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return v == 0.0; });
}

// Formats ids for messages: 3 and 7 give [3, 7], and an empty list gives [].
std::string id_list(std::span<const model::Id> ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    out += text::format("{}", ids[i]);
  }
  return out + "]";
}

}  // namespace

// Looks at end forces only, so a bar whose twelve end values are zero is not listed whatever its
// in-span terms hold. Ids the index does not know are skipped.
std::vector<model::Id> any_bar_end_force_nonzero(std::span<const model::Id> bars,
                                                 const model::ModelIndex& index,
                                                 const CaseState& state) {
  std::vector<model::Id> out;
  for (const model::Id id : bars) {
    const auto p = index.bar(id);
    if (p && !all_zero(state.bar_forces.at(*p).f_local)) out.push_back(id);
  }
  return out;
}

// Expects a bar that is not yet active, with pos its place in the model. The clock is set to the
// current date even if an earlier activation left an entry, and the total and the three ledgers
// are cleared together so that the bar starts stress-free in each.
void activate_bar(PhasageRun& run, model::Id id, std::size_t pos, std::set<model::Id>::const_iterator hint) {
  run.active_bars.insert(hint, id);
  run.bar_t0[id] = run.date;
  run.count_active_bar(pos, 1);
  for (CaseState* s : {&run.acc, &run.ledger_g, &run.ledger_po, &run.ledger_dp}) reset_bar(s->bar_forces[pos]);
  if (run.hereditary) run.hereditary->reset_bar(pos);
}

void activate(PhasageRun& run, std::span<const model::Id> bars, std::span<const model::Id> supports) {
  for (const model::Id id : bars) {
    // One search serves both as the test and as the insertion hint. An active bar is skipped
    // entirely: activated on day 10 and named again on day 30, it keeps its clock at 10 and its
    // forces.
    const auto at = run.active_bars.lower_bound(id);
    if (at != run.active_bars.end() && *at == id) continue;
    if (const auto p = run.index.bar(id)) {
      activate_bar(run, id, *p, at);
    } else {
      run.active_bars.insert(at, id);
      run.bar_t0[id] = run.date;
    }
  }
  run.active_supports.insert(supports.begin(), supports.end());
}

// The order of steps carries the result: ids are checked before anything changes, forces are read
// while the removed bars still hold them, the release is booked on the reduced structure, and only
// then are the records cleared.
std::expected<void, AnalysisError> deactivate(PhasageRun& run, std::span<const model::Id> bars,
                                              std::span<const model::Id> supports) {
  if (auto ok = check_stage_ids(*run.model, run.index, bars, supports, "phasage Deactivate"); !ok) return ok;
  std::vector<model::Id> removed;
  for (const model::Id id : bars) {
    // Inactive or repeated ids are passed over, so a bar is counted down and released once.
    if (run.active_bars.erase(id) == 0) continue;
    removed.push_back(id);
    if (const auto p = run.index.bar(id)) run.count_active_bar(*p, -1);
  }
  const auto was_removed = [&](model::Id id) {
    return std::find(removed.begin(), removed.end(), id) != removed.end();
  };
  // Hinges, overrides and swaps go with their bar. If it is activated again it starts without
  // them, and a save point that kept them would be refused by check_ids or check_snapshot.
  std::erase_if(run.hinges, [&](const auto& h) { return was_removed(h.first.first); });
  std::erase_if(run.section_overrides, [&](const auto& o) { return was_removed(o.first); });
  std::erase_if(run.section_stages, [&](const SectionStage& s) { return was_removed(s.bar); });
  // Must run before the bar records are reset, because it reads the end forces from the total.
  // Once the ledgers are invalidated, the first reason is kept.
  if (!run.ledger_invalidated_by) {
    const auto carrying = any_bar_end_force_nonzero(removed, run.index, run.acc);
    if (!carrying.empty()) {
      invalidate_ledgers(run, text::format("Deactivate of force-carrying bars {} at date {} (bar "
                                           "removal releases a mixed-origin locked-in state in one "
                                           "un-decomposable increment)",
                                           id_list(carrying), run.date));
    }
  }

  SupportRelease release = release_support_loads(supports, run.active_supports, run.index, run.acc.reactions);
  const std::set<model::Id> staying = run.structure_nodes();
  for (const model::Id id : removed) {
    const auto p = run.index.bar(id);
    if (!p) continue;
    if (auto ok = bar_release_loads(*run.model, run.index, *p, run.acc.bar_forces[*p], staying, release.loads,
                                    "phasage Deactivate");
        !ok) {
      return ok;
    }
  }
  // Removing only unstressed members gives no loads, and then no increment is booked.
  if (!release.loads.empty()) {
    if (auto ok = book_increment(run, "deactivate-release", release.loads); !ok) return ok;
  }
  // Out of the structure, a removed bar carries nothing from now on, in every ledger.
  for (const model::Id id : removed) {
    if (const auto p = run.index.bar(id)) {
      for (CaseState* s : {&run.acc, &run.ledger_g, &run.ledger_po, &run.ledger_dp}) reset_bar(s->bar_forces[*p]);
    }
  }
  // Cleared after booking because the release increment can write to these same six reactions per
  // node.
  for (const std::size_t o : release.offsets) {
    for (CaseState* s : {&run.acc, &run.ledger_g, &run.ledger_po, &run.ledger_dp}) {
      std::fill_n(s->reactions.begin() + static_cast<std::ptrdiff_t>(o), 6, 0.0);
    }
  }
  // Uses the node set taken after the removal, so a node still held by another active bar or
  // support keeps its placement.
  if (!run.placements.empty()) {
    run.placements.erase_if([&](const Placement& p) { return !staying.contains(p.node); });
  }
  return {};
}

}  // namespace ksn::analysis
