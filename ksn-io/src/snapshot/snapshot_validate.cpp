// Validation of a read snapshot document into a save point: version gate, canonical order,
// enumeration words and the origin ledgers, in that order; the first refusal ends it.
#include <algorithm>
#include <functional>
#include <utility>

#include "ksn/io/snapshot.hpp"
#include "ksn/io/snapshot_dto.hpp"
#include "ksn/text/format.hpp"

namespace ksn::io {

namespace {

using Refusal = std::unexpected<std::string>;

/// Strictly ascending keys: no key repeats.
template <class List, class Key>
bool ascending(const List& list, Key key) {
  return std::adjacent_find(list.begin(), list.end(), [&](const auto& a, const auto& b) {
           return !(key(a) < key(b));
         }) == list.end();
}

std::string order_refusal(std::string_view list, std::string_view by) {
  return text::format("snapshot {} is not strictly ascending{} (canonical form violated)", list, by);
}

std::expected<analysis::BarEnd, std::string> bar_end(const std::string& word) {
  if (word == "origin") return analysis::BarEnd::Origin;
  if (word == "extremity") return analysis::BarEnd::Extremity;
  return Refusal(text::format("snapshot: unknown bar end '{}' (expected origin / extremity)", word));
}

std::expected<model::RelaxationClass, std::string> relaxation(const std::string& word) {
  if (word == "class1_ordinary") return model::RelaxationClass::Class1;
  if (word == "class2_low_relaxation") return model::RelaxationClass::Class2;
  if (word == "class3_bars") return model::RelaxationClass::Class3;
  return Refusal(text::format(
      "snapshot: unknown relaxation class '{}' (expected class1_ordinary / "
      "class2_low_relaxation / class3_bars)",
      word));
}

std::expected<model::PretensionBond, std::string> bond(const PretensionBondDto& d) {
  model::PretensionBond b{};
  if (d.state == "on_bench") b.state = model::BenchState::OnBench;
  else if (d.state == "transferred") b.state = model::BenchState::Transferred;
  else
    return Refusal(text::format(
        "snapshot: unknown pretension bench state '{}' (expected on_bench / transferred)",
        d.state));
  if (d.law == "lineaire") b.law.shape = model::BondShape::Lineaire;
  else if (d.law == "parabol") b.law.shape = model::BondShape::Parabol;
  else if (d.law == "bilineaire") b.law = {model::BondShape::Bilineaire, d.lg1, d.alpha};
  else
    return Refusal(text::format(
        "snapshot: unknown pretension bond law '{}' (expected lineaire / parabol / bilineaire)",
        d.law));
  b.l_bt = d.l_bt;
  b.origin_transfer = d.origin_transfer;
  b.origin_offset = d.origin_offset;
  b.extremity_transfer = d.extremity_transfer;
  b.extremity_offset = d.extremity_offset;
  return b;
}

std::expected<analysis::LiveTendon, std::string> tendon(const LiveTendonDto& d) {
  analysis::LiveTendon t{.bar = d.bar, .e_start = d.e_start, .e_mid = d.e_mid, .e_end = d.e_end,
                         .force = d.force, .t0 = d.t0, .manual_loss_credit = d.manual_loss_credit};
  const TendonLossesDto& l = d.losses;
  t.losses = {.p0 = l.p0, .mu = l.mu, .alpha = l.alpha, .k = l.k, .s = l.s, .delta = l.delta,
              .ep = l.ep, .ap = l.ap, .sigma_pi = l.sigma_pi, .fpk = l.fpk, .bonded = l.bonded};
  if (l.relaxation) {
    auto cls = relaxation(*l.relaxation);
    if (!cls) return Refusal(cls.error());
    t.losses.relaxation = *cls;
  }
  if (l.pretension) {
    auto b = bond(*l.pretension);
    if (!b) return Refusal(b.error());
    t.losses.pretension = *b;
  }
  return t;
}

}  // namespace

std::expected<analysis::CaseState, std::string> require_snapshot_ledger(
    const PhasingSnapshotDto& dto, std::string_view member,
    std::optional<analysis::CaseState>&& ledger) {
  if (ledger) return std::move(*ledger);
  return Refusal(text::format(
      "snapshot declares schema version {} but carries no {} ledger — the file is corrupted "
      "or hand-mangled",
      dto.schema_version, member));
}

std::expected<analysis::PhasingSnapshot, std::string> PhasingSnapshotDto::into_snapshot() && {
  constexpr auto v = kSnapshotSchemaVersion;
  if (schema_version < v)
    return Refusal(text::format(
        "snapshot schema version {} predates the origin ledgers (schema {}): the "
        "S(G)/S(Po)/S(DeltaP) state cannot be reconstructed from the master accumulator — re-run "
        "the SAUVER under the current build",
        schema_version, v));
  if (schema_version > v)
    return Refusal(
        text::format("snapshot schema version {} is newer than supported {}", schema_version, v));

  const auto id = [](std::int64_t i) { return i; };
  const auto first = [](const auto& p) { return p.first; };
  if (!ascending(active_bars, id)) return Refusal(order_refusal("active_bars", ""));
  if (!ascending(active_supports, id)) return Refusal(order_refusal("active_supports", ""));
  if (!ascending(bar_t0, first)) return Refusal(order_refusal("bar_t0", " by bar id"));
  if (!ascending(support_overrides, [](const SupportOverrideDto& s) { return s.node; }))
    return Refusal(order_refusal("support_overrides", " by node id"));
  if (!ascending(section_overrides, first))
    return Refusal(order_refusal("section_overrides", " by bar id"));

  analysis::PhasingSnapshot s;
  for (const PhaseHingeDto& h : hinges) {
    auto end = bar_end(h.end);
    if (!end) return Refusal(end.error());
    s.hinges.push_back({.bar = h.bar, .ry = h.ry, .rz = h.rz, .end = *end, .closed = h.closed});
  }
  if (!ascending(s.hinges, [](const analysis::HingeRecord& h) { return std::pair(h.bar, h.end); }))
    return Refusal(order_refusal("hinges", " by (bar, end)"));

  for (const PlacementDto& p : placements) {
    analysis::Placement placement{.node = p.node, .offset = p.offset, .from = p.from};
    if (p.mode == "rel") placement.mode = analysis::PlacementMode::Rel;
    else if (p.mode == "abs") placement.mode = analysis::PlacementMode::Abs;
    else
      return Refusal(
          text::format("snapshot: unknown placement mode '{}' (expected rel / abs)", p.mode));
    if (p.rule == "rigid_lever") placement.rule = analysis::RepercussionRule::RigidLever;
    else if (p.rule == "pcp_compat_plain_copy") placement.rule = analysis::RepercussionRule::PcpCompat;
    else
      return Refusal(text::format(
          "snapshot: unknown repercussion rule '{}' (expected rigid_lever / pcp_compat_plain_copy)",
          p.rule));
    s.placements.push_back(placement);
  }
  if (!ascending(s.placements, [](const analysis::Placement& p) { return p.node; }))
    return Refusal(order_refusal("placements", " by node"));

  for (const LiveTendonDto& d : live_tendons) {
    auto t = tendon(d);
    if (!t) return Refusal(t.error());
    s.live_tendons.push_back(*t);
  }
  if (!ascending(active_cables, first))
    return Refusal(order_refusal("active_cables", " by cable id"));

  s.label = std::move(label);
  s.active_bars = std::move(active_bars);
  s.active_supports = std::move(active_supports);
  s.bar_t0 = std::move(bar_t0);
  s.acc = std::move(acc);
  s.etats.reserve(etats.size());
  for (auto& e : etats) s.etats.emplace_back(std::move(e.label), std::move(e.state));
  for (const SupportOverrideDto& o : support_overrides)
    s.support_overrides.push_back({.node = o.node, .blocked = o.blocked, .kind = model::Rigid{}});

  const std::pair<std::string_view, std::optional<analysis::CaseState>*> ledgers[] = {
      {"ledger_g", &ledger_g}, {"ledger_po", &ledger_po}, {"ledger_dp", &ledger_dp}};
  analysis::CaseState* targets[] = {&s.ledger_g, &s.ledger_po, &s.ledger_dp};
  for (std::size_t i = 0; i < 3; ++i) {
    auto ledger = require_snapshot_ledger(*this, ledgers[i].first, std::move(*ledgers[i].second));
    if (!ledger) return Refusal(ledger.error());
    *targets[i] = std::move(*ledger);
  }

  s.ledger_invalidated_by = std::move(ledger_invalidated_by);
  s.section_overrides = std::move(section_overrides);
  s.section_stages = std::move(section_stages);
  s.active_cables = std::move(active_cables);
  s.model_fingerprint = model_fingerprint;
  s.concrete_fingerprint = concrete_fingerprint;
  s.t0_start = t0_start;
  s.date = date;
  s.shr_prev = shr_prev;
  return s;
}

}  // namespace ksn::io
