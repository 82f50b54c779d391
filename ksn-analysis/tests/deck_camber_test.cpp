// Deck camber: the simply supported beam under its own weight against 5 q L^4 / (384 EI), the
// cable path on the catenary, the checks in their order and the texts of the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cable_fixture.hpp"
#include "influence_fixture.hpp"
#include "ksn/analysis/deck_camber.hpp"
#include "ksn/analysis/static_solve.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

model::Model weighted_beam() {
  model::Model m = simple_beam();
  // The fixture's beam brings no load case, so the self-weight becomes the one dead-load case that
  // camber requires.
  add_case(m, 1, {model::SelfWeight{}});
  return m;
}

TEST(DeckCamber, LinearPathMeetsTheClosedForm) {
  const model::Model m = weighted_beam();
  // The target is a pair of node id and wanted height: midspan node 6 shall end at 0, level with
  // the undeformed axis.
  const CamberTarget mid[] = {{6, 0.0}};
  const CamberResults r = solve_deck_camber(m, mid, {}).value();
  const double q = kRho * 0.01 * 9.81;
  EXPECT_EQ(r.state_kind, CamberStateKind::Linear);
  // Camber is positive upwards and the sag is downwards, so the camber equals the size of the
  // dead-load deflection.
  EXPECT_NEAR(r.camber[0], 5.0 * q * std::pow(kSpan, 4) / (384.0 * kBeamEI), 1e-3 * r.camber[0]);
  EXPECT_EQ(r.span_scale, kSpan);
  EXPECT_LE(r.max_deviation, 1e-9 * kSpan);
  // The trace has one value for pass 0, before any update, and one more per update; its last value
  // is the deviation that is returned.
  EXPECT_EQ(r.deviation_trace.size(), r.iterations + 1);
  EXPECT_EQ(r.max_deviation, r.deviation_trace.back());
  // Pass 0 measures the plain dead-load deflection; the first update is minus it.
  const double u0 = solve_static(m)->cases[0].u_full[6 * 5 + 2];
  EXPECT_EQ(r.deviation_trace[0], std::abs(u0));
  // One update and a tolerance of 1e-9 of the span. The update raises midspan and thereby changes
  // the geometry that deflects, so the deviation left over is small but not yet within tolerance.
  const auto once = solve_deck_camber(m, mid, CamberOptions{{}, 1, 1e-9});
  ASSERT_FALSE(once.has_value());
  const auto* nc = std::get_if<SuspensionError::NotConverged>(&once.error().value);
  ASSERT_NE(nc, nullptr);
  EXPECT_EQ(nc->passes, 1u);
  ASSERT_EQ(nc->trace.size(), 2u);  // two equilibrium solves
  EXPECT_EQ(nc->trace[0], std::abs(u0));
  // The prefix is cut inside the last word, so the check does not depend on singular or plural or
  // on the figures that follow.
  EXPECT_EQ(once.error().message().substr(0, 45), "camber fixed point: no convergence after 1 pa");
}

TEST(DeckCamber, FirstUpdateIsMinusTheDeadLoadDeflection) {
  // A node on a vertical spring: its deflection does not depend on its height, so one update
  // (minus the pass-0 deflection) lands exactly on the target.
  model::Model m = empty_frame();
  add_node(m, 1, 0.0, 0.0, 0.0);
  model::ElasticDiag spring;
  spring.k[2] = 1e6;
  // The vertical translation is the one component not blocked, and the spring carries it. The load
  // of 1e3 on 1e6 gives u0 = -1e-3, and a camber of +1e-3 brings the node back to 0.
  m.supports.push_back(model::Support{1, {true, true, false, true, true, true}, spring, std::nullopt});
  add_case(m, 1, {model::Nodal{1, 0.0, 0.0, -1e3}});
  const CamberTarget t[] = {{1, 0.0}};
  const CamberResults r = solve_deck_camber(m, t, {}).value();
  const double u0 = solve_static(m)->cases[0].u_full[2];
  EXPECT_EQ(r.iterations, 1u);
  EXPECT_EQ(r.camber, std::vector<double>{-u0});
  EXPECT_EQ(r.deviation_trace, (std::vector<double>{std::abs(u0), 0.0}));
  // The model is a single node and has no extent, so the scale is 1 instead of 0; a zero scale
  // would make the relative tolerance zero.
  EXPECT_EQ(r.span_scale, 1.0);
}

TEST(DeckCamber, UnloadedTargetsAtTheirOwnHeightConvergeAtOnce) {
  model::Model m = simple_beam();
  // The case is empty but has to exist, because camber refuses a model without exactly one case.
  // Nothing deflects, so pass 0 already meets both targets and no update is made.
  add_case(m, 1, {});
  const CamberTarget t[] = {{4, 0.0}, {6, 0.0}};
  const CamberResults r = solve_deck_camber(m, t, {}).value();
  EXPECT_EQ(r.iterations, 0u);
  EXPECT_EQ(r.deviation_trace, std::vector<double>{0.0});
  EXPECT_EQ(r.camber, (std::vector<double>{0.0, 0.0}));
}

TEST(DeckCamber, CablePathReachesItsTarget) {
  // The catenary with a 20 m strut under C: the cables hang on it, so C's height follows its camber.
  model::Model m = catenary_model();
  add_node(m, 4, 50.0, 0.0, -20.0);
  add_support(m, 4, kFixed);
  add_bar(m, 1, 4, 3);
  const CamberTarget c[] = {{3, 0.0}};
  CamberOptions o;
  // The inner cable solve is made much tighter than the camber test, so that its leftover error
  // does not show up as deviation of the target.
  o.inner.tol_rel = 1e-12;
  const auto solved = solve_deck_camber(m, c, o);
  ASSERT_TRUE(solved.has_value()) << solved.error().message();
  const CamberResults& r = *solved;
  EXPECT_EQ(r.state_kind, CamberStateKind::Cable);
  EXPECT_LE(r.max_deviation, o.tol_dev_rel * r.span_scale);
  // On the cable path the state holds the cable results, which wrap the ordinary static results in
  // their results member.
  const auto& state = std::get<CableStaticResults>(r.state);
  EXPECT_GT(r.iterations, 0u);
  // The node's original height is 0, so its final height is the camber plus the displacement
  // measured from the cambered position, and this sum has to meet the target.
  EXPECT_NEAR(r.camber[0] + state.results.cases[0].u_full[6 * 2 + 2], 0.0, o.tol_dev_rel * r.span_scale);
  // A cable statics that cannot converge fails at pass 0 with the initial-state remark.
  o.inner.max_iterations = 1;
  // This uses the plain catenary without the strut. A single inner iteration is too few for the
  // cables, so the failure comes before any camber update.
  const auto stalled = solve_deck_camber(catenary_model(), c, o);
  ASSERT_FALSE(stalled.has_value());
  EXPECT_TRUE(stalled.error().message().starts_with(
      "dead-load equilibrium failed at camber pass 0 (camber on an unconverged initial state is rejected): "));
}

TEST(DeckCamber, ChecksComeInOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  model::Model two_cases = weighted_beam();
  add_case(two_cases, 2, {});
  model::Model plane = weighted_beam();
  plane.option = model::AnalysisOption::Plane;
  // Gravity in the plane: a plane model has no Z to carry the default.
  plane.load_cases[0].loads = {model::SelfWeight{0.0, -9.81, 0.0}};
  const model::Model m = weighted_beam();
  struct Case {
    std::string name;
    const model::Model* model;
    std::vector<CamberTarget> targets;
    CamberOptions options;
    std::string text;
  };
  // The early rows combine faults so that the text shows which check runs first. The first has
  // zero iterations, a NaN tolerance and no target, and must name the iterations. The two_cases
  // rows carry a wrong case count that has to stay hidden until the targets themselves are in
  // order.
  const std::vector<Case> cases{
      {"iterations", &m, {}, {{}, 0, nan}, "bad suspension options: max_iterations must be >= 1"},
      {"tolerance", &m, {}, {{}, 5, nan}, "bad suspension options: tol_dev_rel must be finite and > 0"},
      {"no target", &two_cases, {}, {}, "camber needs at least one (node, target) pair"},
      {"duplicate before NaN", &two_cases, {{6, 0.0}, {6, 0.0}, {4, nan}}, {}, "duplicate camber node at target index 1"},
      {"NaN before case count", &two_cases, {{6, nan}}, {}, "bad suspension options: target value must be finite"},
      {"case count", &two_cases, {{6, 0.0}}, {}, "camber is defined for exactly one combined dead-load case (got 2)"},
      {"missing node", &m, {{6, 0.0}, {77, 0.0}}, {}, "camber target references missing node 77"},
      {"blocked", &m, {{1, 0.0}}, {}, "camber target on node 1: its vertical translation is blocked"},
      {"plane", &plane, {{6, 0.0}}, {}, "camber target on node 6: its vertical translation is blocked"},
  };
  for (const Case& c : cases) {
    const auto r = solve_deck_camber(*c.model, c.targets, c.options);
    ASSERT_FALSE(r.has_value()) << c.name;
    // Just the beginning is compared, so a row may give the part of the text that identifies the
    // check and leave out what follows.
    EXPECT_EQ(r.error().message().substr(0, c.text.size()), c.text) << c.name;
  }
}

TEST(SuspensionErrorText, LaterPassesCarryNoRemark) {
  const SuspensionError later{
      SuspensionError::Equilibrium{2, CableStaticError{CableStaticError::NoCables{}}}};
  const std::string text = later.message();
  EXPECT_TRUE(text.starts_with("dead-load equilibrium failed at camber pass 2: ")) << text;
  // An empty trace is allowed, since the message just announces it. The figures are rounded to
  // four digits, 1.23456e-5 to 1.235e-5.
  const SuspensionError stuck{SuspensionError::NotConverged{3, 1.23456e-5, 1e-8, {}}};
  EXPECT_EQ(stuck.message(),
            "camber fixed point: no convergence after 3 passes (max deviation 1.235e-5 > tol 1.000e-8; trace "
            "attached); raise max_iterations or check that the targets are within reach");
  // The first number is the model's count and the second that of the saved tangent, while the
  // message names them the other way round. Swapping the arguments would still compile.
  const SuspensionError mismatch{SuspensionError::FreeDofMismatch{12, 9}};
  EXPECT_EQ(mismatch.message(),
            "the saved tangent has 9 free DOFs but the model has 12 — the tangent does not belong to this model");
}

}  // namespace
}  // namespace ksn::analysis
