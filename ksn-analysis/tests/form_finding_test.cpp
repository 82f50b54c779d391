// The initial-state solver as the inverse of the catenary, a bar shortening, and the order of
// its checks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cable_fixture.hpp"
#include "ksn/analysis/form_finding.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// Depth of node 3 below its starting height z = 0 when both cables have an unstrained length of
// 51.0. It is rounded to six decimals, so solving back from it can return 51.0 only within a
// tolerance.
constexpr double kSag = 8.720647;

// The order matters: initial values and solved values are matched to the unknowns by position, so
// index 0 is cable 1 and index 1 is cable 2.
const std::vector<FormFindingUnknown> kBothCables{{FormFindingKind::Cable, 1}, {FormFindingKind::Cable, 2}};

TEST(InitialState, InverseOfTheCatenary) {
  const model::Model m = catenary_model();
  // Targets are absolute coordinates, not displacements: node 3 must end at z = -8.720647 and x =
  // 50.0. Two unknowns need at least two targets, and the x target is what ties the two lengths to
  // each other.
  const std::vector<FormFindingTarget> targets{{3, 2, -kSag}, {3, 0, 50.0}};
  auto r = solve_initial_state(m, kBothCables, targets, std::vector<double>{50.9, 50.9}, FormFindingOptions{});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_NEAR(r->values[0], 51.0, 1e-6);
  EXPECT_NEAR(r->values[1], 51.0, 1e-6);
  // The trace holds the deviation of the starting form and then one entry per iteration, hence the
  // extra element.
  EXPECT_EQ(r->deviation_trace.size(), r->iterations + 1);
  // Starts at 1 because each entry is compared with the one before it; a step that left the
  // deviation equal would already fail.
  for (std::size_t k = 1; k < r->deviation_trace.size(); ++k) {
    EXPECT_LT(r->deviation_trace[k], r->deviation_trace[k - 1]);
  }
  EXPECT_GT(r->sigma_ratio, 0.0);
  EXPECT_LE(r->sigma_ratio, 1.0);
  // The tolerance is relative to the span: with a span scale of 100.0 the largest deviation may be
  // 1e-7.
  EXPECT_LE(r->max_deviation, 1e-9 * r->span_scale);
  EXPECT_EQ(r->span_scale, 100.0);
  // The solver works on its own copy, so the caller's model must still equal a freshly built one.
  EXPECT_EQ(m, catenary_model());

  // Targets the converged state already meets: no iteration.
  const std::vector<FormFindingTarget> met{{3, 2, *r->state.results.node_disp(0, 3, 2)},
                                           {3, 0, 50.0 + *r->state.results.node_disp(0, 3, 0)}};
  // Starting from the solved lengths reproduces the same equilibrium, so the first evaluation
  // already meets the targets. The trace then has that single entry and sigma_ratio is reported as
  // 1.0.
  auto again = solve_initial_state(m, kBothCables, met, r->values, FormFindingOptions{});
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->iterations, 0u);
  EXPECT_EQ(again->deviation_trace.size(), 1u);
  EXPECT_EQ(again->sigma_ratio, 1.0);
}

/// The catenary with a 10 m bar hanging from C to node 4.
model::Model hung_bar() {
  model::Model m = catenary_model();
  // Node 4 gets no support, so the bar simply follows node 3 and its own change of length shows
  // directly in the height of node 4.
  add_node(m, 4, 50.0, 0.0, -10.0);
  add_bar(m, 1, 3, 4);
  return m;
}

TEST(InitialState, BarShortening) {
  const model::Model m = hung_bar();
  const std::vector<FormFindingUnknown> unknowns{{FormFindingKind::Bar, 1}};
  // Runs the preparation alone, without solving, to inspect how a bar unknown is turned into a
  // load on the working model.
  auto work = prepare_form_finding(m, unknowns, std::vector<FormFindingTarget>{{4, 2, 0.0}}, std::vector<double>{0.0}, {});
  ASSERT_TRUE(work);
  ASSERT_EQ(work->model.load_cases[0].loads.size(), 1u);
  // std::get throws if the load is of another type, so this line also checks that the bar unknown
  // became an imposed strain.
  const auto& strain = std::get<model::ImposedStrain>(work->model.load_cases[0].loads[0]);
  EXPECT_EQ(strain.eps_x, 0.0);
  // A shortening enters as a negative strain, so a delta of 0.0 gives -0.0. EXPECT_EQ cannot see
  // this because 0.0 == -0.0; only the sign bit tells them apart.
  EXPECT_TRUE(std::signbit(strain.eps_x));
  EXPECT_EQ(work->unknowns[0].length, 10.0);

  // The bar carries no load, so shortening it by delta lifts node 4 by delta relative to C.
  const CableStaticResults base = solve_cable_static(m, {}).value();
  // Displacement plus the starting height -10.0 gives the absolute z that a target expects. The
  // bar is unstrained here, so this is the height for delta = 0.
  const double z4 = -10.0 + *base.results.node_disp(0, 4, 2);
  const double delta = 0.05;
  // Raising the target by 0.05 from that height, with a start value of 0.0, must return a
  // shortening of 0.05.
  auto r = solve_initial_state(m, unknowns, std::vector<FormFindingTarget>{{4, 2, z4 + delta}},
                               std::vector<double>{0.0}, FormFindingOptions{});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_NEAR(r->values[0], delta, 1e-6);
}

TEST(InitialState, NegatedValuesTurnZeroIntoMinusZero) {
  const auto v = negated_values(std::vector<double>{0.0, 2.5, NAN});
  // Both halves are needed: the sign bit alone would accept any negative number, and the
  // comparison alone would accept +0.0.
  EXPECT_TRUE(std::signbit(v[0]) && v[0] == 0.0);
  EXPECT_EQ(v[1], -2.5);
  EXPECT_TRUE(std::isnan(v[2]));
}

// One refused input and the exact message it must give; the name is printed on failure to tell
// which row broke.
struct CheckRow {
  const char* name;
  std::vector<FormFindingUnknown> unknowns;
  std::vector<FormFindingTarget> targets;
  std::vector<double> init;
  std::string expected;
};

TEST(InitialState, CheckOrder) {
  // The model has no cable 7, so a row that uses c7 and still expects another message proves that
  // the other check runs before the element lookup.
  const FormFindingUnknown c7{FormFindingKind::Cable, 7}, b7{FormFindingKind::Bar, 7};
  const FormFindingTarget t{3, 2, -8.0}, t2{3, 0, 50.0};
  std::vector<FormFindingTarget> six;
  // Gives nodes 1 to 6 with components 0, 1, 2, 0, 1, 2, so no target repeats and the count is
  // what gets refused.
  for (std::uint64_t k = 0; k < 6; ++k) six.push_back({static_cast<std::int64_t>(k + 1), k % 3, 0.0});
  std::vector<FormFindingUnknown> five;
  for (std::int64_t k = 0; k < 5; ++k) five.push_back({FormFindingKind::Cable, k + 1});
  // Moving a check in the solver changes which message comes first for rows with several faults.
  // For example, "init length" also names the missing cable 7, yet must report the length
  // mismatch.
  const CheckRow rows[] = {
      {"no unknown", {}, {t}, {}, "form finding needs at least one unknown"},
      {"no target", {c7}, {}, {1.0}, "form finding needs at least one target"},
      {"init length", {c7}, {t}, {}, "init has 0 values for 1 unknowns (must match)"},
      {"fewer targets", kBothCables, {t}, {51.0, 51.0},
       "2 unknowns but only 1 targets: the unstrained-length set is indeterminate (no minimum-norm "
       "default; add targets or drop unknowns)"},
      {"over-determined", five, six, std::vector<double>(5, 51.0),
       "6 targets for 5 unknowns: over-determined — set least_squares = true to opt in"},
      {"duplicate unknown", {c7, c7}, {t, t2}, {1.0, 1.0}, "duplicate unknown at index 1"},
      {"component before lookup", {c7}, {{4, 3, 0.0}}, {1.0},
       "target on node 4 component 3: only translations 0..2 are targetable"},
      {"duplicate target", kBothCables, {t, t}, {51.0, 51.0}, "duplicate target at index 1"},
      {"missing cable", {c7, b7}, {t, t2}, {51.0, 0.0}, "unknown references missing cable element 7"},
      {"cable init 0", kBothCables, {t, t2}, {0.0, 51.0},
       "initial value 0 at unknown index 0 out of range (cable L0 must be finite and > 0; bar delta "
       "finite)"},
      {"missing node", kBothCables, {t, {9, 0, 1.0}}, {51.0, 51.0}, "target references missing node 9"},
      // A NaN target would be ignored by the largest deviation and return the initial form as found.
      {"NaN target after the node", kBothCables, {t, {3, 0, NAN}}, {51.0, 51.0},
       "target value NaN at target index 1 must be finite"},
      {"infinite target", kBothCables, {{3, 2, -INFINITY}, t2}, {51.0, 51.0},
       "target value -inf at target index 0 must be finite"},
  };
  for (const CheckRow& row : rows) {
    // Default options leave least_squares off, which the over-determined row relies on.
    auto r = solve_initial_state(catenary_model(), row.unknowns, row.targets, row.init, FormFindingOptions{});
    ASSERT_FALSE(r) << row.name;
    EXPECT_EQ(r.error().message(), row.expected) << row.name;
  }

  model::Model two_cases = catenary_model();
  // The inputs pass the checks above, so the refusal comes from the cable solve itself and its
  // message arrives behind the "equilibrium solve failed" prefix.
  add_case(two_cases, 2, {});
  EXPECT_EQ(solve_initial_state(two_cases, kBothCables, std::vector<FormFindingTarget>{t, t2},
                                std::vector<double>{51.0, 51.0}, FormFindingOptions{})
                .error()
                .message(),
            "equilibrium solve failed: cable statics is nonlinear: exactly one combined load case is "
            "required (got 2; no superposition)");

  // A target on node 1 (fully fixed) gives an all-zero Jacobian row: refused naming it.
  auto blocked = solve_initial_state(catenary_model(), kBothCables,
                                     std::vector<FormFindingTarget>{{3, 2, -kSag}, {1, 2, 0.5}},
                                     std::vector<double>{51.0, 51.0}, FormFindingOptions{});
  // Two distinct targets for two unknowns pass the count and duplicate checks, so the refusal has
  // to come from the sensitivities.
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message(),
            "target on node 1 component 2: blocked DOF — zero sensitivity row (no unknown moves it; drop the "
            "target or add an unknown that moves it)");

  FormFindingOptions no_iterations;
  // Zero is the largest value below the accepted range, so this pins the lower bound at 1.
  no_iterations.max_iterations = 0;
  EXPECT_EQ(solve_initial_state(catenary_model(), kBothCables, std::vector<FormFindingTarget>{t, t2},
                                std::vector<double>{51.0, 51.0}, no_iterations)
                .error()
                .message(),
            "bad form-finding options: max_iterations must be >= 1");
}

}  // namespace
}  // namespace ksn::analysis
