// The coupled cable increment: a cable activated on a fully blocked structure, re-tensioning
// the catenary against two cable-static solves, and the refusal texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cable_fixture.hpp"
#include "ksn/analysis/cable_increment.hpp"
#include "ksn/analysis/cable_static.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// n1 and n2 are storage positions, not ids: cable 1 of the catenary runs between nodes 1 and 3,
// which is 0 and 2 here. before and after are unstressed lengths, and ea is fixed at kCableEa.
CableIncrementEntry entry(bool was_active, double before, std::int64_t id, std::size_t n1,
                          std::size_t n2, double after, double w = kCableW) {
  return {was_active, before, id, n1, n2, kCableEa, w, after};
}

TEST(CableIncrement, ActivationOnAFullyBlockedStructure) {
  model::Model m = empty_frame();
  add_node(m, 1, 0.0, 0.0, 0.0);
  add_node(m, 2, 50.0, 0.0, 0.0);
  add_support(m, 1, kFixed);
  add_support(m, 2, kFixed);
  const std::vector<double> u_acc(12, 0.0);
  const std::vector<CableIncrementEntry> entries{entry(false, 0.0, 7, 0, 1, kCableL0)};
  // The model holds no cable of its own; the element comes in through the entry alone.
  auto r = solve_cable_increment(m, {}, u_acc, entries, {});
  ASSERT_TRUE(r) << r.error().message();
  const auto cable = elements::solve_cable_element_3d({0, 0, 0}, {50, 0, 0}, kCableL0, kCableEa, kCableW, {}).value();
  // A support reaction is the opposite of the cable's pull on the node. Nothing can move, so the
  // forces match a direct element solve exactly.
  EXPECT_EQ(r->reactions[0], -cable.f1.x);
  EXPECT_EQ(r->reactions[2], -cable.f1.z);
  EXPECT_EQ(r->reactions[6], -cable.f2.x);
  EXPECT_EQ(r->reactions[8], -cable.f2.z);
  // Together the supports carry the weight, 100 x 51 = 5100.
  EXPECT_NEAR(r->reactions[2] + r->reactions[8], kCableW * kCableL0, 1e-9);
  EXPECT_TRUE(r->bar_forces.empty());
  EXPECT_EQ(r->u_full, std::vector<double>(12, 0.0));
  EXPECT_EQ(r->case_id, kSynthesizedCaseId);
  EXPECT_TRUE(r->non_superposable);

  // With an external load added, the same fully blocked model is refused, although the load acts
  // on a fixed node.
  const std::vector<model::Load> push{model::Nodal{1, 0.0, 0.0, -10.0}};
  EXPECT_EQ(solve_cable_increment(m, push, u_acc, entries, {}).error().message(),
            "assembly error: no free DOFs after supports");
}

TEST(CableIncrement, RetensionMatchesTwoCableStaticSolves) {
  const model::Model m = catenary_model();
  model::Model shorter = m;
  for (auto& c : shorter.cables) c.l0 = 50.8;
  const auto before = solve_cable_static(m, {}).value();
  const auto after = solve_cable_static(shorter, {}).value();
  const std::vector<double>& u_acc = before.results.cases[0].u_full;
  // Both cables go from 51 to 50.8 while active; the second runs from C to B, hence positions 2
  // and 1.
  const std::vector<CableIncrementEntry> entries{entry(true, kCableL0, 1, 0, 2, 50.8),
                                                 entry(true, kCableL0, 2, 2, 1, 50.8)};
  auto r = solve_cable_increment(m.without_loads(), {}, u_acc, entries, {});
  ASSERT_TRUE(r) << r.error().message();
  for (std::size_t i = 0; i < u_acc.size(); ++i) {
    // The result holds changes only, so it is compared with the difference of two total states.
    EXPECT_NEAR(r->u_full[i], after.results.cases[0].u_full[i] - u_acc[i], 1e-8) << i;
    EXPECT_NEAR(r->reactions[i], after.results.cases[0].reactions[i] - before.results.cases[0].reactions[i], 1e-5)
        << i;
  }
  EXPECT_EQ(r->case_id, kSynthesizedCaseId);
  EXPECT_TRUE(r->non_superposable);
}

TEST(CableIncrement, RefusalTexts) {
  const model::Model m = catenary_model().without_loads();
  const std::vector<double> u_acc(18, 0.0);
  model::Model free_rotations = m;
  // Position 2 is node 3. With its rotations free, component 3 is the first without stiffness,
  // since components 0 to 2 get theirs from the cables.
  free_rotations.supports[2].blocked = {};
  const std::vector<CableIncrementEntry> both{entry(false, 0.0, 1, 0, 2, kCableL0),
                                              entry(false, 0.0, 2, 2, 1, kCableL0)};
  EXPECT_EQ(solve_cable_increment(free_rotations, {}, u_acc, both, {}).error().message(),
            "phasage cable event rejected: node 3 component 3 is free but carries no stiffness "
            "source (no bar, no spring; cables carry no moment and no rotational stiffness) — block "
            "it with a support");

  const std::vector<CableIncrementEntry> bad_length{entry(false, 0.0, 1, 0, 2, -1.0), both[1]};
  // The expected tail comes from a direct element solve with the same data, so a new wording there
  // needs no change here.
  const auto element = elements::solve_cable_element_3d({0, 0, 0}, {50, 0, 0}, -1.0, kCableEa, kCableW, {});
  ASSERT_FALSE(element);
  EXPECT_EQ(solve_cable_increment(m, {}, u_acc, bad_length, {}).error().message(),
            "phasage coupled increment: cable element 1: " + element.error().message());

  // A weightless cable that a load drives slack.
  model::Model slack = empty_frame();
  add_node(slack, 1, 0.0, 0.0, 0.0);
  add_node(slack, 2, 50.0, 0.0, 0.0);
  add_support(slack, 1, kFixed);
  add_support(slack, 2, kRotationsBlocked);
  // The cable is 0.03 shorter than the 50 chord, which gives a tension of about 600 at ea = 1e6.
  // Load and cable both draw node 2 toward node 1, so balance in this position would need a cable
  // that pushes.
  const std::vector<model::Load> pull{model::Nodal{2, -1000.0, 0.0, 0.0}};
  std::vector<CableIncrementEntry> weightless{entry(false, 0.0, 1, 0, 1, 49.97, 0.0)};
  // entry() sets kCableEa, so the softer value is written afterwards.
  weightless[0].ea = 1e6;
  auto r = solve_cable_increment(slack, pull, std::vector<double>(12, 0.0), weightless, {});
  ASSERT_FALSE(r);
  ASSERT_TRUE(std::holds_alternative<AnalysisError::CoupledNotConverged>(r.error().value)) << r.error().message();
  EXPECT_TRUE(r.error().message().starts_with("phasage coupled cable+frame increment: no convergence after "));
  // Built by hand to pin the text: 1.5e-3 prints as 1.500e-3, with three decimals and an unpadded
  // exponent.
  EXPECT_EQ(AnalysisError(AnalysisError::CoupledNotConverged{60, 1.5e-3, 1e-10}).message(),
            "phasage coupled cable+frame increment: no convergence after 60 iterations (residual "
            "1.500e-3 > tol 1.000e-10); check for a slack-degenerate (e.g. weightless compressed) "
            "cable or split the event into smaller increments");
}

}  // namespace
}  // namespace ksn::analysis
