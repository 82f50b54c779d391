// Placed activation: an activation that records, for every node entering the structure
// through the event's bars, its as-built offset from the theoretical geometry — levered
// from a carrier node of the deformed structure, wave by wave outward from it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory_resource>
#include <set>
#include <vector>

#include "event_handlers.hpp"
#include "ksn/analysis/phasage_driver.hpp"

namespace ksn::analysis {

namespace {

/// This event's placements, one per node, in the order they were made.
using Records = std::pmr::vector<Placement>;

const Placement* find_record(const Records& records, model::Id node) {
  const auto it = std::find_if(records.begin(), records.end(), [&](const Placement& p) { return p.node == node; });
  return it == records.end() ? nullptr : &*it;
}

std::unexpected<AnalysisError> refuse(PlacementError::Variant v) {
  return std::unexpected(AnalysisError(AnalysisError::ActivatePlacedRejected{PlacementError{std::move(v)}}));
}

/// A node by its position in the model and its id.
struct NodeRef {
  std::size_t pos = 0;
  model::Id id = 0;
  auto operator<=>(const NodeRef& o) const { return id <=> o.id; }
  bool operator==(const NodeRef& o) const { return id == o.id; }
};

/// The placement of `node` levered from `carrier`: the carrier's accumulated displacement
/// plus its own offset (this event's record first, else the run's), carried over.
Placement placement_for(const PhasageRun& run, NodeRef node, NodeRef carrier, const Records& records,
                        PlacementMode mode, RepercussionRule rule) {
  Placement p{node.id, mode, rule, {}, std::nullopt};
  if (mode == PlacementMode::Abs) return p;
  p.from = carrier.id;
  std::array<double, 6> u{};
  std::copy_n(run.acc.u_full.begin() + static_cast<std::ptrdiff_t>(6 * carrier.pos), 6, u.begin());
  const Placement* own = find_record(records, carrier.id);
  if (!own) {
    own = run.placements.find(carrier.id);
  }
  if (own) {
    for (std::size_t k = 0; k < 6; ++k) u[k] += own->offset[k];
  }
  if (rule == RepercussionRule::PcpCompat) {
    p.offset = u;
    return p;
  }
  const model::Vec3& a = run.model->nodes[node.pos].pos;
  const model::Vec3& c = run.model->nodes[carrier.pos].pos;
  const double dx = a.x - c.x;
  const double dy = a.y - c.y;
  const double dz = a.z - c.z;
  p.offset = {u[0] + u[4] * dz - u[5] * dy, u[1] + u[5] * dx - u[3] * dz, u[2] + u[3] * dy - u[4] * dx,
              u[3], u[4], u[5]};
  return p;
}

}  // namespace

std::expected<void, AnalysisError> activate_placed(PhasageRun& run, const PhaseEvent::ActivatePlaced& e) {
  // The event's working lists live on the stack unless the event is unusually large.
  std::array<std::byte, 2048> stack;
  std::pmr::monotonic_buffer_resource memory(stack.data(), stack.size());
  // The event's bars not active yet, each with where it goes in the set of active bars.
  struct FreshBar {
    model::Id id = 0;
    std::size_t pos = 0;
    std::set<model::Id>::const_iterator hint;
  };
  std::pmr::vector<FreshBar> fresh(&memory);
  for (const model::Id id : e.bars) {
    const auto pos = run.index.bar(id);
    if (!pos) return refuse(PlacementError::UnknownBar{id});
    const auto at = run.active_bars.lower_bound(id);
    if (at != run.active_bars.end() && *at == id) continue;
    if (std::none_of(fresh.begin(), fresh.end(), [&](const FreshBar& f) { return f.pos == *pos; })) {
      fresh.push_back({id, *pos, at});
    }
  }
  // An event touches a handful of nodes: a small list of them with whether each is placed,
  // asked of the structure once per node, so an event never visits the whole structure.
  // Nodes go by model position, so the bars' ends need no id lookups.
  struct Known {
    NodeRef node;
    bool placed = false;
  };
  std::pmr::vector<Known> known(&memory);
  known.reserve(e.supports.size() + 2 * fresh.size());
  for (const model::Id n : e.supports) {
    if (const auto pos = run.index.node(n)) known.push_back({{*pos, n}, true});
  }
  const auto entry = [&](std::size_t pos) -> Known& {
    for (Known& k : known) {
      if (k.node.pos == pos) return k;
    }
    const model::Id id = run.model->nodes[pos].id;
    known.push_back({{pos, id}, run.in_structure_at(pos, id)});
    return known.back();
  };
  const auto placed = [&](std::size_t pos) { return entry(pos).placed; };
  const auto place = [&](std::size_t pos) { entry(pos).placed = true; };
  const auto ends = [&](std::size_t b) -> const std::array<std::size_t, 2>& { return run.bar_nodes[b]; };
  Records records(&memory);
  records.reserve(2 * fresh.size());

  if (e.carrier) {
    const auto carrier_pos = run.index.node(*e.carrier);
    if (!carrier_pos) return refuse(PlacementError::CarrierNotNode{*e.carrier});
    if (!placed(*carrier_pos)) return refuse(PlacementError::CarrierNotPlaced{*e.carrier});
    const NodeRef carrier{*carrier_pos, *e.carrier};
    for (const FreshBar& f : fresh) {
      for (const std::size_t n : ends(f.pos)) {
        Known& k = entry(n);
        if (k.placed || find_record(records, k.node.id)) continue;
        records.push_back(placement_for(run, k.node, carrier, records, e.mode, e.rule));
      }
    }
  } else {
    // (fresh node, placed neighbour) pairs of one wave, sorted by id and deduplicated.
    std::pmr::vector<std::pair<NodeRef, NodeRef>> reach(&memory);
    for (;;) {
      reach.clear();
      for (const FreshBar& f : fresh) {
        const auto [n1, n2] = ends(f.pos);
        const Known k1 = entry(n1);
        const Known k2 = entry(n2);
        if (!k1.placed && k2.placed) reach.emplace_back(k1.node, k2.node);
        if (!k2.placed && k1.placed) reach.emplace_back(k2.node, k1.node);
      }
      if (reach.empty()) break;
      std::sort(reach.begin(), reach.end());
      reach.erase(std::unique(reach.begin(), reach.end()), reach.end());
      for (std::size_t i = 0; i < reach.size(); ++i) {
        const auto [node, from] = reach[i];
        if (i + 1 < reach.size() && reach[i + 1].first == node) {
          return refuse(PlacementError::AmbiguousCarriers{node.id, from.id, reach[i + 1].second.id});
        }
        records.push_back(placement_for(run, node, from, records, e.mode, e.rule));
        place(node.pos);
      }
    }
    for (const FreshBar& f : fresh) {
      for (const std::size_t n : ends(f.pos)) {
        Known& k = entry(n);
        if (k.placed) continue;
        records.push_back(Placement{k.node.id, e.mode, e.rule, {}, std::nullopt});
        k.placed = true;
      }
    }
  }

  for (const FreshBar& f : fresh) activate_bar(run, f.id, f.pos, f.hint);
  run.active_supports.insert(e.supports.begin(), e.supports.end());
  for (Placement& p : records) run.placements.insert_or_assign(std::move(p));
  return {};
}

}  // namespace ksn::analysis
