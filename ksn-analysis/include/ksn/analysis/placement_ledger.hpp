// The as-built placements of a phasage run: one record per node, kept ascending by node id
// in one flat list. Nodes mostly enter the structure in increasing id order, so a new record
// is usually appended.
#pragma once

#include <cstddef>
#include <vector>

#include "ksn/analysis/phasing_records.hpp"

namespace ksn::analysis {

class PlacementLedger {
 public:
  using const_iterator = std::vector<Placement>::const_iterator;

  /// The record of `node`; null when it has none.
  const Placement* find(model::Id node) const {
    // The node placed last is the usual carrier of the next placement.
    if (records_.empty() || records_.back().node < node) return nullptr;
    if (records_.back().node == node) return &records_.back();
    return find_within(node);
  }
  /// The record of `node`; throws std::out_of_range when it has none.
  const Placement& at(model::Id node) const;
  /// Stores `p` as the record of `p.node`, replacing the one it had.
  void insert_or_assign(const Placement& p) {
    // Nodes mostly enter in increasing id order: the end is the usual place.
    if (records_.empty() || records_.back().node < p.node) {
      records_.push_back(p);
    } else {
      insert_within(p);
    }
  }
  /// Removes every record `pred` holds for; how many were removed.
  template <class Pred>
  std::size_t erase_if(Pred pred) {
    return std::erase_if(records_, pred);
  }
  /// The records, ascending by node, leaving the ledger empty.
  std::vector<Placement> take();

  const_iterator begin() const { return records_.begin(); }
  const_iterator end() const { return records_.end(); }
  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }

 private:
  const Placement* find_within(model::Id node) const;
  void insert_within(const Placement& p);

  std::vector<Placement> records_;
};

}  // namespace ksn::analysis
