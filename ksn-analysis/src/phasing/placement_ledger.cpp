// The flat, node-ordered record of a run's as-built placements.
#include "ksn/analysis/placement_ledger.hpp"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace ksn::analysis {

namespace {

bool before(const Placement& p, model::Id node) { return p.node < node; }

}  // namespace

const Placement* PlacementLedger::find_within(model::Id node) const {
  const auto it = std::lower_bound(records_.begin(), records_.end(), node, before);
  return it != records_.end() && it->node == node ? &*it : nullptr;
}

const Placement& PlacementLedger::at(model::Id node) const {
  const Placement* p = find(node);
  if (!p) throw std::out_of_range("PlacementLedger::at: node without a placement");
  return *p;
}

void PlacementLedger::insert_within(const Placement& p) {
  // Here the last record is at p.node or above, so a record below p.node has a successor.
  auto it = records_.begin() + static_cast<std::ptrdiff_t>(last_);
  if (it->node < p.node && std::next(it)->node >= p.node) {
    ++it;
  } else {
    it = std::lower_bound(records_.begin(), records_.end(), p.node, before);
  }
  last_ = static_cast<std::size_t>(it - records_.begin());
  if (it->node == p.node) {
    *it = p;
  } else {
    records_.insert(it, p);
  }
}

std::vector<Placement> PlacementLedger::take() {
  last_ = 0;
  return std::exchange(records_, {});
}

}  // namespace ksn::analysis
