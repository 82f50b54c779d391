// Reglage: closed forms on the linear path, the cable path's sensitivities against finite
// differences, the outer-loop steps and the refusals in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "ksn/analysis/reglage_paths.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "reglage_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using reglage::ResolvedTarget;

constexpr double kMidspanUnit = -1000.0 * 1000.0 / (48.0 * 2.1e7);

std::vector<double> unit_responses(const model::Model& m, model::Id node, std::size_t dof) {
  auto r = solve_static(m);
  EXPECT_TRUE(r.has_value());
  std::vector<double> out;
  for (std::size_t c = 0; c < r->cases.size(); ++c) out.push_back(*r->node_disp(c, node, dof));
  return out;
}

TEST(Reglage, LinearPathMeetsTheMidspanDeflectionWithTheWeightedNormUnderEveryObjective) {
  model::Model m = reglage_beam();
  m.load_cases.pop_back();
  EXPECT_NEAR(unit_responses(m, 6, 2)[0], kMidspanUnit, 1e-15);
  const std::vector<ReglageUnknown> unknowns{case_unknown(1, 2.0)};
  const std::vector<ReglageTarget> targets{equal_to(Displacement{6, 2}, -0.01)};
  for (NormObjective objective : {NormObjective::L1, NormObjective::L2, NormObjective::Linf}) {
    auto r = solve_reglage(m, unknowns, targets, objective, ReglageOptions{});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_NEAR(r->factors[0], 10.08, 1e-9);
    EXPECT_NEAR(r->objective, 20.16, 1e-8);
    EXPECT_EQ(r->iterations, 2u);
    ASSERT_EQ(r->violation_trace.size(), 2u);
    EXPECT_NEAR(r->observables[0], -0.01, 1e-15);
    EXPECT_FALSE(r->state.has_value());
    for (double k : {r->kkt.stationarity, r->kkt.primal, r->kkt.dual, r->kkt.complementarity}) EXPECT_LE(k, 1e-9);
  }
  ReglageOptions once;
  once.max_outer = 1;
  auto r = solve_reglage(m, unknowns, targets, NormObjective::L2, once);
  ASSERT_FALSE(r.has_value());
  const std::string text = r.error().message();
  EXPECT_EQ(text.rfind("reglage: no convergence after 1 outer passes (max scaled violation ", 0), 0u) << text;
  EXPECT_NE(text.find(", factor drift 1.000e0; trace attached)"), std::string::npos) << text;
  EXPECT_EQ(std::get<ReglageError::NotConverged>(r.error().value).trace.size(), 1u);
}

TEST(Reglage, TwoTemplatesShareOneEqualityByTheirNorm) {
  const model::Model m = reglage_beam();
  const std::vector<double> s = unit_responses(m, 6, 2);
  const double w1 = 1.0, w2 = 3.0;
  const std::vector<ReglageUnknown> unknowns{case_unknown(1, w1), case_unknown(2, w2)};
  const std::vector<ReglageTarget> targets{equal_to(Displacement{6, 2}, -0.01)};

  auto l2 = solve_reglage(m, unknowns, targets, NormObjective::L2, ReglageOptions{});
  ASSERT_TRUE(l2.has_value()) << l2.error().message();
  // x_j = t (s_j / w_j²) with s · x = -0.01.
  const double t = -0.01 / (s[0] * s[0] / (w1 * w1) + s[1] * s[1] / (w2 * w2));
  EXPECT_NEAR(l2->factors[0], t * s[0] / (w1 * w1), 1e-9);
  EXPECT_NEAR(l2->factors[1], t * s[1] / (w2 * w2), 1e-9);

  // L1 puts everything on the best |s_j| / w_j: unknown 0 here.
  auto l1 = solve_reglage(m, unknowns, targets, NormObjective::L1, ReglageOptions{});
  ASSERT_TRUE(l1.has_value()) << l1.error().message();
  EXPECT_NEAR(l1->factors[0], -0.01 / s[0], 1e-9);
  EXPECT_NEAR(l1->factors[1], 0.0, 1e-12);

  // An upper bound below the L1 answer is active: its net multiplier is positive.
  std::vector<ReglageUnknown> capped = unknowns;
  capped[0].upper = 5.0;
  auto b = solve_reglage(m, capped, targets, NormObjective::L1, ReglageOptions{});
  ASSERT_TRUE(b.has_value()) << b.error().message();
  EXPECT_NEAR(b->factors[0], 5.0, 1e-12);
  EXPECT_NEAR(b->factors[0] * s[0] + b->factors[1] * s[1], -0.01, 1e-14);
  EXPECT_GT(b->bound_multipliers[0], 0.0);
  EXPECT_EQ(b->bound_multipliers[1], 0.0);
}

TEST(Reglage, ScaledViolationOfEqualitiesAndRanges) {
  // The distance outside the goal over the size of the observable's family in the structure.
  const ResolvedTarget range{true, 2.0, kOpen};
  EXPECT_DOUBLE_EQ(reglage::scaled_violation(range, 1.5, 2.0), 0.25);
  EXPECT_EQ(reglage::scaled_violation(range, 2.0, 2.0), 0.0);
  const ResolvedTarget upper{true, -kOpen, -4.0};
  EXPECT_DOUBLE_EQ(reglage::scaled_violation(upper, -2.0, 4.0), 0.5);
  const ResolvedTarget eq{false, 3.0};
  EXPECT_DOUBLE_EQ(reglage::scaled_violation(eq, 0.0, 3.0), 1.0);
  // A structure at rest met exactly: no division by zero.
  EXPECT_EQ(reglage::scaled_violation(ResolvedTarget{false, 0.0}, 0.0, 0.0), 0.0);
}

TEST(Reglage, DependentEqualitiesAreToldApartOnTheGoalsOwnScale) {
  // Two goals on one observable: contradictory when they differ beyond rounding, redundant when
  // equal, whatever the size of the goals and of the rows.
  for (const double goal : {1e-300, 1e-11, 1.0, 1e11}) {
    for (const double row : {1e-9, 1.0, 1e9}) {
      const auto test = [&](double second) {
        const reglage::EqualityRow rows[] = {{{row, 2.0 * row}, 0, goal}, {{row, 2.0 * row}, 1, second}};
        return reglage::check_equality_rank(rows, 1e-10).error().message();
      };
      EXPECT_EQ(test(2.0 * goal), "equality targets [0, 1] contradict each other (dependent rows, inconsistent values)")
          << goal << " " << row;
      EXPECT_EQ(test(goal * (1.0 + 1e-12)),
                "equality targets [0, 1] are linearly dependent (redundant): drop one or replace with ranges")
          << goal << " " << row;
    }
  }
}

TEST(Reglage, ProblemRowsAndNetMultipliers) {
  using K = RowOrigin::Kind;
  std::vector<ResolvedTarget> targets{{false, 1.0}, {true, 0.0, kOpen}, {true, -kOpen, 2.0}};
  const reglage::SensitivityRows rows{{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}};
  const std::vector<std::pair<double, double>> bounds{{-kOpen, kOpen}, {-1.0, 1.0}};
  const std::vector<double> y{0.5, 0.25, 1.0}, x{1.0, 0.0}, w{1.0, 1.0};
  const OptimProblem p = reglage::build_optim_problem(2, w, bounds, rows, targets, y, x);
  ASSERT_EQ(p.equalities.size(), 1u);
  EXPECT_EQ(p.equalities[0].rhs, 1.0 + 0.5);
  ASSERT_EQ(p.inequalities.size(), 4u);
  EXPECT_EQ(p.inequalities[0].origin, (RowOrigin{K::TargetLower, 1}));
  EXPECT_EQ(p.inequalities[0].coefficients, (std::vector<double>{-3.0, -4.0}));
  EXPECT_EQ(p.inequalities[0].rhs, -(3.0 - 0.25));
  EXPECT_EQ(p.inequalities[1].origin, (RowOrigin{K::TargetUpper, 2}));
  EXPECT_EQ(p.inequalities[1].rhs, 2.0 - 1.0 + 5.0);
  EXPECT_EQ(p.inequalities[2].origin, (RowOrigin{K::UnknownUpper, 1}));
  EXPECT_EQ(p.inequalities[3].origin, (RowOrigin{K::UnknownLower, 1}));
  EXPECT_EQ(p.inequalities[3].rhs, 1.0);

  OptimSolution s;
  s.equality_multipliers = {0.7};
  s.inequality_multipliers = {0.5, 0.25, 2.0, 0.125};
  const auto [target, bound] = reglage::net_multipliers(s, p, 3, 2);
  EXPECT_EQ(target, (std::vector<double>{0.7, -0.5, 0.25}));
  EXPECT_EQ(bound, (std::vector<double>{0.0, 2.0 - 0.125}));
}

TEST(Reglage, DebugTextsAndConstraintLabels) {
  EXPECT_EQ(debug_text(UnknownKind{CaseFactor{3}}), "CaseFactor { case: 3 }");
  EXPECT_EQ(debug_text(UnknownKind{CableL0{7}}), "CableL0 { cable: 7 }");
  EXPECT_EQ(debug_text(ResponseSelector{BarForce{5, 0, 4}}), "BarForce { bar: 5, end: Origin, comp: 4 }");
  EXPECT_EQ(debug_text(ResponseSelector{BarForce{5, 1, 0}}), "BarForce { bar: 5, end: Extremity, comp: 0 }");
  EXPECT_EQ(debug_text(ResponseSelector{Reaction{1, 2}}), "Reaction { node: 1, dof: 2 }");
  EXPECT_EQ(debug_text(ResponseSelector{CableTension{2}}), "CableTension { cable: 2 }");
  const std::vector<ReglageTarget> targets{equal_to(Displacement{4, 2}, 0.0)};
  const std::vector<ReglageUnknown> unknowns{case_unknown(3)};
  using K = RowOrigin::Kind;
  EXPECT_EQ(reglage::constraint_label({K::TargetLower, 0}, targets, unknowns),
            "target 0 lower range side on Displacement { node: 4, dof: 2 }");
  EXPECT_EQ(reglage::constraint_label({K::UnknownUpper, 0}, targets, unknowns),
            "unknown 0 upper bound on CaseFactor { case: 3 }");
}

TEST(Reglage, NonFiniteSensitivityRowsAreRefusedAsALinearAnalysisFailure) {
  const std::vector<ReglageUnknown> unknowns{case_unknown(1)};
  const std::vector<ReglageTarget> targets{equal_to(Displacement{6, 2}, 0.0)};
  reglage::ResolvedProblem problem{{{false, 0, 0.0}}, {{false, 0.0}}, {1.0}, {{-kOpen, kOpen}}, {}};
  const ReglageOptions options;
  const reglage::LoopInput in{unknowns, targets, problem, NormObjective::L2, options};
  const std::vector<double> y{0.0}, x{0.0};
  auto pass = reglage::optimise_pass(in, {{std::nan("")}}, y, x);
  ASSERT_FALSE(pass.has_value());
  EXPECT_EQ(pass.error().message(),
            "linear analysis failed: solve error: non-finite solution (reglage sensitivities); the system is "
            "near-singular or an input is degenerate/infinite");
}

TEST(Reglage, AnOptimiserFailureReachesTheUserAsTheGoalsItLeavesUnmet) {
  // The optimiser's own failures on a pass's linearised problem, fed in directly: none of its words
  // reach the user, who is told which goals and why.
  const std::vector<ReglageUnknown> unknowns{case_unknown(1), case_unknown(2)};
  const std::vector<ReglageTarget> targets{equal_to(Displacement{6, 2}, 0.0), equal_to(Displacement{7, 2}, 1.0)};
  reglage::ResolvedProblem problem{{{false, 0, 0.0}, {false, 1, 0.0}},
                                   {{false, 0.0}, {false, 1.0}},
                                   {1.0, 1.0},
                                   {{-kOpen, kOpen}, {-kOpen, kOpen}},
                                   {}};
  const ReglageOptions options;
  const reglage::LoopInput in{unknowns, targets, problem, NormObjective::L2, options};
  const std::string unmet =
      "the goals cannot be met within the passes: target 0 on Displacement { node: 6, dof: 2 }, target 1 on "
      "Displacement { node: 7, dof: 2 }; at the state reached, ";
  const struct {
    OptimError error;
    reglage::SensitivityRows rows;
    std::string text;
  } cases[] = {
      {{OptimError::SingularKkt{"QP working-set KKT system"}},
       {{1.0, 0.0}, {0.0, 1.0}},
       unmet + "their linearised rows with the bounds they hold are dependent, and no step that meets them is "
               "determined; drop a goal or make one a range"},
      {{OptimError::KktViolated{1.234e-8, 1e-9, "stationarity"}},
       {{1.0, 0.0}, {0.0, 1.0}},
       unmet + "no step that meets them could be solved for to the working precision (their linearised rows are "
               "too near dependent); drop a goal or make one a range"},
      {{OptimError::PivotCap{"QP active set", 250}},
       {{1.0, 0.0}, {0.0, 1.0}},
       unmet + "no step that meets them could be solved for to the working precision (their linearised rows are "
               "too near dependent); drop a goal or make one a range"},
      // Rows dependent to 1e-8 of their size, which the configured rank test let through: named.
      {{OptimError::KktViolated{1.234e-8, 1e-9, "stationarity"}},
       {{1.0, 1.0}, {1.0, 1.0 + 1e-8}},
       "equality targets [0, 1] contradict each other (dependent rows, inconsistent values)"},
  };
  for (const auto& c : cases) {
    const std::string text = reglage::pass_failure(in, c.rows, c.error).message();
    EXPECT_EQ(text, c.text);
    for (const char* inner : {"optimizer", "KKT", "solver bug", "singular", "pivot"}) {
      EXPECT_EQ(text.find(inner), std::string::npos) << inner;
    }
  }
}

// ---- cable path -----------------------------------------------------------------------------

ReglageOptions cable_options() {
  ReglageOptions o;
  o.cable_static.tol_rel = 1e-12;
  return o;
}

TEST(Reglage, CablePathAdjustsALengthToPlaceTheSag) {
  const model::Model m = catenary_model();
  auto base = solve_cable_static(m, cable_options().cable_static);
  ASSERT_TRUE(base.has_value());
  const double z0 = *base->results.node_disp(0, 3, 2);
  const std::vector<ReglageUnknown> unknowns{cable_unknown(1)};
  const std::vector<ReglageTarget> targets{equal_to(Displacement{3, 2}, z0 + 0.2)};
  auto r = solve_reglage(m, unknowns, targets, NormObjective::L2, cable_options());
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_NEAR(r->observables[0], z0 + 0.2, 1e-8);
  EXPECT_LT(r->factors[0], 0.0);
  ASSERT_TRUE(r->state.has_value());
  EXPECT_LE(r->max_violation, 1e-9);
  EXPECT_EQ(m.cables[0].l0, kCableL0);
}

/// The cable path of `unknowns` and `targets` on `m`, measured at 0, with its sensitivities
/// checked against central differences of two cable-static solves.
void expect_sensitivities_match_differences(const model::Model& m, const std::vector<ReglageUnknown>& unknowns,
                                            const std::vector<ReglageTarget>& targets, double step, double rel) {
  const ReglageOptions options = cable_options();
  auto problem = reglage::resolve_reglage(m, unknowns, targets, options);
  ASSERT_TRUE(problem.has_value()) << problem.error().message();
  auto path = reglage::build_cable_path(m, *problem, options);
  ASSERT_TRUE(path.has_value()) << path.error().message();
  std::vector<double> x(unknowns.size(), 0.0);
  auto at = path->measure(x);
  ASSERT_TRUE(at.has_value()) << at.error().message();
  auto rows = path->sensitivities(*at);
  ASSERT_TRUE(rows.has_value()) << rows.error().message();
  for (std::size_t j = 0; j < unknowns.size(); ++j) {
    x.assign(unknowns.size(), 0.0);
    x[j] = step;
    auto plus = path->measure(x);
    x[j] = -step;
    auto minus = path->measure(x);
    ASSERT_TRUE(plus && minus);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const double fd = (plus->observables[i] - minus->observables[i]) / (2.0 * step);
      EXPECT_NEAR((*rows)[i][j], fd, rel * std::max(1.0, std::fabs(fd))) << "target " << i << " unknown " << j;
    }
  }
}

TEST(Reglage, CableTensionAndReactionSensitivitiesMatchFiniteDifferences) {
  const std::vector<ReglageTarget> targets{
      {Range{0.0, kOpen}, CableTension{1}}, {Range{0.0, kOpen}, CableTension{2}},
      {Range{-kOpen, 0.0}, Reaction{1, 2}}, {Range{-kOpen, 0.0}, Reaction{2, 0}},
      {Range{-kOpen, 0.0}, Displacement{3, 2}}};
  expect_sensitivities_match_differences(catenary_model(), {cable_unknown(1), cable_unknown(2)}, targets, 1e-4,
                                         1e-5);
}

TEST(Reglage, TemplateForceOnABlockedDofOnlyMovesItsReaction) {
  model::Model m = catenary_model();
  add_case(m, 2, {model::Nodal{1, 0.0, 0.0, 500.0}});
  const std::vector<ReglageTarget> targets{{Range{-kOpen, 0.0}, Reaction{1, 2}}, {Range{-kOpen, 0.0}, Displacement{3, 2}}};
  const ReglageOptions options = cable_options();
  const std::vector<ReglageUnknown> unknowns{case_unknown(2)};
  auto problem = reglage::resolve_reglage(m, unknowns, targets, options);
  ASSERT_TRUE(problem.has_value()) << problem.error().message();
  auto path = reglage::build_cable_path(m, *problem, options);
  ASSERT_TRUE(path.has_value());
  auto at = path->measure(std::vector<double>{0.0});
  ASSERT_TRUE(at.has_value());
  auto rows = path->sensitivities(*at);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ((*rows)[0][0], -500.0);
  EXPECT_EQ((*rows)[1][0], 0.0);
}

// ---- refusals, in the order they are tested --------------------------------------------------

struct Refusal {
  const char* what;
  std::function<void(model::Model&, std::vector<ReglageUnknown>&, std::vector<ReglageTarget>&, ReglageOptions&)> change;
  std::string text;
  bool cable_model = false;
  NormObjective objective = NormObjective::L2;
};

/// A goal that the unknown's upper bound keeps out of reach: the text names the bound with the goal.
Refusal unreachable(NormObjective objective) {
  return {"unreachable",
          [](model::Model& m, std::vector<ReglageUnknown>& u, auto&, auto&) {
            m.load_cases[0].id = 3;
            u[0] = case_unknown(3, 1.0, -5.0, -1.0);
          },
          "infeasible constraint set; offending: target 0 equality on Displacement { node: 6, dof: 2 }, unknown 0 "
          "upper bound on CaseFactor { case: 3 }",
          false, objective};
}

TEST(Reglage, RefusalsInTheirOrder) {
  using U = std::vector<ReglageUnknown>;
  using T = std::vector<ReglageTarget>;
  const std::string not_blocked =
      " the DOF is not rigidly blocked — the reaction there is the equilibrium residual";
  const std::vector<Refusal> rows{
      {"options first", [](auto&, U& u, T&, ReglageOptions& o) { u.clear(); o.svd_rank_tol = 1.0; },
       "bad reglage options: svd_rank_tol must be in (0, 1)"},
      {"no unknown before no target", [](auto&, U& u, T& t, auto&) { u.clear(); t.clear(); },
       "reglage needs at least one unknown"},
      {"no target", [](auto&, U&, T& t, auto&) { t.clear(); }, "reglage needs at least one target"},
      {"caps", [](auto&, U& u, T& t, auto&) { u.assign(257, case_unknown(1)); t.resize(3, t[0]); },
       "257 unknowns x 3 targets exceeds the dense caps (256 x 1024)"},
      {"duplicate", [](auto&, U& u, T&, auto&) { u.push_back(case_unknown(1)); }, "duplicate unknown at index 1"},
      {"case and cable with one id differ", [](auto&, U& u, T&, auto&) { u.push_back(cable_unknown(1)); },
       "unknown references missing cable element 1"},
      {"zero weight", [](auto&, U& u, T&, auto&) { u[0].weight = 0.0; }, "weight 0 at unknown 0: must be finite and > 0"},
      {"NaN weight", [](auto&, U& u, T&, auto&) { u[0].weight = std::nan(""); },
       "weight NaN at unknown 0: must be finite and > 0"},
      {"crossed bounds", [](auto&, U& u, T&, auto&) { u[0].lower = 1.0; u[0].upper = 0.0; },
       "unknown 0: lower bound exceeds upper bound"},
      {"NaN lower bound", [](auto&, U& u, T&, auto&) { u[0].lower = std::nan(""); u[0].upper = 1.0; },
       "unknown 0: lower bound NaN is not a number (an open bound is -inf or inf)"},
      {"NaN upper bound", [](auto&, U& u, T&, auto&) { u[0].lower = 0.0; u[0].upper = std::nan(""); },
       "unknown 0: upper bound NaN is not a number (an open bound is -inf or inf)"},
      {"lower bound +inf", [](auto&, U& u, T&, auto&) { u[0].lower = kOpen; u[0].upper = kOpen; },
       "unknown 0: lower bound inf admits no factor (an open lower bound is -inf)"},
      {"upper bound -inf", [](auto&, U& u, T&, auto&) { u[0].lower = -kOpen; u[0].upper = -kOpen; },
       "unknown 0: upper bound -inf admits no factor (an open upper bound is inf)"},
      {"DECOL anywhere before validation",
       [](model::Model& m, U&, T&, auto&) {
         m.supports.push_back(model::Support{11, {false, false, true, false, false, false}, model::Unilateral{}, {}});
         add_bar(m, 99, 1, 404);
       },
       "unilateral (DECOL) support on node 11: reglage rejects — the response is not a linearizable function of "
       "the unknowns"},
      {"missing case", [](auto&, U& u, T&, auto&) { u[0] = case_unknown(3); }, "unknown references missing load case 3"},
      {"missing node", [](auto&, U&, T& t, auto&) { t[0] = equal_to(Displacement{99, 0}, 0.0); },
       "target references missing node 99"},
      {"displacement dof 6", [](auto&, U&, T& t, auto&) { t[0] = equal_to(Displacement{6, 6}, 0.0); },
       "target 0: displacement dof must be 0..5"},
      {"reaction on a free DOF", [](auto&, U&, T& t, auto&) { t[0] = equal_to(Reaction{6, 2}, 0.0); },
       "reaction target on node 6 dof 2:" + not_blocked},
      {"reaction dof 6", [](auto&, U&, T& t, auto&) { t[0] = equal_to(Reaction{1, 6}, 0.0); },
       "target 0: reaction dof must be 0..5"},
      {"bar end", [](auto&, U&, T& t, auto&) { t[0] = equal_to(BarForce{1, 2, 0}, 0.0); },
       "target 0: bar end must be 0 (origin) or 1 (extremity)"},
      {"bar component", [](auto&, U&, T& t, auto&) { t[0] = equal_to(BarForce{1, 1, 6}, 0.0); },
       "target 0: bar force component must be 0..5"},
      {"missing bar", [](auto&, U&, T& t, auto&) { t[0] = equal_to(BarForce{77, 0, 0}, 0.0); },
       "target references missing bar 77"},
      {"cable tension on a cable-free model", [](auto&, U&, T& t, auto&) { t[0] = equal_to(CableTension{1}, 0.0); },
       "target references missing cable element 1"},
      {"infinite equality", [](auto&, U&, T& t, auto&) { t[0].goal = Equality{kOpen}; },
       "target 0: equality value must be finite"},
      {"range of two equal infinite sides", [](auto&, U&, T& t, auto&) { t[0].goal = Range{kOpen, kOpen}; },
       "target 0: equality value must be finite"},
      {"open range", [](auto&, U&, T& t, auto&) { t[0].goal = Range{-kOpen, kOpen}; },
       "target 0: range needs at least one finite side"},
      {"NaN range", [](auto&, U&, T& t, auto&) { t[0].goal = Range{std::nan(""), 1.0}; },
       "target 0: range needs lower <= upper (NaN rejected)"},
      {"over-determined before any analysis",
       [](model::Model& m, U&, T& t, auto&) {
         // Without the roller the beam is a mechanism: any solve would fail.
         t.push_back(equal_to(Displacement{4, 2}, 0.0));
         m.supports.pop_back();
       },
       "2 equality targets for 1 unknowns: over-determined — use ranges or drop targets"},
      {"a range (2, 2) is an equality", [](auto&, U&, T& t, auto&) { t.push_back({Range{2.0, 2.0}, Displacement{4, 2}}); },
       "2 equality targets for 1 unknowns: over-determined — use ranges or drop targets"},
      {"redundant",
       [](auto&, U& u, T& t, auto&) {
         u.push_back(case_unknown(2));
         t.push_back(t[0]);
       },
       "equality targets [0, 1] are linearly dependent (redundant): drop one or replace with ranges"},
      {"contradictory",
       [](auto&, U& u, T& t, auto&) {
         u.push_back(case_unknown(2));
         t.push_back(equal_to(Displacement{6, 2}, -0.02));
       },
       "equality targets [0, 1] contradict each other (dependent rows, inconsistent values)"},
      unreachable(NormObjective::L1),
      unreachable(NormObjective::L2),
      unreachable(NormObjective::Linf),
      {"thermal template on the cable path",
       [](model::Model& m, U& u, T&, auto&) {
         add_bar(m, 1, 1, 3);
         add_case(m, 2, {model::Nodal{3, 0.0, 0.0, 1.0}, model::Thermal{1, 5.0, 0.0, 0.0}});
         u[0] = case_unknown(2);
       },
       "cable path: unknown case 2 carries a Thermal load — unknown template cases are restricted to nodal forces "
       "there",
       true},
      {"reaction on a free DOF of a cable model", [](auto&, U&, T& t, auto&) { t[0] = equal_to(Reaction{3, 2}, 0.0); },
       "reaction target on node 3 dof 2:" + not_blocked, true},
      {"blocked displacement on the cable path", [](auto&, U&, T& t, auto&) { t[0] = equal_to(Displacement{3, 4}, 0.0); },
       "displacement target on node 3 dof 4: blocked DOF — zero sensitivity row on the cable path", true},
      {"redundant on the cable path",
       [](auto&, U& u, T& t, auto&) {
         u.push_back(cable_unknown(2));
         t.push_back(t[0]);
       },
       "equality targets [0, 1] are linearly dependent (redundant): drop one or replace with ranges", true},
      {"contradictory on the cable path",
       [](auto&, U& u, T& t, auto&) {
         u.push_back(cable_unknown(2));
         t.push_back(equal_to(Displacement{3, 2}, -0.02));
       },
       "equality targets [0, 1] contradict each other (dependent rows, inconsistent values)", true},
      {"several base cases",
       [](model::Model& m, U&, T&, auto&) {
         add_case(m, 4, {});
       },
       "cable path: 2 non-unknown load cases remain — cable statics is nonlinear, combine them into one base case",
       true},
  };
  for (const Refusal& row : rows) {
    model::Model m = row.cable_model ? catenary_model() : reglage_beam();
    U unknowns{row.cable_model ? cable_unknown(1) : case_unknown(1)};
    T targets{equal_to(Displacement{row.cable_model ? 3 : 6, 2}, -0.01)};
    ReglageOptions options;
    row.change(m, unknowns, targets, options);
    auto r = solve_reglage(m, unknowns, targets, row.objective, options);
    ASSERT_FALSE(r.has_value()) << row.what;
    EXPECT_EQ(r.error().message(), row.text) << row.what;
  }
}

TEST(Reglage, EdgeValuesThatPass) {
  const model::Model m = reglage_beam();
  const std::vector<ReglageTarget> targets{equal_to(Displacement{6, 2}, -0.01)};
  auto tiny = solve_reglage(m, std::vector{case_unknown(1, 5e-324)}, targets, NormObjective::L2, ReglageOptions{});
  EXPECT_TRUE(tiny.has_value()) << tiny.error().message();
  // dof 5 is a valid index; a range target with an open side needs nothing more.
  const std::vector<ReglageTarget> rotation{{Range{-kOpen, 1.0}, Displacement{6, 5}}};
  auto r = solve_reglage(m, std::vector{case_unknown(1)}, rotation, NormObjective::L1, ReglageOptions{});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->factors[0], 0.0);
  EXPECT_EQ(r->iterations, 1u);
}

}  // namespace
}  // namespace ksn::analysis
