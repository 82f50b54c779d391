// DOF numbering of small models under the three options, with supports and frames.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/released_dofs.hpp"

namespace ksn::assembly {
namespace {

using model::AnalysisOption;
using Eq = std::optional<std::size_t>;
// Marks a DOF without an equation, whether a support blocks it or the analysis option leaves it
// out.
constexpr std::nullopt_t kBlocked = std::nullopt;

// `rot_alpha` turns the support's own frame; when it is given, the `blocked` flags refer to the
// turned axes.
model::Support rigid(model::Id node, std::array<bool, 6> blocked,
                     std::optional<double> rot_alpha = std::nullopt) {
  return {node, blocked, model::Rigid{}, rot_alpha};
}

// Ids start at 10 while positions start at 0, so code that confuses a node's id with its index
// cannot pass by accident.
model::Model nodes_model(AnalysisOption option, int n_nodes) {
  model::Model m;
  m.option = option;
  for (int i = 0; i < n_nodes; ++i) m.nodes.push_back({10 + i, {1.0 * i, 0.0, 0.0}});
  return m;
}

constexpr std::array<bool, 6> kAll{true, true, true, true, true, true};
constexpr std::array<bool, 6> kNone{};

// `eq` has six slots per node in the order ux, uy, uz, rx, ry, rz, and free DOFs take consecutive
// numbers through it. Plane keeps ux, uy and rz; Grill keeps uz, rx and ry; Spatiale keeps all
// six.
TEST(DofMap, NumbersFreeDofsInNodeThenDofOrder) {
  struct Case {
    const char* name;
    model::Model model;
    std::vector<Eq> eq;
  };
  // Takes the model by value, so each case owns its copy and its supports.
  const auto with = [](model::Model m, std::vector<model::Support> supports) {
    m.supports = std::move(supports);
    return m;
  };
  // In the elastic case, node 10 blocks uz by its flag, so only rx and ry remain and take 0 and 1;
  // node 11 continues with 2, 3 and 4. The spring stiffnesses themselves remove no equation. In
  // the union case the two supports on node 11 take out ux and rz, leaving it 6 to 9.
  const Case cases[] = {
      {"plane, node 1 clamped",
       with(nodes_model(AnalysisOption::Plane, 2), {rigid(10, kAll)}),
       {kBlocked, kBlocked, kBlocked, kBlocked, kBlocked, kBlocked,  //
        0, 1, kBlocked, kBlocked, kBlocked, 2}},
      {"grill, one free node", nodes_model(AnalysisOption::Grill, 1),
       {kBlocked, kBlocked, 0, 1, 2, kBlocked}},
      {"spatiale, no support", nodes_model(AnalysisOption::Spatiale, 2),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"plane, blocking uz changes nothing",
       with(nodes_model(AnalysisOption::Plane, 1), {rigid(10, {false, false, true, false, false, false})}),
       {0, 1, kBlocked, kBlocked, kBlocked, 2}},
      {"two supports on one node block the union",
       with(nodes_model(AnalysisOption::Spatiale, 2),
            {rigid(11, {true, false, false, false, false, false}),
             rigid(11, {false, false, false, false, false, true})}),
       {0, 1, 2, 3, 4, 5, kBlocked, 6, 7, 8, 9, kBlocked}},
      {"elastic and unilateral supports block only their flags",
       with(nodes_model(AnalysisOption::Grill, 2),
            {model::Support{10, {false, false, true, false, false, false},
                            model::ElasticDiag{{1e6, 1e6, 1e6, 1e6, 1e6, 1e6}}, std::nullopt},
             model::Support{11, kNone, model::Unilateral{{1.0, 1.0, 1.0, {}, {}, {}}},
                            std::nullopt}}),
       {kBlocked, kBlocked, kBlocked, 0, 1, kBlocked, kBlocked, kBlocked, 2, 3, 4, kBlocked}},
      {"a rotated support blocks the DOFs of its own frame",
       with(nodes_model(AnalysisOption::Spatiale, 2),
            {rigid(10, kAll), rigid(11, {false, true, true, false, false, false}, 0.5)}),
       {kBlocked, kBlocked, kBlocked, kBlocked, kBlocked, kBlocked, 0, kBlocked, kBlocked, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    const auto index = model::ModelIndex::build(c.model);
    ASSERT_TRUE(index.has_value()) << c.name;
    const auto map = DofMap::build(c.model, *index);
    ASSERT_TRUE(map.has_value()) << c.name << ": " << map.error().message();
    EXPECT_EQ(map->eq, c.eq) << c.name;
    // The layout stays at six slots per node even when the option uses three, so slot 6 * node +
    // dof holds for every option.
    EXPECT_EQ(map->dofs_per_node, 6u);
    EXPECT_EQ(map->n_nodes, c.model.nodes.size()) << c.name;
    // Recounts the equations from the expected table, which ties `n_free` to the numbers handed
    // out.
    std::size_t present = 0;
    for (const Eq& e : c.eq) present += e.has_value() ? 1 : 0;
    EXPECT_EQ(map->n_free, present) << c.name;
  }
}

// Both refusals come from `DofMap::build`; the index itself is expected to build for all three
// models, the empty one and the one with a dangling support included.
TEST(DofMap, FailsWithoutFreeDofsOrOnUnknownSupportNode) {
  struct Case {
    const char* name;
    model::Model model;
    const char* message;
  };
  model::Model all_blocked = nodes_model(AnalysisOption::Plane, 1);
  // Blocking ux, uy and rz is enough to leave nothing free, since Plane already drops uz, rx and
  // ry.
  all_blocked.supports = {rigid(10, {true, true, false, false, false, true})};
  model::Model missing = nodes_model(AnalysisOption::Spatiale, 1);
  // Two errors apply here: node 99 does not exist, and the clamp on node 10 blocks the only node.
  // The expected message shows that the bad reference is reported first.
  missing.supports = {rigid(99, kAll, 0.3), rigid(10, kAll)};
  const Case cases[] = {
      {"every DOF blocked", all_blocked, "no free DOFs after supports"},
      {"no node", model::Model{}, "no free DOFs after supports"},
      {"support on a missing node", missing, "bad reference: support node 99"},
  };
  for (const Case& c : cases) {
    const auto index = model::ModelIndex::build(c.model);
    ASSERT_TRUE(index.has_value());
    const auto map = DofMap::build(c.model, *index);
    ASSERT_FALSE(map.has_value()) << c.name;
    EXPECT_EQ(map.error().message(), c.message) << c.name;
  }
}

// The indices are element DOFs: 4 and 5 are ry and rz at the origin, 10 and 11 the same at the
// extremity. They come out ascending, so rz at the origin with ry at the extremity gives {5, 10},
// and no release gives an empty list.
TEST(DofMap, ReleasedDofsComeInCondensationOrder) {
  EXPECT_EQ(released_dofs({}), std::vector<std::size_t>{});
  EXPECT_EQ(released_dofs({.rz_or = true, .ry_ex = true}), (std::vector<std::size_t>{5, 10}));
  EXPECT_EQ(released_dofs({true, true, true, true}), (std::vector<std::size_t>{4, 5, 10, 11}));
}

}  // namespace
}  // namespace ksn::assembly
