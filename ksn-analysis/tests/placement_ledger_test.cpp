// The placement ledger keeps one record per node, ascending by node, whatever order the
// records arrive in.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "ksn/analysis/placement_ledger.hpp"

namespace ksn::analysis {
namespace {

// Copies the nodes in the ledger's own iteration order, without sorting, so one comparison with an
// expected list checks both the order and that no node appears twice.
std::vector<model::Id> nodes_of(const PlacementLedger& ledger) {
  std::vector<model::Id> out;
  for (const Placement& p : ledger) out.push_back(p.node);
  return out;
}

// The value dz serves as a tag that shows which arrival a stored record came from.
Placement at_node(model::Id node, double dz) {
  Placement p{node};
  p.offset[2] = dz;
  return p;
}

TEST(PlacementLedger, KeepsNodesAscendingAndOneRecordEach) {
  struct Case {
    const char* name;
    std::vector<model::Id> arrivals;
    std::vector<model::Id> expected;
  };
  const Case cases[] = {
      {"appended", {2, 5, 9}, {2, 5, 9}},
      {"before the first", {5, 9, 2}, {2, 5, 9}},
      {"in the middle", {2, 9, 5}, {2, 5, 9}},
      {"repeated", {2, 9, 5, 9, 2}, {2, 5, 9}},
      // Each just after the one stored before it, under a higher last record.
      {"a run before the last", {2, 9, 3, 4, 5}, {2, 3, 4, 5, 9}},
      {"behind the one stored before", {2, 9, 5, 3, 7, 5}, {2, 3, 5, 7, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlacementLedger ledger;
    for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
      ledger.insert_or_assign(at_node(c.arrivals[i], static_cast<double>(i)));
    }
    EXPECT_EQ(nodes_of(ledger), c.expected);
    // A repeated node keeps its last record.
    for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
      const model::Id n = c.arrivals[i];
      // The search starts just after i, so only a node's last arrival is checked. For "repeated",
      // arrivals 0 and 1 are skipped, and nodes 5, 9 and 2 must hold offsets 2, 3 and 4.
      if (std::find(c.arrivals.begin() + static_cast<std::ptrdiff_t>(i) + 1, c.arrivals.end(), n) == c.arrivals.end()) {
        EXPECT_EQ(ledger.at(n).offset[2], static_cast<double>(i)) << n;
      }
    }
  }
}

TEST(PlacementLedger, FindsErasesAndHandsOverItsRecords) {
  PlacementLedger ledger;
  for (const model::Id n : {1, 3, 4, 7}) ledger.insert_or_assign(at_node(n, 0.0));
  // The three absent nodes miss in different places: 5 in the gap between 4 and 7, 8 past the last
  // record, 0 before the first.
  EXPECT_EQ(ledger.find(5), nullptr);
  EXPECT_EQ(ledger.find(8), nullptr);
  EXPECT_EQ(ledger.find(0), nullptr);
  for (const model::Id n : {1, 4, 7}) {
    ASSERT_NE(ledger.find(n), nullptr) << n;
    EXPECT_EQ(ledger.find(n)->node, n);
  }
  EXPECT_THROW((void)ledger.at(2), std::out_of_range);

  // The odd nodes 1, 3 and 7 go, and the return value is the number removed.
  EXPECT_EQ(ledger.erase_if([](const Placement& p) { return p.node % 2 == 1; }), 3u);
  EXPECT_EQ(nodes_of(ledger), (std::vector<model::Id>{4}));
  // Inserting ahead of the one survivor checks that the order still holds after the ledger has
  // shrunk.
  ledger.insert_or_assign(at_node(2, 0.0));
  EXPECT_EQ(nodes_of(ledger), (std::vector<model::Id>{2, 4}));

  const std::vector<Placement> taken = ledger.take();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].node, 2);
  EXPECT_TRUE(ledger.empty());
}

}  // namespace
}  // namespace ksn::analysis
