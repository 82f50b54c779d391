// Compression-only (DECOL) supports and support yield caps: lift-off of the end support of
// a continuous beam, the same support in a turned support frame, plastic offsets carried
// from one load case to the next, and the refusals of the driver.
#include "ksn/analysis/uplift.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/analysis/combine.hpp"
#include "ksn/analysis/static_solve.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

constexpr double kL = 4.0;
constexpr double kQ = 1.0e4;
constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t DX = 0, DY = 1, RZ = 5;

// Beam 1 —(bar 1)— 2 —(bar 2)— 3 in the X–Y plane, spans kL; node 2 pinned, node 3 on a
// roller. Case 1 loads span 2 (node 1 is pulled down), case 2 loads span 1.
model::Model two_span_beam() {
  model::Model m = empty_frame(model::AnalysisOption::Plane);
  for (int i = 0; i < 3; ++i) add_node(m, i + 1, kL * i, 0.0, 0.0);
  add_bar(m, 1, 1, 2);
  add_bar(m, 2, 2, 3);
  add_support(m, 2, {true, true, false, false, false, false});
  add_support(m, 3, {false, true, false, false, false, false});
  add_case(m, 1, {model::BarUniform{model::LoadFrame::Global, 2, 0.0, -kQ, 0.0}});
  add_case(m, 2, {model::BarUniform{model::LoadFrame::Global, 1, 0.0, -kQ, 0.0}});
  return m;
}

void add_decol(model::Model& m, model::Id node, std::size_t dof, double sign,
               std::optional<double> rot = std::nullopt) {
  model::Support s{node, {}, model::Unilateral{}, rot};
  s.blocked[dof] = true;
  std::get<model::Unilateral>(s.kind).sign[dof] = sign;
  m.supports.push_back(s);
}

double reac(const Results& r, std::size_t c, model::Id node, std::size_t dof) {
  return r.reaction(c, node, dof).value();
}
double disp(const Results& r, std::size_t c, model::Id node, std::size_t dof) {
  return r.node_disp(c, node, dof).value();
}

TEST(Uplift, EndSupportLiftsOffUnderTheFarSpanLoad) {
  model::Model m = two_span_beam();
  add_decol(m, 1, DY, +1.0);
  // Linearly the end support would hold the beam down (−qL/16).
  const auto linear = solve_static(m);
  ASSERT_TRUE(linear.has_value()) << linear.error().message();
  ASSERT_NEAR(reac(*linear, 0, 1, DY), -kQ * kL / 16.0, 1e-6 * kQ * kL);

  const auto r = solve_static_uplift(m);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // Case 1: support 1 lifted; span 2 carries its load as a simple span.
  EXPECT_NEAR(reac(*r, 0, 1, DY), 0.0, 1e-9 * kQ * kL);
  EXPECT_NEAR(reac(*r, 0, 2, DY), kQ * kL / 2.0, 1e-6 * kQ * kL);
  EXPECT_NEAR(reac(*r, 0, 3, DY), kQ * kL / 2.0, 1e-6 * kQ * kL);
  EXPECT_GT(disp(*r, 0, 1, DY), 0.0);
  // Case 2 presses support 1: it stays active and the case is the linear one.
  EXPECT_NEAR(reac(*r, 1, 1, DY), reac(*linear, 1, 1, DY), 1e-9 * kQ * kL);
  EXPECT_GT(reac(*r, 1, 1, DY), 0.0);
  for (std::size_t i = 0; i < r->cases[1].u_full.size(); ++i) {
    EXPECT_NEAR(r->cases[1].u_full[i], linear->cases[1].u_full[i], 1e-12) << i;
  }
  for (const CaseResults& c : r->cases) EXPECT_TRUE(c.non_superposable);
  const std::vector<CaseTerm> terms{{0, 1.0}, {1, 1.0}};
  EXPECT_FALSE(combine(*r, terms).has_value());
}

TEST(Uplift, SignIsReadInATurnedSupportFrame) {
  // A half turn: the frame's y axis is global −Y, so a DECOL on frame dy admitting only
  // reactions ≤ 0 is the same upward support as above and must lift off the same way (read
  // in global axes its sign would hold the beam down instead).
  model::Model m = two_span_beam();
  add_decol(m, 1, DY, -1.0, kPi);
  const auto r = solve_static_uplift(m);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_NEAR(reac(*r, 0, 1, DY), 0.0, 1e-9 * kQ * kL);
  EXPECT_NEAR(reac(*r, 0, 3, DY), kQ * kL / 2.0, 1e-6 * kQ * kL);
  EXPECT_GT(disp(*r, 0, 1, DY), 0.0);
  const auto linear = solve_static(m);
  ASSERT_TRUE(linear.has_value());
  EXPECT_GT(reac(*r, 1, 1, DY), 0.0);
  EXPECT_NEAR(reac(*r, 1, 1, DY), reac(*linear, 1, 1, DY), 1e-9 * kQ * kL);
}

TEST(Uplift, YieldCapHoldsTheReactionAndCarriesTheOffsetToLaterCases) {
  // Three supports under a full uniform load: linearly the middle one takes 1.25 qL.
  model::Model m = empty_frame(model::AnalysisOption::Plane);
  for (int i = 0; i < 3; ++i) add_node(m, i + 1, kL * i, 0.0, 0.0);
  add_bar(m, 1, 1, 2);
  add_bar(m, 2, 2, 3);
  add_support(m, 1, {true, true, false, false, false, false});
  add_support(m, 2, {false, true, false, false, false, false});
  add_support(m, 3, {false, true, false, false, false, false});
  const std::vector<model::Load> full{
      model::BarUniform{model::LoadFrame::Global, 1, 0.0, -kQ, 0.0},
      model::BarUniform{model::LoadFrame::Global, 2, 0.0, -kQ, 0.0}};
  add_case(m, 1, full);
  add_case(m, 2, {});
  add_case(m, 3, full);
  const double f_y = kQ * kL;
  const std::vector<SupportYieldCap> caps{{2, DY, f_y}};
  const auto out = solve_static_uplift_plastic(m, caps);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  const Results& r = out->results;

  // Case 1 yields: the reaction is f_y exactly, the rest goes to the end supports, and the
  // support flows down by qL⁴/24EI (simple span 2L with an upward qL at mid-span).
  const double ei = kE * kIz;
  const double sink = -kQ * kL * kL * kL * kL / (24.0 * ei);
  EXPECT_EQ(reac(r, 0, 2, DY), f_y);
  EXPECT_NEAR(reac(r, 0, 1, DY), kQ * kL / 2.0, 1e-6 * f_y);
  EXPECT_NEAR(disp(r, 0, 2, DY), sink, 1e-6 * std::fabs(sink));
  ASSERT_EQ(out->plastic_offsets.size(), 1u);
  EXPECT_NEAR(out->plastic_offsets[0], sink, 1e-6 * std::fabs(sink));

  // Case 2, unloaded: the support sticks at the offset and pulls the beam down (−qL/4).
  EXPECT_NEAR(disp(r, 1, 2, DY), out->plastic_offsets[0], 1e-12);
  EXPECT_NEAR(reac(r, 1, 2, DY), -kQ * kL / 4.0, 1e-6 * f_y);
  EXPECT_NEAR(reac(r, 1, 1, DY) + reac(r, 1, 2, DY) + reac(r, 1, 3, DY), 0.0, 1e-6 * f_y);

  // Case 3 reloads from the offset: the support reaches f_y again without flowing further.
  EXPECT_NEAR(reac(r, 2, 2, DY), f_y, 1e-6 * f_y);
  EXPECT_NEAR(disp(r, 2, 2, DY), out->plastic_offsets[0], 1e-9 * std::fabs(sink));
}

std::string unsupported(const std::string& text) {
  return "model error: unsupported feature: " + text;
}

TEST(Uplift, CapsAreCheckedInOrder) {
  model::Model m = two_span_beam();
  add_support(m, 1, {false, true, false, false, false, false}, 0.5);
  m.supports.push_back(model::Support{3, {}, model::ElasticDiag{}, std::nullopt});
  model::Model spring_first = two_span_beam();
  spring_first.supports.insert(spring_first.supports.begin(),
                               model::Support{3, {}, model::ElasticDiag{}, std::nullopt});
  struct Case {
    const model::Model* model;
    std::vector<SupportYieldCap> caps;
    std::string text;
  };
  const std::vector<Case> table{
      {&m, {{2, DY, 0.0}}, "support yield cap 0 (node 2, dof 1): f_y = 0 must be finite and > 0"},
      {&m,
       {{2, DY, 1.0}, {2, 6, NAN}},
       "support yield cap 1 (node 2, dof 6): f_y = NaN must be finite and > 0"},
      {&m, {{2, 7, 1.0}}, "support yield cap 0 (node 2): dof 7 must be a SPATIALE index in 0..5"},
      {&m, {{2, 2, 1.0}}, "support yield cap 0 (node 2): dof 2 is inactive under Plane"},
      {&m,
       {{2, DY, 1.0}, {2, DY, 2.0}},
       "support yield cap 1: duplicate cap on node 2 dof 1 (no silent overwrite)"},
      {&m, {{9, DY, 1.0}}, "support yield cap 0: node 9 carries no support"},
      {&spring_first,
       {{3, DY, 1.0}},
       "support yield cap 0 (node 3): caps apply to Rigid or DECOL unilateral supports only "
       "(elastic supports cap through SoilSpring f_lo/f_hi)"},
      {&m, {{3, RZ, 1.0}}, "support yield cap 0 (node 3): dof 5 is not blocked on that support"},
      {&m,
       {{1, DY, 1.0}},
       "support yield cap 0 (node 1): ROT support frames are not in the cap v1 surface"},
  };
  for (const Case& c : table) {
    const auto out = solve_static_uplift_plastic(*c.model, c.caps);
    ASSERT_FALSE(out.has_value()) << c.text;
    EXPECT_EQ(out.error().message(), unsupported(c.text));
  }
  // A support frame turned by exactly zero (of either sign) is no turned frame.
  for (const double zero : {0.0, -0.0}) {
    model::Model unturned = two_span_beam();
    unturned.supports[1].rot_alpha = zero;
    const std::vector<SupportYieldCap> far_cap{{3, DY, 1.0e9}};
    const auto out = solve_static_uplift_plastic(unturned, far_cap);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    EXPECT_EQ(out->plastic_offsets, std::vector<double>{0.0});
  }
}

TEST(Uplift, IterationLimitsCablesAndReleasedRestraints) {
  model::Model m = two_span_beam();
  add_decol(m, 1, DY, +1.0);
  const auto zero = solve_static_uplift(m, 0);
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error().message(), "DECOL active-set did not converge within 0 iterations");
  // The zero limit answers before validation.
  model::Model invalid = m;
  add_bar(invalid, 3, 1, 99);
  EXPECT_EQ(solve_static_uplift(invalid, 0).error().message(),
            "DECOL active-set did not converge within 0 iterations");
  // One iteration is not enough when a support lifts off.
  EXPECT_EQ(solve_static_uplift(m, 1).error().message(),
            "DECOL active-set did not converge within 1 iterations");

  model::Model cabled = m;
  cabled.cables.push_back(model::CableElement{1, 1, 3, 8.0, 1e6, 10.0});
  EXPECT_EQ(solve_static_uplift(cabled).error().message(),
            "model carries cable elements, which the DECOL uplift active-set driver cannot "
            "represent (an exact catenary is a geometric nonlinearity; cables are consumed only "
            "by solve_cable_static). Lifted by: rejected by design ("
            "nested nonlinear loops; a unified outer Newton is a later item)");

  // A beam held by DECOL supports only and pulled off them has nothing left to hold it.
  model::Model floating = empty_frame(model::AnalysisOption::Plane);
  add_node(floating, 1, 0.0, 0.0, 0.0);
  add_node(floating, 2, kL, 0.0, 0.0);
  add_bar(floating, 1, 1, 2);
  add_decol(floating, 1, DX, +1.0);
  add_decol(floating, 1, DY, +1.0);
  add_decol(floating, 2, DY, +1.0);
  add_case(floating, 1, {model::BarUniform{model::LoadFrame::Global, 1, kQ, kQ, 0.0}});
  EXPECT_EQ(solve_static_uplift(floating).error().message(),
            "load case 1: every compression-only support lifts off (node 1 dx, node 1 dy, node 2 dy) "
            "and the structure is left free to move");
}

TEST(Uplift, WithoutManagedDofsTheLinearSolveIsReturned) {
  const model::Model m = two_span_beam();
  const auto out = solve_static_uplift_plastic(m, {});
  const auto linear = solve_static(m);
  ASSERT_TRUE(out.has_value() && linear.has_value());
  EXPECT_TRUE(out->plastic_offsets.empty());
  ASSERT_EQ(out->results.cases.size(), 2u);
  EXPECT_EQ(out->results.cases[0].u_full, linear->cases[0].u_full);
  EXPECT_FALSE(out->results.cases[0].non_superposable);
}

}  // namespace
}  // namespace ksn::analysis
