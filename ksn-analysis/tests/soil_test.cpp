// Nonlinear soil: no-tension and capped Winkler support springs, and the pseudo-plastic bed
// of bars, checked against linear models loaded with the clamped soil forces, and the
// refusals of both drivers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/analysis/bar_soil.hpp"
#include "ksn/analysis/combine.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/analysis/winkler_soil.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

constexpr double kL = 4.0;
constexpr double kK = 1.0e5;    // spring stiffness, N/m
constexpr double kP = 1.0e4;    // N
constexpr double kQ = 1.0e4;    // N/m
constexpr double kCap = 2.0e3;  // bearing cap of spring 3, N
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t DY = 1;

const char* const kCables =
    "model carries cable elements, which {} cannot represent (an exact catenary is a geometric "
    "nonlinearity; cables are consumed only by solve_cable_static). Lifted by: rejected by "
    "design (nested nonlinear loops; a unified outer Newton is a later "
    "item)";

std::string cables_text(const std::string& driver) {
  std::string t = kCables;
  return t.replace(t.find("{}"), 2, driver);
}

// Two cantilevers from node 2 (clamped), tips 1 and 3 on springs along Y (Plane).
model::Model spring_beam(bool springs) {
  model::Model m = empty_frame(model::AnalysisOption::Plane);
  for (int i = 0; i < 3; ++i) add_node(m, i + 1, kL * i, 0.0, 0.0);
  add_bar(m, 1, 1, 2);
  add_bar(m, 2, 2, 3);
  add_support(m, 2, {true, true, false, false, false, true});
  if (springs) {
    for (model::Id node : {1, 3}) {
      model::ElasticDiag k;
      k.k[DY] = kK;
      m.supports.push_back(model::Support{node, {}, k, std::nullopt});
    }
  }
  return m;
}

std::vector<model::Load> lifting_loads() {
  return {model::Nodal{1, 0.0, kP, 0.0},
          model::BarUniform{model::LoadFrame::Global, 2, 0.0, -kQ, 0.0}};
}

void expect_same_state(const CaseResults& a, const CaseResults& b, const std::string& what) {
  ASSERT_EQ(a.u_full.size(), b.u_full.size());
  for (std::size_t i = 0; i < a.u_full.size(); ++i) {
    EXPECT_NEAR(a.u_full[i], b.u_full[i], 1e-9) << what << " u " << i;
  }
}

TEST(WinklerSoil, NoTensionAndCappedSpringsConvergeToTheClampedForces) {
  model::Model m = spring_beam(true);
  add_case(m, 1, lifting_loads());
  add_case(m, 2, {model::Nodal{1, 0.0, -100.0, 0.0}, model::Nodal{3, 0.0, -100.0, 0.0}});
  const std::vector<SoilSpring> springs{{1, DY, 0.0, kInf}, {3, DY, 0.0, kCap}};
  const auto r = solve_static_plastic_soil(m, springs);
  ASSERT_TRUE(r.has_value()) << r.error().message();

  // Case 1: spring 1 pulled up carries nothing, spring 3 carries exactly its cap; the same
  // state as the springs removed and the cap applied as a force.
  model::Model ref = spring_beam(false);
  std::vector<model::Load> loads = lifting_loads();
  loads.push_back(model::Nodal{3, 0.0, kCap, 0.0});
  add_case(ref, 1, loads);
  const auto linear_ref = solve_static(ref);
  ASSERT_TRUE(linear_ref.has_value()) << linear_ref.error().message();
  expect_same_state(r->cases[0], linear_ref->cases[0], "clamped");
  EXPECT_NEAR(*r->reaction(0, 2, DY), *linear_ref->reaction(0, 2, DY), 1e-6);
  // The springs' reactions are the soil's forces: none where it lifts, the cap where it yields.
  EXPECT_EQ(*r->reaction(0, 1, DY), 0.0);
  EXPECT_NEAR(*r->reaction(0, 3, DY), kCap, 1e-9 * kCap);
  EXPECT_GT(*r->node_disp(0, 1, DY), 0.0);
  EXPECT_LT(*r->node_disp(0, 3, DY), -kCap / kK);  // the spring alone would give more force

  // Case 2: both springs in their range; the linear state, yet non-superposable.
  const auto linear = solve_static(m);
  ASSERT_TRUE(linear.has_value());
  expect_same_state(r->cases[1], linear->cases[1], "in range");
  for (const CaseResults& c : r->cases) EXPECT_TRUE(c.non_superposable);
  const std::vector<CaseTerm> terms{{1, 1.0}};
  EXPECT_FALSE(combine(*r, terms).has_value());
}

TEST(WinklerSoil, SpringIsClampedInItsSupportFrame) {
  // Spring 1 on a support turned half a turn: its frame's y is global −Y, so bounds
  // [−inf, 0] there are the no-tension soil above, and the state must be the same.
  model::Model plain = spring_beam(true);
  add_case(plain, 1, lifting_loads());
  model::Model turned = plain;
  turned.supports[1].rot_alpha = 3.14159265358979323846;
  const std::vector<SoilSpring> plain_springs{{1, DY, 0.0, kInf}, {3, DY, 0.0, kCap}};
  const std::vector<SoilSpring> turned_springs{{1, DY, -kInf, 0.0}, {3, DY, 0.0, kCap}};
  const auto a = solve_static_plastic_soil(plain, plain_springs);
  const auto b = solve_static_plastic_soil(turned, turned_springs);
  ASSERT_TRUE(a.has_value() && b.has_value());
  expect_same_state(b->cases[0], a->cases[0], "turned frame");
  EXPECT_GT(*b->node_disp(0, 1, DY), 0.0);
}

TEST(WinklerSoil, WithoutSpringsOrCasesTheLinearSolveIsReturned) {
  model::Model m = spring_beam(true);
  add_case(m, 1, lifting_loads());
  const auto r = solve_static_plastic_soil(m, {});
  const auto linear = solve_static(m);
  ASSERT_TRUE(r.has_value() && linear.has_value());
  EXPECT_EQ(r->cases[0].u_full, linear->cases[0].u_full);
  EXPECT_FALSE(r->cases[0].non_superposable);
}

TEST(WinklerSoil, Refusals) {
  model::Model m = spring_beam(true);
  add_case(m, 1, lifting_loads());
  model::Model cabled = m;
  cabled.cables.push_back(model::CableElement{1, 1, 3, 8.0, 1e6, 10.0});
  const std::string prefix = "model error: unsupported feature: ";
  struct Case {
    const model::Model* model;
    std::vector<SoilSpring> springs;
    std::optional<std::size_t> cap;
    std::string text;
  };
  const std::vector<Case> table{
      {&m, {{1, DY, 0.0, kInf}}, 0, "nonlinear Winkler soil did not converge within 0 iterations"},
      {&m, {{1, DY, 0.0, kInf}}, 1, "nonlinear Winkler soil did not converge within 1 iterations"},
      {&m,
       {{1, DY, 0.0, kInf}, {3, DY, 5.0, 1.0}},
       std::nullopt,
       prefix + "soil spring 1 (node 3, dof dy): bounds f_lo = 5 and f_hi = 1 must be numbers "
                "with f_lo <= f_hi"},
      {&m,
       {{1, DY, kNan, kInf}},
       0,
       prefix + "soil spring 0 (node 1, dof dy): bounds f_lo = NaN and f_hi = inf must be "
                "numbers with f_lo <= f_hi"},
      {&m,
       {{1, DY, 0.0, kNan}},
       std::nullopt,
       prefix + "soil spring 0 (node 1, dof dy): bounds f_lo = 0 and f_hi = NaN must be numbers "
                "with f_lo <= f_hi"},
      {&m,
       {{1, 6, 0.0, kInf}},
       std::nullopt,
       prefix + "soil spring 0 (node 1): dof 6 must be a SPATIALE index in 0..5"},
      {&m,
       {{1, DY, 0.0, kInf}, {1, DY, 0.0, kCap}},
       std::nullopt,
       prefix + "soil spring 1: duplicate spring on node 1 dof dy (no silent overwrite)"},
      {&m, {{2, 2, 5.0, kInf}}, std::nullopt, prefix + "soil spring 0 (node 2): dof dz is inactive under Plane"},
      // A spring with nothing to clamp would push with f_lo, or leave the support pulling.
      {&m,
       {{2, DY, 5.0, kInf}},
       std::nullopt,
       prefix + "soil spring 0 (node 2, dof dy): a support blocks that DOF, so the spring carries nothing"},
      {&m,
       {{42, DY, 5.0, kInf}},
       std::nullopt,
       prefix + "soil spring 0 (node 42, dof dy): no elastic support spring on that DOF for the soil to "
                "clamp (declare one with elastic_support)"},
      {&m,
       {{1, 0, 0.0, kInf}},
       std::nullopt,
       prefix + "soil spring 0 (node 1, dof dx): no elastic support spring on that DOF for the soil to "
                "clamp (declare one with elastic_support)"},
      {&cabled, {}, std::nullopt, cables_text("the plastic/no-tension Winkler soil driver")},
  };
  for (const Case& c : table) {
    const auto r = solve_static_plastic_soil(*c.model, c.springs, c.cap);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message(), c.text);
  }
}

// Cantilever clamped at node 0: bar 10 (no bed) to node 1, then bar 1 on an elastic bed
// along local y (global Y) to node 2. The support reaction is then free of bed forces.
model::Model bedded_cantilever(double kfy) {
  model::Model m = empty_frame(model::AnalysisOption::Plane);
  add_node(m, 0, -kL, 0.0, 0.0);
  add_node(m, 1, 0.0, 0.0, 0.0);
  add_node(m, 2, kL, 0.0, 0.0);
  add_bar(m, 1, 1, 2);
  add_bar(m, 10, 0, 1);
  m.bars[0].soil = model::SoilProps{0.0, kfy, 0.0, 0.0};
  add_support(m, 0, {true, true, false, false, false, true});
  return m;
}

model::Load line_load(double wy) {
  return model::BarUniform{model::LoadFrame::Global, 1, 0.0, wy, 0.0};
}

TEST(BarSoil, MeanBedPressureIsCappedAndOneSidedWhereRequested) {
  constexpr double kBed = 1.0e5;
  constexpr double kLim = 2.0e3;
  model::Model m = bedded_cantilever(kBed);
  add_case(m, 1, {line_load(-1.0e3)});  // bed within its range
  add_case(m, 2, {line_load(-1.0e4)});  // bed pressed beyond p_lim
  add_case(m, 3, {line_load(+1.0e4)});  // bar pulled off a bed that takes no tension
  const std::vector<BarSoilCap> caps{{1, kLim, SoilCapAxis::Fy, true, false}};
  const auto r = solve_static_plastic_soil_bars(m, caps);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const auto linear = solve_static(m);
  ASSERT_TRUE(linear.has_value());
  // The linear bed would carry more than p_lim in case 2, so the cap is what is tested.
  ASSERT_GT(kL * 1.0e4 - *linear->reaction(1, 0, DY), kL * kLim);

  expect_same_state(r->cases[0], linear->cases[0], "within range");
  // Equilibrium of the bar: the clamp leaves the support the load minus p_lim·L, and all
  // of an upward load when the bed takes no tension.
  EXPECT_NEAR(*r->reaction(1, 0, DY), kL * (1.0e4 - kLim), 1e-6 * kL * 1.0e4);
  EXPECT_NEAR(*r->reaction(2, 0, DY), -kL * 1.0e4, 1e-6 * kL * 1.0e4);
  for (const CaseResults& c : r->cases) EXPECT_TRUE(c.non_superposable);
}

TEST(BarSoil, Refusals) {
  model::Model m = bedded_cantilever(1.0e5);
  add_bar(m, 2, 2, 1);
  model::Bar& zoned = m.bars.back();
  zoned.soil_zones.push_back(model::SoilZone{model::SoilProps{0.0, 1.0, 0.0, 0.0}, kL});
  add_case(m, 1, {line_load(-1.0e4)});
  model::Model cabled = m;
  cabled.cables.push_back(model::CableElement{1, 1, 2, 4.0, 1e6, 10.0});
  const std::string prefix = "model error: unsupported feature: ";
  struct Case {
    const model::Model* model;
    std::vector<BarSoilCap> caps;
    std::optional<std::size_t> cap;
    std::string text;
  };
  const std::vector<Case> table{
      {&m,
       {{1, 0.0, SoilCapAxis::Fy, true, true}},
       std::nullopt,
       prefix + "bar soil cap 0 (bar 1): p_lim = 0 must be finite and > 0"},
      {&m,
       {{1, 1.0, SoilCapAxis::Fy, false, false}},
       std::nullopt,
       prefix + "bar soil cap 0 (bar 1): at least one of POS/NEG must admit the reaction"},
      {&m,
       {{1, 1.0, SoilCapAxis::Mx, true, true}},
       std::nullopt,
       prefix + "bar soil cap 0 (bar 1): torsional (Mx) distributed-soil caps are not in the v1 "
                "surface (no distributed twisting-moment load class)"},
      {&m,
       {{1, 1.0, SoilCapAxis::Fy, true, true}, {1, 2.0, SoilCapAxis::Fy, true, false}},
       std::nullopt,
       prefix + "bar soil cap 1: duplicate cap on bar 1 axis Fy (no silent overwrite)"},
      {&m,
       {{8, 1.0, SoilCapAxis::Fy, true, true}},
       std::nullopt,
       prefix + "bar soil cap 0: bar 8 does not exist"},
      {&m,
       {{2, 1.0, SoilCapAxis::Fy, true, true}},
       std::nullopt,
       prefix + "bar soil cap 0 (bar 2): per-zone soil is not supported with a plastic cap (the "
                "legacy solver allows one soil layer per plastic bar; discretize into bars)"},
      {&m,
       {{1, 1.0, SoilCapAxis::Fx, true, true}},
       std::nullopt,
       prefix + "bar soil cap 0 (bar 1): no elastic Winkler bed on axis Fx (modulus 0) to cap"},
      {&m,
       {{1, 1.0, SoilCapAxis::Fy, true, true}},
       0,
       "distributed plastic soil did not converge within 0 iterations"},
      {&m,
       {{1, 1.0, SoilCapAxis::Fy, true, true}},
       1,
       "distributed plastic soil did not converge within 1 iterations"},
      {&cabled, {}, std::nullopt, cables_text("the distributed pseudo-plastic soil driver")},
  };
  for (const Case& c : table) {
    const auto r = solve_static_plastic_soil_bars(*c.model, c.caps, c.cap);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message(), c.text);
  }
}

TEST(BarSoil, WithoutCasesCapsAreStillCheckedThenTheLinearSolveIsReturned) {
  const model::Model m = bedded_cantilever(1.0e5);
  const std::vector<BarSoilCap> missing{{8, 1.0, SoilCapAxis::Fy, true, true}};
  const auto refused = solve_static_plastic_soil_bars(m, missing, 0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "model error: unsupported feature: bar soil cap 0: bar 8 does not exist");
  // A valid cap on a model without load cases ignores even a zero pass limit.
  const std::vector<BarSoilCap> valid{{1, 1.0, SoilCapAxis::Fy, true, true}};
  const auto r = solve_static_plastic_soil_bars(m, valid, 0);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(r->cases.empty());

  // With load cases but no cap, the linear solve comes back superposable.
  model::Model loaded = bedded_cantilever(1.0e5);
  add_case(loaded, 1, {line_load(-1.0e3)});
  const auto plain = solve_static_plastic_soil_bars(loaded, {});
  const auto linear = solve_static(loaded);
  ASSERT_TRUE(plain.has_value() && linear.has_value());
  EXPECT_EQ(plain->cases[0].u_full, linear->cases[0].u_full);
  EXPECT_FALSE(plain->cases[0].non_superposable);
}

}  // namespace
}  // namespace ksn::analysis
