// The model check of stores and exports: a record remembers the nodes and bars it was solved
// on, and names the first node or bar another model holds differently.
#include "ksn/analysis/results_geometry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ksn/analysis/combine.hpp"

namespace ksn::analysis {
namespace {

std::vector<model::Node> line_of_nodes(std::vector<double> xs) {
  std::vector<model::Node> out;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    out.push_back(model::Node{static_cast<std::int64_t>(i + 1), {xs[i], 0.0, 0.0}});
  }
  return out;
}

std::vector<model::Bar> chain(std::size_t n) {
  std::vector<model::Bar> out;
  for (std::size_t i = 1; i < n; ++i) {
    model::Bar b;
    b.id = static_cast<std::int64_t>(i);
    b.n1 = static_cast<std::int64_t>(i);
    b.n2 = static_cast<std::int64_t>(i + 1);
    out.push_back(b);
  }
  return out;
}

TEST(ResultsGeometry, NamesWhatDiffersInBothModels) {
  const auto nodes = line_of_nodes({0.0, 7.5, 15.0});
  const auto bars = chain(3);
  const Results solved({}, nodes, bars);
  auto reversed = chain(3);
  std::swap(reversed[1].n1, reversed[1].n2);
  auto renumbered = nodes;
  renumbered[2].id = 9;
  struct Case {
    std::vector<model::Node> nodes;
    std::vector<model::Bar> bars;
    std::string text;
  };
  const std::vector<Case> cases{
      {line_of_nodes({0.0, 15.0}), chain(2),
       "these results were computed on a model of 3 nodes and 2 bars, not on this one of 2 nodes "
       "and 1 bar"},
      {line_of_nodes({0.0, 15.0, 30.0}), bars,
       "these results were computed on another model: node 2 is at (7.5, 0, 0) in it and at (15, "
       "0, 0) in this one"},
      {renumbered, bars, "these results were computed on another model: node 9 of this model is not in it"},
      {nodes, reversed,
       "these results were computed on another model: bar 2 joins nodes 2 and 3 in it and nodes 3 "
       "and 2 in this one"},
  };
  for (const Case& c : cases) EXPECT_EQ(other_model_than_solved(solved, c.nodes, c.bars), c.text);
  EXPECT_EQ(other_model_than_solved(solved, nodes, bars), std::nullopt);
  // The same nodes in another order are the same model.
  const std::vector<model::Node> shuffled{nodes[2], nodes[0], nodes[1]};
  EXPECT_EQ(other_model_than_solved(solved, shuffled, bars), std::nullopt);
  // Records derived from it remember the same model; one built without bars checks nothing.
  EXPECT_EQ(results_like(solved, {}).geometry, solved.geometry);
  EXPECT_EQ(other_model_than_solved(Results({}, nodes), cases[0].nodes, cases[0].bars), std::nullopt);
}

}  // namespace
}  // namespace ksn::analysis
