// The checks of a save point against the model it is restored on: the layout and model order
// of its states, the canonical order of its ledgers, ids that exist, clocks consistent with
// the dates, and the value domains the timeline's own events keep. A hand-edited document
// that passes the fingerprints is refused here, naming the field, before it can change an
// answer or fail a later query.
#include <algorithm>
#include <cmath>
#include <string>

#include "event_handlers.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_tendon_loads.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

using Check = std::expected<void, AnalysisError>;

// Ends the messages about ids the model does not hold; it is passed in as a format argument, after
// the dash.
constexpr const char* kCorrupted = "the snapshot is corrupted or belongs to another model";

/// Strictly ascending under `key`.
template <class T, class Key>
bool strictly_ascending(const std::vector<T>& list, Key key) {
  // Searches for the first neighbouring pair that does not ascend. Equal keys count as a
  // violation, so this also refuses duplicates: keys 3, 5, 5 fail on the second pair, while an
  // empty or one-element list passes.
  return std::adjacent_find(list.begin(), list.end(), [&](const T& a, const T& b) {
           return !(key(a) < key(b));
         }) == list.end();
}

// Lets each check build its message and return it as an error in one statement.
Check refuse(std::string text) { return std::unexpected(unsupported(std::move(text))); }

// Supports are identified by their node, so an existing node that carries no declared support
// gives false.
bool declared_support(const model::Model& m, model::Id node) {
  return std::any_of(m.supports.begin(), m.supports.end(), [&](const model::Support& s) { return s.node == node; });
}

// Compares sizes only: a model of 10 nodes needs 60 values in u_full and in reactions, six per
// node, and bar_forces needs one record per bar. It has to pass before check_bar_record, whose
// caller indexes bar_forces by the model's bar position without a bounds check.
Check check_layout(const std::string& name, const CaseState& s, std::size_t nodes, std::size_t bars) {
  if (s.u_full.size() != 6 * nodes) {
    return std::unexpected(AnalysisError(AnalysisError::SnapshotLayout{name + ".u_full", s.u_full.size(), 6 * nodes}));
  }
  if (s.reactions.size() != 6 * nodes) {
    return std::unexpected(
        AnalysisError(AnalysisError::SnapshotLayout{name + ".reactions", s.reactions.size(), 6 * nodes}));
  }
  if (s.bar_forces.size() != bars) {
    return std::unexpected(
        AnalysisError(AnalysisError::SnapshotLayout{name + ".bar_forces", s.bar_forces.size(), bars}));
  }
  return {};
}

/// Every state of the snapshot with the name its fields are reported under.
std::vector<std::pair<std::string, const CaseState*>> states(const PhasingSnapshot& snap) {
  // The pointers refer into the snapshot, so the list is valid only while the snapshot lives and
  // is not changed.
  std::vector<std::pair<std::string, const CaseState*>> out{{"acc", &snap.acc}};
  for (std::size_t i = 0; i < snap.etats.size(); ++i) out.emplace_back(text::format("etats[{}]", i), &snap.etats[i].second);
  out.emplace_back("ledger_g", &snap.ledger_g);
  out.emplace_back("ledger_po", &snap.ledger_po);
  out.emplace_back("ledger_dp", &snap.ledger_dp);
  return out;
}

/// One bar record of a state: the model's bar at its position, that bar's length, and
/// in-span terms and rigidities a solve can give.
Check check_bar_record(const std::string& name, std::size_t i, const BarState& b, const model::Bar& bar,
                       double length) {
  // Bar forces are found by position, so a permuted list of the right size would hand one bar's
  // forces to another.
  if (b.bar != bar.id) {
    return refuse(text::format(
        "phasing snapshot: {}.bar_forces[{}] is bar {} but the model's bar at that position is {} — the "
        "snapshot's bar order does not match the model",
        name, i, b.bar, bar.id));
  }
  // Compared exactly, without a tolerance, so a changed chord is noticed even where ids and order
  // agree. A NaN length equals nothing and is refused as well.
  if (!(b.length == length)) {
    return refuse(text::format(
        "phasing snapshot: {}.bar_forces[{}] (bar {}) has length {} but the model's bar is {} long — the "
        "snapshot does not resolve against the model's bar geometry",
        name, i, bar.id, b.length, length));
  }
  const std::pair<const char*, double> rigidities[] = {
      {"eiy", b.eiy}, {"eiz", b.eiz}, {"ea", b.ea}, {"gasy", b.gasy}, {"gasz", b.gasz}};
  for (const auto& [what, value] : rigidities) {
    // The negated form refuses NaN, which a plain value < 0.0 would let through. Zero is accepted.
    if (!(value >= 0.0)) {
      return refuse(text::format("phasing snapshot: {}.bar_forces[{}] (bar {}) has {} = {} (a rigidity is >= 0)",
                                 name, i, bar.id, what, value));
    }
  }
  for (std::size_t k = 0; k < b.span_terms.size(); ++k) {
    const SpanTerm& t = b.span_terms[k];
    // NaN in a or b breaks the chain of comparisons and is refused. A term on [0.25, 0.75] passes
    // when distributed but not when marked as a point, and [0.6, 0.4] is refused in both cases.
    if (!(0.0 <= t.a && t.a <= t.b && t.b <= 1.0) || (t.point && t.a != t.b)) {
      return refuse(text::format(
          "phasing snapshot: {}.bar_forces[{}] (bar {}) span_terms[{}] lies on [{}, {}]: a term lies within the "
          "bar, 0 <= a <= b <= 1, and a point term has a = b",
          name, i, bar.id, k, t.a, t.b));
    }
  }
  return {};
}

/// The run's clock: started at `t0_start`, now at `date`; every recorded day lies between.
Check check_clock(const PhasingSnapshot& snap) {
  // This comes first because comparisons with NaN are false: the next test would accept a NaN
  // date, and an infinite date would leave the recorded days without an upper bound.
  if (!std::isfinite(snap.t0_start) || !std::isfinite(snap.date)) {
    return refuse(text::format("phasing snapshot: t0_start {} and date {} must be finite", snap.t0_start, snap.date));
  }
  if (snap.date < snap.t0_start) {
    return refuse(text::format(
        "phasing snapshot: date {} is before t0_start {} — the run's clock never goes back before its start",
        snap.date, snap.t0_start));
  }
  // Both ends are included and NaN is refused. With t0_start 0 and date 28, days 0 and 28 pass and
  // 28.5 does not.
  const auto within = [&](double day) { return snap.t0_start <= day && day <= snap.date; };
  for (const auto& [bar, t0] : snap.bar_t0) {
    if (!within(t0)) {
      return refuse(text::format(
          "phasing snapshot: bar_t0 of bar {} is {}, outside the run's clock from t0_start {} to date {} — a bar "
          "is activated between the run's start and the save point",
          bar, t0, snap.t0_start, snap.date));
    }
  }
  for (std::size_t i = 0; i < snap.live_tendons.size(); ++i) {
    const LiveTendon& t = snap.live_tendons[i];
    if (!within(t.t0)) {
      return refuse(text::format(
          "phasing snapshot: live_tendons[{}] (bar {}) is tensioned at t0 {}, outside the run's clock from "
          "t0_start {} to date {}",
          i, t.bar, t.t0, snap.t0_start, snap.date));
    }
  }
  // The lower bound moves up with each accepted swap, so the test covers order as well as range.
  // From t0_start 0, dates 10, 10, 20 pass, while 10, 5 is refused although 5 lies on the clock.
  double previous = snap.t0_start;
  for (std::size_t i = 0; i < snap.section_stages.size(); ++i) {
    const SectionStage& s = snap.section_stages[i];
    if (!(previous <= s.date && s.date <= snap.date)) {
      return refuse(text::format(
          "phasing snapshot: section_stages[{}] (bar {}) is dated {}, outside the run's clock from {} (the "
          "previous swap or t0_start) to date {} — swaps are recorded in timeline order",
          i, s.bar, s.date, previous, snap.date));
    }
    previous = s.date;
  }
  return {};
}

/// The ids the restored sets and maps hold: bars and declared supports of the model, a clock
/// for every active bar, hinges and section swaps on active bars, placed nodes in the
/// structure.
Check check_ids(const model::Model& m, const model::ModelIndex& ix, const PhasingSnapshot& snap) {
  // The binary search needs active_bars in ascending order; on an unsorted list it could miss an
  // active bar.
  const auto active = [&](model::Id bar) {
    return std::binary_search(snap.active_bars.begin(), snap.active_bars.end(), bar);
  };
  for (const model::Id id : snap.active_bars) {
    if (!ix.bar(id)) {
      return refuse(text::format("phasing snapshot: active_bars names bar {}, which is not a bar of the model — {}", id,
                                 kCorrupted));
    }
    // The rule runs one way. An active bar needs a clock, but a clock without an active bar is
    // accepted, because deactivate leaves the bar_t0 entry of a removed bar in place. The loop
    // over bar_t0 below therefore asks only that the bar exists.
    const bool clocked = std::any_of(snap.bar_t0.begin(), snap.bar_t0.end(), [&](const auto& c) { return c.first == id; });
    if (!clocked) {
      return refuse(text::format(
          "phasing snapshot: active bar {} has no bar_t0 entry — every activated bar keeps the clock of its "
          "activation, from which it creeps",
          id));
    }
  }
  for (const model::Id id : snap.active_supports) {
    if (!declared_support(m, id)) {
      return refuse(text::format(
          "phasing snapshot: active_supports names node {}, which carries no support of the model — {}", id,
          kCorrupted));
    }
  }
  for (const auto& [bar, t0] : snap.bar_t0) {
    if (!ix.bar(bar)) {
      return refuse(text::format("phasing snapshot: bar_t0 names bar {}, which is not a bar of the model — {}", bar,
                                 kCorrupted));
    }
  }
  // Existence is tested before activity so that the message tells an unknown bar from a removed
  // one. Closed hinges are held to the same rules as open ones.
  for (const HingeRecord& h : snap.hinges) {
    if (!ix.bar(h.bar)) {
      return refuse(text::format(
          "phasing snapshot: hinge on bar {} does not resolve against the model's bar pool — {}", h.bar, kCorrupted));
    }
    if (!active(h.bar)) {
      return refuse(text::format(
          "phasing snapshot: hinge on bar {} ({} end) is on a bar that is not active — a removed bar drops its "
          "hinges",
          h.bar, display_name(h.end)));
    }
    // A record with neither rotation released would add nothing to the end releases in
    // stage_working_model.
    if (!h.ry && !h.rz) {
      return refuse(text::format("phasing snapshot: hinge on bar {} ({} end) releases neither ry nor rz", h.bar,
                                 display_name(h.end)));
    }
  }
  for (const SectionStage& s : snap.section_stages) {
    // The old section has to exist as well as the new one, since the record keeps both sides of
    // the swap.
    if (!ix.bar(s.bar) || !ix.section(s.old_section) || !ix.section(s.new_section)) {
      return refuse(text::format(
          "phasing snapshot: section stage record (bar {}, {} -> {}) does not resolve against the model's bar / "
          "section pool",
          s.bar, s.old_section, s.new_section));
    }
    // deactivate erases the stages of the bars it removes, so a record on an inactive bar cannot
    // stem from that path.
    if (!active(s.bar)) {
      return refuse(text::format(
          "phasing snapshot: section stage record of bar {} is on a bar that is not active — a removed bar drops "
          "its section stages",
          s.bar));
    }
  }
  // The support must be declared in the model but need not be active, so an override on an
  // inactive support passes.
  for (const model::Support& s : snap.support_overrides) {
    if (!declared_support(m, s.node)) {
      return refuse(text::format(
          "phasing snapshot: support override on node {} does not resolve against the model's supports — {}", s.node,
          kCorrupted));
    }
  }
  // Built only after the loops above have resolved the active bars and supports, so the lookup
  // works on ids the model holds.
  const std::set<model::Id> structure =
      structure_nodes(m, ix, id_hash_set(snap.active_bars), id_hash_set(snap.active_supports));
  for (const Placement& p : snap.placements) {
    if (!ix.node(p.node)) {
      return refuse(text::format(
          "phasing snapshot: placement of node {} does not resolve against the model's node pool — {}", p.node,
          kCorrupted));
    }
    // The carrier is optional. When given, it only has to be a node of the model, whereas the
    // placed node itself must also belong to the active structure.
    if (p.from && !ix.node(*p.from)) {
      return refuse(text::format(
          "phasing snapshot: placement of node {} names carrier {}, which does not resolve against the model's "
          "node pool — {}",
          p.node, *p.from, kCorrupted));
    }
    // Mirrors the end of deactivate, which drops the placements of nodes that no longer stay.
    if (!structure.contains(p.node)) {
      return refuse(text::format(
          "phasing snapshot: placement of node {} is of a node outside the active structure — a node that leaves "
          "the structure drops its placement",
          p.node));
    }
  }
  return {};
}

/// Live tendons: on model bars, with the loss inputs their tensioning accepts.
Check check_tendons(const model::ModelIndex& ix, const PhasingSnapshot& snap) {
  for (std::size_t i = 0; i < snap.live_tendons.size(); ++i) {
    const LiveTendon& t = snap.live_tendons[i];
    if (!ix.bar(t.bar)) {
      return refuse(text::format(
          "phasing snapshot: live tendon on bar {} does not resolve against the model's bar pool — {}", t.bar,
          kCorrupted));
    }
    // The second test runs only when the first finds nothing, so at most one reason is reported
    // per tendon.
    auto reason = unusable_loss_input(t.losses);
    if (!reason) reason = refused_loss_input(t.losses);
    if (reason) return refuse(text::format("phasing snapshot: live_tendons[{}] (bar {}) losses: {}", i, t.bar, *reason));
    // Negated so that a NaN credit is refused along with a negative one.
    if (!(t.manual_loss_credit >= 0.0)) {
      return refuse(text::format(
          "phasing snapshot: live_tendons[{}] (bar {}) carries manual_loss_credit {} — a credit of loss already "
          "applied is >= 0",
          i, t.bar, t.manual_loss_credit));
    }
  }
  return {};
}

}  // namespace

// Runs the checks in a fixed order and returns the first failure, so a document with several wrong
// fields reports one at a time. The order matters where a later check relies on an earlier one,
// above all the layout before the bar records. The snapshot is only read.
std::expected<void, AnalysisError> check_snapshot(const model::Model& m, const model::ModelIndex& ix,
                                                  const PhasingSnapshot& snap) {
  const std::size_t n = m.nodes.size();
  const std::size_t b = m.bars.size();
  const auto all = states(snap);
  for (const auto& [name, s] : all) {
    if (auto ok = check_layout(name, *s, n, b); !ok) return ok;
  }
  // Each chord is computed once and shared by the states. With three etats there are seven states,
  // the accumulated one, the three etats and the three ledgers, and all of them compare against
  // this one vector.
  std::vector<double> lengths;
  lengths.reserve(b);
  for (const model::Bar& bar : m.bars) lengths.push_back(chord_length(m, ix, bar));
  for (const auto& [name, s] : all) {
    for (std::size_t i = 0; i < b; ++i) {
      if (auto ok = check_bar_record(name, i, s->bar_forces[i], m.bars[i], lengths[i]); !ok) return ok;
    }
  }
  // The key is the pair of bar and end, so a bar may have one hinge at each end but not two
  // records for the same end.
  if (!strictly_ascending(snap.hinges, [](const HingeRecord& h) { return HingeKey{h.bar, h.end}; })) {
    return refuse(
        "phasing snapshot: hinges is not strictly ascending by (bar, end) — the canonical ledger form is violated");
  }
  if (!strictly_ascending(snap.placements, [](const Placement& p) { return p.node; })) {
    return refuse(
        "phasing snapshot: placements is not strictly ascending by node — the canonical ledger form is violated");
  }
  if (!strictly_ascending(snap.section_overrides, [](const auto& o) { return o.first; })) {
    return refuse(
        "phasing snapshot: section_overrides is not strictly ascending by bar id — the canonical form is violated");
  }
  // An override needs an active bar because deactivate erases the overrides of removed bars. The
  // binary search again relies on active_bars being ascending.
  for (const auto& [bar, section] : snap.section_overrides) {
    if (!ix.bar(bar) || !ix.section(section) ||
        !std::binary_search(snap.active_bars.begin(), snap.active_bars.end(), bar)) {
      return refuse(text::format(
          "phasing snapshot: section override (bar {} -> section {}) does not resolve against the model's ACTIVE "
          "bars / section pool — {}",
          bar, section, kCorrupted));
    }
  }
  if (!strictly_ascending(snap.active_cables, [](const auto& c) { return c.first; })) {
    return refuse(
        "phasing snapshot: active_cables is not strictly ascending by cable id — the canonical form is violated");
  }
  for (const auto& [cable, l0] : snap.active_cables) {
    if (!ix.cable(cable)) {
      return refuse(text::format(
          "phasing snapshot: active cable {} does not resolve against the model's cable pool — {}", cable, kCorrupted));
    }
    // The finiteness test is needed beside the sign test because infinity is greater than zero. A
    // length of exactly zero is refused.
    if (!(std::isfinite(l0) && l0 > 0.0)) {
      return refuse(
          text::format("phasing snapshot: active cable {} carries unstrained length {} (must be finite and > 0)", cable, l0));
    }
  }
  // Ids are resolved before the clock is checked, so the clock messages name bars already known to
  // exist in the model.
  if (auto ok = check_ids(m, ix, snap); !ok) return ok;
  if (auto ok = check_tendons(ix, snap); !ok) return ok;
  return check_clock(snap);
}

}  // namespace ksn::analysis
