// The as-built placements of a phasage run: one record per node, kept ascending by node id
// in one flat list. Nodes mostly enter the structure in increasing id order, so a new record
// is usually appended; otherwise it usually lands just after the record stored before it.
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
    // The node placed last is the usual carrier of the next placement, and a node below
    // every record (a base on its support) the usual carrier without one.
    if (records_.empty() || node < records_.front().node || records_.back().node < node) return nullptr;
    if (records_[last_].node == node) return &records_[last_];
    return find_within(node);
  }
  /// The record of `node`; throws std::out_of_range when it has none.
  const Placement& at(model::Id node) const;
  /// Stores `p` as the record of `p.node`, replacing the one it had.
  void insert_or_assign(const Placement& p) {
    // Nodes mostly enter in increasing id order: the end is the usual place.
    if (records_.empty() || records_.back().node < p.node) {
      last_ = records_.size();
      records_.push_back(p);
    } else {
      insert_within(p);
    }
  }
  /// Removes every record `pred` holds for; how many were removed.
  template <class Pred>
  std::size_t erase_if(Pred pred) {
    last_ = 0;
    return std::erase_if(records_, pred);
  }
  /// Makes room for `n` records in all.
  void reserve(std::size_t n) { records_.reserve(n); }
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
  /// Where the record stored last lies; 0 in an empty ledger.
  std::size_t last_ = 0;
};

}  // namespace ksn::analysis
