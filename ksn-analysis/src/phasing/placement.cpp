// Placed activation: an activation that records, for every node entering the structure
// through the event's bars, its as-built offset from the theoretical geometry — levered
// from a carrier node of the deformed structure, wave by wave outward from it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <set>
#include <vector>

#include "event_handlers.hpp"
#include "small_list.hpp"
#include "ksn/analysis/phasage_driver.hpp"

namespace ksn::analysis {

namespace {

std::unexpected<AnalysisError> refuse(PlacementError::Variant v) {
  return std::unexpected(AnalysisError(AnalysisError::ActivatePlacedRejected{PlacementError{std::move(v)}}));
}

/// A node by its position in the model and its id.
struct NodeRef {
  std::size_t pos = 0;
  model::Id id = 0;
};

/// Completes `p`, the placement of the model node at `node_pos`, levered from `carrier`,
/// whose effective displacement is `u`: its accumulated displacement plus its own offset.
void lever(const PhasageRun& run, Placement& p, std::size_t node_pos, NodeRef carrier,
           const std::array<double, 6>& u) {
  if (p.mode == PlacementMode::Abs) return;
  p.from = carrier.id;
  if (p.rule == RepercussionRule::PcpCompat) {
    p.offset = u;
    return;
  }
  const model::Vec3& a = run.model->nodes[node_pos].pos;
  const model::Vec3& c = run.model->nodes[carrier.pos].pos;
  const double dx = a.x - c.x;
  const double dy = a.y - c.y;
  const double dz = a.z - c.z;
  p.offset = {u[0] + u[4] * dz - u[5] * dy, u[1] + u[5] * dx - u[3] * dz, u[2] + u[3] * dy - u[4] * dx,
              u[3], u[4], u[5]};
}

}  // namespace

std::expected<void, AnalysisError> activate_placed(PhasageRun& run, const PhaseEvent::ActivatePlaced& e) {
  // An event touches a handful of nodes: each is listed once, with whether it is placed
  // (asked of the structure once) and which of this event's records is its own, so an
  // event never visits the whole structure. Nodes go by model position, so the bars' ends
  // need no id lookups.
  constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);
  struct Known {
    NodeRef node;
    bool placed = false;
    std::size_t record = kNoRecord;
  };
  SmallList<Known, 16> known;
  // The event's bars not active yet: where each goes in the set of active bars and the
  // slots of its two ends in `known`.
  struct FreshBar {
    model::Id id = 0;
    std::size_t pos = 0;
    std::set<model::Id>::const_iterator hint;
    std::array<std::size_t, 2> ends{};
  };
  SmallList<FreshBar, 8> fresh;
  for (const model::Id id : e.bars) {
    const auto pos = run.index.bar(id);
    if (!pos) return refuse(PlacementError::UnknownBar{id});
    const auto at = run.active_bars.lower_bound(id);
    if (at != run.active_bars.end() && *at == id) continue;
    if (std::none_of(fresh.begin(), fresh.end(), [&](const FreshBar& f) { return f.pos == *pos; })) {
      fresh.emplace_back(id, *pos, at);
    }
  }
  if (auto ok = check_stage_ids(*run.model, run.index, {}, e.supports, "phasage ActivatePlaced"); !ok) return ok;
  known.reserve(e.supports.size() + 2 * fresh.size() + 1);
  for (const model::Id n : e.supports) {
    if (const auto pos = run.index.node(n)) known.emplace_back(NodeRef{*pos, n}, true);
  }
  const StructureProbe structure = run.structure_probe();
  const auto slot = [&](std::size_t pos) {
    for (std::size_t k = 0; k < known.size(); ++k) {
      if (known[k].node.pos == pos) return k;
    }
    const model::Id id = run.model->nodes[pos].id;
    known.emplace_back(NodeRef{pos, id}, structure.contains(pos, id));
    return known.size() - 1;
  };
  for (FreshBar& f : fresh) {
    for (std::size_t j = 0; j < 2; ++j) f.ends[j] = slot(run.bar_nodes[f.pos][j]);
  }
  std::size_t unplaced = 0;
  for (const Known& k : known) unplaced += k.placed ? 0 : 1;
  SmallList<Placement, 8> records;
  records.reserve(unplaced);
  // Places the node of slot `k` from the node of slot `from`.
  const auto place = [&](std::size_t k, std::size_t from) {
    const Known& c = known[from];
    const Placement* own = c.record != kNoRecord ? &records[c.record] : run.placements.find(c.node.id);
    // Read before the new record is made: the list may move.
    const double* acc = run.acc.u_full.data() + 6 * c.node.pos;
    std::array<double, 6> u;
    for (std::size_t j = 0; j < 6; ++j) u[j] = own ? acc[j] + own->offset[j] : acc[j];
    lever(run, records.emplace_back(known[k].node.id, e.mode, e.rule), known[k].node.pos, c.node, u);
    known[k].placed = true;
    known[k].record = records.size() - 1;
    --unplaced;
  };

  if (e.carrier) {
    const auto carrier_pos = run.index.node(*e.carrier);
    if (!carrier_pos) return refuse(PlacementError::CarrierNotNode{*e.carrier});
    const std::size_t carrier = slot(*carrier_pos);
    if (!known[carrier].placed) return refuse(PlacementError::CarrierNotPlaced{*e.carrier});
    for (std::size_t k = 0; k < known.size(); ++k) {
      if (!known[k].placed) place(k, carrier);
    }
  } else {
    // (fresh node, placed neighbour) slot pairs of one wave, sorted by id and deduplicated.
    struct Reach {
      std::size_t node = 0;
      std::size_t from = 0;
      bool operator==(const Reach&) const = default;
    };
    SmallList<Reach, 8> reach;
    const auto ids = [&](const Reach& r) { return std::pair{known[r.node].node.id, known[r.from].node.id}; };
    while (unplaced > 0) {
      reach.clear();
      for (const FreshBar& f : fresh) {
        const auto [k1, k2] = f.ends;
        if (!known[k1].placed && known[k2].placed) reach.emplace_back(k1, k2);
        if (!known[k2].placed && known[k1].placed) reach.emplace_back(k2, k1);
      }
      if (reach.empty()) break;
      if (reach.size() > 1) {
        std::sort(reach.begin(), reach.end(), [&](const auto& a, const auto& b) { return ids(a) < ids(b); });
        reach.truncate(std::unique(reach.begin(), reach.end()));
      }
      for (std::size_t i = 0; i < reach.size(); ++i) {
        const auto [node, from] = reach[i];
        if (i + 1 < reach.size() && reach[i + 1].node == node) {
          return refuse(PlacementError::AmbiguousCarriers{known[node].node.id, known[from].node.id,
                                                          known[reach[i + 1].from].node.id});
        }
        place(node, from);
      }
    }
    // What no wave reached hangs free of the structure: placed where it was designed.
    for (Known& k : known) {
      if (unplaced == 0) break;
      if (k.placed) continue;
      --unplaced;
      records.emplace_back(k.node.id, e.mode, e.rule);
      k.placed = true;
    }
  }

  for (const FreshBar& f : fresh) activate_bar(run, f.id, f.pos, f.hint);
  run.active_supports.insert(e.supports.begin(), e.supports.end());
  for (const Placement& p : records) run.placements.insert_or_assign(p);
  return {};
}

void reserve_placements(PhasageRun& run, std::span<const PhaseEvent> events) {
  std::size_t bound = run.placements.size();
  for (const PhaseEvent& e : events) {
    if (const auto* a = std::get_if<PhaseEvent::ActivatePlaced>(&e.value)) bound += 2 * a->bars.size();
  }
  run.placements.reserve(std::min(bound, run.model->nodes.size()));
}

}  // namespace ksn::analysis
