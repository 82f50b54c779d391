// SAUVER save points: the capture of a run's accumulation in canonical order, and its
// checked restore against a model.
#include <algorithm>
#include <cmath>
#include <utility>

#include "event_handlers.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/model/canonical.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

/// Strictly ascending under `key`.
template <class T, class Key>
bool strictly_ascending(const std::vector<T>& list, Key key) {
  return std::adjacent_find(list.begin(), list.end(), [&](const T& a, const T& b) {
           return !(key(a) < key(b));
         }) == list.end();
}

std::expected<void, AnalysisError> check_layout(const std::string& name, const CaseState& s,
                                                std::size_t nodes, std::size_t bars) {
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

constexpr const char* kCorrupted = "the snapshot is corrupted or belongs to another model";

}  // namespace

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
  for (const auto& [node, support] : run.support_overrides) s.support_overrides.push_back(support);
  s.placements.assign(run.placements.begin(), run.placements.end());
  s.section_overrides.assign(run.section_overrides.begin(), run.section_overrides.end());
  s.active_cables.assign(run.active_cables.begin(), run.active_cables.end());
  s.model_fingerprint = model::model_fingerprint(*run.model);
  s.concrete_fingerprint = model::concrete_fingerprint(*run.concrete);
  s.t0_start = run.t0_start;
  s.date = run.date;
  s.shr_prev = run.shr_prev;
  return s;
}

std::expected<PhasingAccumulation, AnalysisError> restore_snapshot(const PhasingState& state,
                                                                   const PhasingSnapshot& snap) {
  const model::Model& m = *state.model;
  const model::ModelIndex& ix = state.index;
  const std::size_t n = m.nodes.size();
  const std::size_t b = m.bars.size();

  if (auto ok = check_layout("acc", snap.acc, n, b); !ok) return std::unexpected(ok.error());
  for (std::size_t i = 0; i < snap.etats.size(); ++i) {
    if (auto ok = check_layout(text::format("etats[{}]", i), snap.etats[i].second, n, b); !ok) {
      return std::unexpected(ok.error());
    }
  }
  const std::pair<const char*, const CaseState*> ledgers[] = {
      {"ledger_g", &snap.ledger_g}, {"ledger_po", &snap.ledger_po}, {"ledger_dp", &snap.ledger_dp}};
  for (const auto& [name, s] : ledgers) {
    if (auto ok = check_layout(name, *s, n, b); !ok) return std::unexpected(ok.error());
  }
  for (std::size_t i = 0; i < b; ++i) {
    if (snap.acc.bar_forces[i].bar != m.bars[i].id) {
      return std::unexpected(unsupported(text::format(
          "phasing snapshot: acc.bar_forces[{}] is bar {} but the model's bar at that position is "
          "{} — the snapshot's bar order does not match the model",
          i, snap.acc.bar_forces[i].bar, m.bars[i].id)));
    }
  }
  if (!strictly_ascending(snap.hinges, [](const HingeRecord& h) { return HingeKey{h.bar, h.end}; })) {
    return std::unexpected(unsupported(
        "phasing snapshot: hinges is not strictly ascending by (bar, end) — the canonical ledger "
        "form is violated"));
  }
  if (!strictly_ascending(snap.placements, [](const Placement& p) { return p.node; })) {
    return std::unexpected(unsupported(
        "phasing snapshot: placements is not strictly ascending by node — the canonical ledger "
        "form is violated"));
  }
  if (!strictly_ascending(snap.section_overrides, [](const auto& o) { return o.first; })) {
    return std::unexpected(unsupported(
        "phasing snapshot: section_overrides is not strictly ascending by bar id — the canonical "
        "form is violated"));
  }
  for (const auto& [bar, section] : snap.section_overrides) {
    if (!ix.bar(bar) || !ix.section(section) ||
        !std::binary_search(snap.active_bars.begin(), snap.active_bars.end(), bar)) {
      return std::unexpected(unsupported(text::format(
          "phasing snapshot: section override (bar {} -> section {}) does not resolve against the "
          "model's ACTIVE bars / section pool — {}",
          bar, section, kCorrupted)));
    }
  }
  for (const SectionStage& s : snap.section_stages) {
    if (!ix.bar(s.bar) || !ix.section(s.old_section) || !ix.section(s.new_section)) {
      return std::unexpected(unsupported(text::format(
          "phasing snapshot: section stage record (bar {}, {} -> {}) does not resolve against the "
          "model's bar / section pool",
          s.bar, s.old_section, s.new_section)));
    }
  }
  if (!strictly_ascending(snap.active_cables, [](const auto& c) { return c.first; })) {
    return std::unexpected(unsupported(
        "phasing snapshot: active_cables is not strictly ascending by cable id — the canonical "
        "form is violated"));
  }
  for (const auto& [cable, l0] : snap.active_cables) {
    if (!ix.cable(cable)) {
      return std::unexpected(unsupported(text::format(
          "phasing snapshot: active cable {} does not resolve against the model's cable pool — {}",
          cable, kCorrupted)));
    }
    if (!(std::isfinite(l0) && l0 > 0.0)) {
      return std::unexpected(unsupported(text::format(
          "phasing snapshot: active cable {} carries unstrained length {} (must be finite and > 0)",
          cable, l0)));
    }
  }
  // Ids that later events look up unguarded: a hand-edited document that passes both
  // fingerprints must not reach them.
  for (const LiveTendon& t : snap.live_tendons) {
    if (!ix.bar(t.bar)) {
      return std::unexpected(unsupported(text::format(
          "phasing snapshot: live tendon on bar {} does not resolve against the model's bar pool — {}",
          t.bar, kCorrupted)));
    }
  }
  for (const HingeRecord& h : snap.hinges) {
    if (!ix.bar(h.bar)) {
      return std::unexpected(unsupported(text::format(
          "phasing snapshot: hinge on bar {} does not resolve against the model's bar pool — {}",
          h.bar, kCorrupted)));
    }
  }
  for (const model::Support& s : snap.support_overrides) {
    const bool supported = std::any_of(m.supports.begin(), m.supports.end(),
                                       [&](const model::Support& ms) { return ms.node == s.node; });
    if (!supported) {
      return std::unexpected(unsupported(text::format(
          "phasing snapshot: support override on node {} does not resolve against the model's "
          "supports — {}",
          s.node, kCorrupted)));
    }
  }
  for (const Placement& p : snap.placements) {
    if (!ix.node(p.node)) {
      return std::unexpected(unsupported(text::format(
          "phasing snapshot: placement of node {} does not resolve against the model's node pool — {}",
          p.node, kCorrupted)));
    }
    if (p.from && !ix.node(*p.from)) {
      return std::unexpected(unsupported(text::format(
          "phasing snapshot: placement of node {} names carrier {}, which does not resolve against "
          "the model's node pool — {}",
          p.node, *p.from, kCorrupted)));
    }
  }
  for (std::size_t i = 0; i < b; ++i) {
    if (!(snap.acc.bar_forces[i].length == state.bar_lengths[i])) {
      return std::unexpected(unsupported(text::format(
          "phasing snapshot: acc.bar_forces[{}] (bar {}) has length {} but the model's bar is {} "
          "long — the snapshot does not resolve against the model's bar geometry",
          i, m.bars[i].id, snap.acc.bar_forces[i].length, state.bar_lengths[i])));
    }
  }

  PhasingAccumulation a;
  a.active_bars = id_hash_set(snap.active_bars);
  a.active_supports = id_hash_set(snap.active_supports);
  a.bar_t0.insert(snap.bar_t0.begin(), snap.bar_t0.end());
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
  a.date = snap.date;
  a.shr_prev = snap.shr_prev;
  return a;
}

}  // namespace ksn::analysis
