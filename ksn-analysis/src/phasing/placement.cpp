// Placed activation: an activation that records, for every node entering the structure
// through the event's bars, its as-built offset from the theoretical geometry — levered
// from a carrier node of the deformed structure, wave by wave outward from it.
#include <algorithm>
#include <map>

#include "event_handlers.hpp"
#include "ksn/analysis/phasage_driver.hpp"

namespace ksn::analysis {

namespace {

using Records = std::map<model::Id, Placement>;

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
  const Placement* own = nullptr;
  if (const auto it = records.find(carrier); it != records.end()) {
    own = &it->second;
  } else if (const auto jt = run.placements.find(carrier); jt != run.placements.end()) {
    own = &jt->second;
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
  std::vector<std::size_t> fresh_bars;
  for (const model::Id id : e.bars) {
    const auto pos = run.index.bar(id);
    if (!pos) return refuse(PlacementError::UnknownBar{id});
    if (run.active_bars.contains(id)) continue;
    if (std::find(fresh_bars.begin(), fresh_bars.end(), *pos) == fresh_bars.end()) fresh_bars.push_back(*pos);
  }
  // An event touches a handful of nodes: small lists, and membership of the placed set
  // tested per node, so an event never visits the whole structure.
  std::vector<model::Id> placed_now(e.supports.begin(), e.supports.end());
  const auto placed = [&](model::Id n) {
    return std::find(placed_now.begin(), placed_now.end(), n) != placed_now.end() || run.in_structure(n);
  };
  const auto ends = [&](std::size_t b) {
    const model::Bar& bar = run.model->bars[b];
    return std::array<model::Id, 2>{bar.n1, bar.n2};
  };
  Records records;

  if (e.carrier) {
    if (!run.index.node(*e.carrier)) return refuse(PlacementError::CarrierNotNode{*e.carrier});
    if (!placed(*e.carrier)) return refuse(PlacementError::CarrierNotPlaced{*e.carrier});
    for (const std::size_t b : fresh_bars) {
      for (const model::Id n : ends(b)) {
        if (placed(n) || records.contains(n)) continue;
        records.emplace(n, placement_for(run, n, *e.carrier, records, e.mode, e.rule));
      }
    }
  } else {
    // (fresh node, placed neighbour) pairs of one wave, sorted and deduplicated.
    std::vector<std::pair<model::Id, model::Id>> reach;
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
        records.insert_or_assign(node, placement_for(run, node, from, records, e.mode, e.rule));
        placed_now.push_back(node);
      }
    }
    for (const std::size_t b : fresh_bars) {
      for (const model::Id n : ends(b)) {
        if (placed(n)) continue;
        records.insert_or_assign(n, Placement{n, e.mode, e.rule, {}, std::nullopt});
        placed_now.push_back(n);
      }
    }
  }

  activate(run, e.bars, e.supports);
  for (auto& [node, p] : records) run.placements.insert_or_assign(node, std::move(p));
  return {};
}

}  // namespace ksn::analysis
