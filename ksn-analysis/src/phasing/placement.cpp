// Placed activation: an activation that records, for every node entering the structure
// through the event's bars, its as-built offset from the theoretical geometry — levered
// from a carrier node of the deformed structure, wave by wave outward from it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory_resource>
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

/// The placement of `node` levered from `carrier`: the carrier's accumulated displacement
/// plus its own offset (this event's record first, else the run's), carried over.
Placement placement_for(const PhasageRun& run, model::Id node, model::Id carrier, const Records& records,
                        PlacementMode mode, RepercussionRule rule) {
  Placement p{node, mode, rule, {}, std::nullopt};
  if (mode == PlacementMode::Abs) return p;
  p.from = carrier;
  const std::size_t pc = *run.index.node(carrier);
  std::array<double, 6> u{};
  std::copy_n(run.acc.u_full.begin() + static_cast<std::ptrdiff_t>(6 * pc), 6, u.begin());
  const Placement* own = find_record(records, carrier);
  if (!own) {
    if (const auto jt = run.placements.find(carrier); jt != run.placements.end()) own = &jt->second;
  }
  if (own) {
    for (std::size_t k = 0; k < 6; ++k) u[k] += own->offset[k];
  }
  if (rule == RepercussionRule::PcpCompat) {
    p.offset = u;
    return p;
  }
  const model::Vec3& a = run.model->nodes[*run.index.node(node)].pos;
  const model::Vec3& c = run.model->nodes[pc].pos;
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
  std::pmr::vector<std::size_t> fresh_bars(&memory);
  for (const model::Id id : e.bars) {
    const auto pos = run.index.bar(id);
    if (!pos) return refuse(PlacementError::UnknownBar{id});
    if (run.active_bars.contains(id)) continue;
    if (std::find(fresh_bars.begin(), fresh_bars.end(), *pos) == fresh_bars.end()) fresh_bars.push_back(*pos);
  }
  // An event touches a handful of nodes: a small list of them with whether each is placed,
  // asked of the structure once per node, so an event never visits the whole structure.
  std::pmr::vector<std::pair<model::Id, bool>> known(&memory);
  known.reserve(e.supports.size() + 2 * fresh_bars.size());
  for (const model::Id n : e.supports) known.emplace_back(n, true);
  const auto entry = [&](model::Id n) -> bool& {
    for (auto& [node, is_placed] : known) {
      if (node == n) return is_placed;
    }
    return known.emplace_back(n, run.in_structure(n)).second;
  };
  const auto placed = [&](model::Id n) { return entry(n); };
  const auto place = [&](model::Id n) { entry(n) = true; };
  const auto ends = [&](std::size_t b) {
    const model::Bar& bar = run.model->bars[b];
    return std::array<model::Id, 2>{bar.n1, bar.n2};
  };
  Records records(&memory);
  records.reserve(2 * fresh_bars.size());

  if (e.carrier) {
    if (!run.index.node(*e.carrier)) return refuse(PlacementError::CarrierNotNode{*e.carrier});
    if (!placed(*e.carrier)) return refuse(PlacementError::CarrierNotPlaced{*e.carrier});
    for (const std::size_t b : fresh_bars) {
      for (const model::Id n : ends(b)) {
        if (placed(n) || find_record(records, n)) continue;
        records.push_back(placement_for(run, n, *e.carrier, records, e.mode, e.rule));
      }
    }
  } else {
    // (fresh node, placed neighbour) pairs of one wave, sorted and deduplicated.
    std::pmr::vector<std::pair<model::Id, model::Id>> reach(&memory);
    for (;;) {
      reach.clear();
      for (const std::size_t b : fresh_bars) {
        const auto [n1, n2] = ends(b);
        const bool p1 = placed(n1);
        const bool p2 = placed(n2);
        if (!p1 && p2) reach.emplace_back(n1, n2);
        if (!p2 && p1) reach.emplace_back(n2, n1);
      }
      if (reach.empty()) break;
      std::sort(reach.begin(), reach.end());
      reach.erase(std::unique(reach.begin(), reach.end()), reach.end());
      for (std::size_t i = 0; i < reach.size(); ++i) {
        const auto [node, from] = reach[i];
        if (i + 1 < reach.size() && reach[i + 1].first == node) {
          return refuse(PlacementError::AmbiguousCarriers{node, from, reach[i + 1].second});
        }
        records.push_back(placement_for(run, node, from, records, e.mode, e.rule));
        place(node);
      }
    }
    for (const std::size_t b : fresh_bars) {
      for (const model::Id n : ends(b)) {
        if (placed(n)) continue;
        records.push_back(Placement{n, e.mode, e.rule, {}, std::nullopt});
        place(n);
      }
    }
  }

  activate(run, e.bars, e.supports);
  for (Placement& p : records) run.placements.insert_or_assign(p.node, std::move(p));
  return {};
}

}  // namespace ksn::analysis
