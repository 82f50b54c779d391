// The geometric-nonlinear stage increment on runs of the staged construction: the beam-column
// closed forms about an accumulated axial state, the linear limit, the refusals of the
// prelude in their order, and the co-rotational increment on the moved nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ksn/analysis/corot_solve.hpp"
#include "ksn/analysis/gnl_stage_increment.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;

constexpr double kSpan = 6.0;
constexpr int kBars = 20;
// The weak plane (bending about z, load along y) buckles first.
const double kPcr = std::numbers::pi * std::numbers::pi * kE * kIz / (kSpan * kSpan);

/// A pinned-pinned beam along X (roller free along X at node kBars + 1), everything active.
struct PinnedRun {
  model::Model m;
  model::TimeDependentConcrete c = c40();
  PhasageRun run;
  explicit PinnedRun(std::array<bool, 6> far = kRoller) : m(pinned_beam(far)), run(make_run(m, c)) {
    std::vector<model::Id> bars;
    for (int i = 1; i <= kBars; ++i) bars.push_back(i);
    expect_ok(apply_event(run, E{E::Activate{bars, {1, kBars + 1}}}));
  }
  static model::Model pinned_beam(std::array<bool, 6> far) {
    model::Model m = straight_beam(kSpan, kBars);
    add_support(m, 1, kPinned);
    add_support(m, kBars + 1, far);
    return m;
  }
  static void expect_ok(const std::expected<void, AnalysisError>& r) {
    ASSERT_TRUE(r.has_value()) << r.error().message();
  }
  /// An earlier linear stage: axial force p on the roller end (positive compresses).
  void preload(double p) { expect_ok(apply_event(run, E{E::Charg{{model::Nodal{kBars + 1, -p}}}})); }
  std::expected<CaseState, AnalysisError> increment(AnalysisRegime regime, std::vector<model::Load> loads) {
    return gnl_stage_increment(run, run.stage_view(), run.acc, regime, loads, {});
  }
};

constexpr model::Id kMid = kBars / 2 + 1;

double midspan(const CaseState& s, std::size_t component) { return s.u_full[6 * (kMid - 1) + component]; }

TEST(GnlStageIncrement, BeamColumnClosedFormsAboutTheAccumulatedAxialForce) {
  const double q = 1e3;
  const double linear = q * kSpan * kSpan * kSpan / (48.0 * kE * kIz);
  for (const double sign : {1.0, -1.0}) {
    PinnedRun t;
    const double p = 0.5 * kPcr;
    t.preload(sign * p);
    GnlIncrementCost cost;
    const std::vector<model::Load> load{model::Nodal{kMid, 0, -q, 0}};
    const auto inc = gnl_stage_increment(t.run, t.run.stage_view(), t.run.acc, AnalysisRegime::SecondOrder, load, {}, &cost);
    ASSERT_TRUE(inc.has_value()) << inc.error().message();
    EXPECT_GE(cost.passes, 1u);
    EXPECT_LE(cost.passes, 30u);
    const double u = kSpan / 2.0 * std::sqrt(p / (kE * kIz));
    const double factor = sign > 0 ? 3.0 * (std::tan(u) - u) / (u * u * u) : 3.0 * (u - std::tanh(u)) / (u * u * u);
    EXPECT_NEAR(-midspan(*inc, 1) / (linear * factor), 1.0, 1e-4) << (sign > 0 ? "compression" : "tension");
    EXPECT_EQ(inc->case_id, kSynthesizedCaseId);
    EXPECT_TRUE(inc->non_superposable);
  }
}

/// The accumulated state of `stages`, one Charg each, on the pinned beam under `regime`.
CaseState staged_state(AnalysisRegime regime, const std::vector<std::vector<model::Load>>& stages) {
  PinnedRun t;
  PinnedRun::expect_ok(apply_event(t.run, E{E::SetRegime{regime}}));
  for (const auto& loads : stages) PinnedRun::expect_ok(apply_event(t.run, E{E::Charg{loads}}));
  return t.run.acc;
}

TEST(GnlStageIncrement, EveryOrderOfTheLoadsLeavesOneState) {
  // A compression of half the critical load and a side load at mid-span, together or one after
  // the other: under second order to the fixed point's tolerance, and on the beam-column's
  // mid-span deflection F (tan u − u) / (2 k^3 EI); co-rotational within the axial strain of
  // the moved chords.
  const double p = 0.5 * kPcr;
  const double f = 1e3;
  const model::Load axial = model::Nodal{kBars + 1, -p};
  const model::Load side = model::Nodal{kMid, 0, -f, 0};
  const double k = std::sqrt(p / (kE * kIz));
  const double u = k * kSpan / 2.0;
  const double closed = f * (std::tan(u) - u) / (2.0 * k * k * k * kE * kIz);
  for (const auto [regime, tol] : {std::pair{AnalysisRegime::SecondOrder, 1e-10}, {AnalysisRegime::Corotational, 2e-3}}) {
    const CaseState together = staged_state(regime, {{axial, side}});
    EXPECT_NEAR(-midspan(together, 1) / closed, 1.0, regime == AnalysisRegime::SecondOrder ? 1e-4 : 5e-3);
    for (const auto& stages : {std::vector<std::vector<model::Load>>{{axial}, {side}}, {{side}, {axial}}}) {
      const CaseState s = staged_state(regime, stages);
      EXPECT_NEAR(midspan(s, 1) / midspan(together, 1), 1.0, tol) << word(regime);
      double scale = 0.0;
      for (const BarForces& b : together.bar_forces) scale = std::max(scale, std::abs(b.f_local[5]));
      for (std::size_t i = 0; i < s.bar_forces.size(); ++i) {
        for (const double xi : {0.0, 0.3, 1.0}) {
          EXPECT_NEAR(s.bar_forces[i].force_at(ForceComponent::Mz, xi),
                      together.bar_forces[i].force_at(ForceComponent::Mz, xi), 2.0 * tol * scale)
              << word(regime) << " bar " << i << " at " << xi;
        }
      }
    }
  }
}

TEST(GnlStageIncrement, WithoutAxialForceItIsTheLinearIncrement) {
  PinnedRun t;
  t.preload(0.0);
  const std::vector<model::Load> loads{model::Nodal{kMid, 0, 0, -1e3}, model::Nodal{kMid - 2, 0, 5e2, 0}};
  GnlIncrementCost cost{7};
  const auto gnl = gnl_stage_increment(t.run, t.run.stage_view(), t.run.acc, AnalysisRegime::SecondOrder, loads, {}, &cost);
  const auto lin = t.run.solve_increment(t.run.stage_view(), t.run.acc.u_full, loads);
  ASSERT_TRUE(gnl && lin);
  EXPECT_EQ(cost.passes, 0u);  // no tangent factorised
  EXPECT_EQ(gnl->u_full, lin->u_full);
  EXPECT_EQ(gnl->reactions, lin->reactions);
  for (std::size_t i = 0; i < gnl->bar_forces.size(); ++i) {
    EXPECT_EQ(gnl->bar_forces[i].f_local, lin->bar_forces[i].f_local);
    EXPECT_EQ(gnl->bar_forces[i].d_local, lin->bar_forces[i].d_local);
  }
}

TEST(GnlStageIncrement, CompressionBeyondTheCriticalLoadFailsAtTheFirstPass) {
  PinnedRun t;
  t.preload(1.2 * kPcr);
  const auto inc = t.increment(AnalysisRegime::SecondOrder, {model::Nodal{kMid, 0, 0, -1.0}});
  ASSERT_FALSE(inc.has_value());
  const std::string text = inc.error().message();
  const std::string head =
      "phasage SecondOrder stage increment [beyond_critical]: tangent K_e - KG(N_acc + N(du)) went indefinite at "
      "iteration 1 (";
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
  EXPECT_NE(text.find(" negative pivots): the stage load exceeds the critical load of the accumulated + increment "
                      "axial state; reduce the stage load or run a buckling analysis for the critical multiplier"),
            std::string::npos);
}

TEST(GnlStageIncrement, ThirtySlowPassesAreNotConverged) {
  // A shallow two-bar truss (bars released at both ends) under an apex load near its limit:
  // each pass's compression softens the next, a fixed point contracting by about one half per
  // pass, far from 1e-12 after thirty.
  const double a = 10.0, h = 0.5;
  model::Model m = empty_frame();
  add_node(m, 1, -a, 0.0, 0.0);
  add_node(m, 2, 0.0, 0.0, h);
  add_node(m, 3, a, 0.0, 0.0);
  add_bar(m, 1, 1, 2);
  add_bar(m, 2, 2, 3);
  for (model::Bar& b : m.bars) b.releases = model::EndReleases{true, true, true, true};
  add_support(m, 1, kFixed);
  add_support(m, 3, kFixed);
  add_support(m, 2, {false, true, false, true, true, true});
  const auto c = c40();
  PhasageRun run = make_run(m, c);
  PinnedRun::expect_ok(apply_event(run, E{E::Activate{{1, 2}, {1, 2, 3}}}));
  const double l = std::hypot(a, h);
  const double k_vertical = 2.0 * kE * kA * (h / l) * (h / l) / l;
  const std::vector<model::Load> apex{model::Nodal{2, 0, 0, -0.23 * h * k_vertical}};
  const auto inc = gnl_stage_increment(run, run.stage_view(), run.acc, AnalysisRegime::SecondOrder, apex, {});
  ASSERT_FALSE(inc.has_value());
  const std::string text = inc.error().message();
  const std::string head =
      "phasage SecondOrder stage increment [not_converged]: P-Delta fixed point: no convergence after 30 "
      "iterations (last rel_du ";
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
  EXPECT_NE(text.find(" vs tol 1.000e-12, last rel_res "), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 18), " vs tol 1.000e-10)") << text;
}

TEST(GnlStageIncrement, GeometricEndForcesBalanceThroughOffsetsAndReleases) {
  // A beam clamped at node 1 and sliding along X at its far end, hinged at midspan, with an
  // end offset at node 6, compressed in an earlier stage and loaded across in this one.
  model::Model m = straight_beam(kSpan, kBars);
  add_support(m, 1, kFixed);
  add_support(m, kBars + 1, {false, true, true, true, true, true});
  m.bars[kBars / 2 - 1].releases = model::EndReleases{false, false, true, true};
  m.bars[4].ecc_ex = model::Vec3{0.0, 0.0, 0.05};
  const auto c = c40();
  PhasageRun run = make_run(m, c);
  std::vector<model::Id> bars;
  for (int i = 1; i <= kBars; ++i) bars.push_back(i);
  PinnedRun::expect_ok(apply_event(run, E{E::Activate{bars, {1, kBars + 1}}}));
  PinnedRun::expect_ok(apply_event(run, E{E::Charg{{model::Nodal{kBars + 1, -0.5 * kPcr}}}}));
  const std::vector<model::Load> across{model::Nodal{4, 0, 0, -1e3}, model::Nodal{15, 0, 2e2, 0}};
  const auto inc = gnl_stage_increment(run, run.stage_view(), run.acc, AnalysisRegime::SecondOrder, across, {});
  ASSERT_TRUE(inc.has_value()) << inc.error().message();
  // The bar end forces carry the geometric term the tangent had, through the offset link: at
  // every free DOF the bars' forces balance the load, so the reactions there vanish.
  for (model::Id node = 2; node <= kBars; ++node) {
    for (std::size_t d = 0; d < 6; ++d) {
      EXPECT_NEAR(inc->reactions[6 * (node - 1) + d], 0.0, 1e-6) << node << " " << d;
    }
  }
  // Where two bars without an offset meet (local axes are global along X), their end forces
  // add up to the load on the node; bar 5 runs between its offset ends, so its axes tilt.
  for (model::Id node = 2; node <= kBars; ++node) {
    if (node == 5 || node == 6) continue;
    const auto& left = inc->bar_forces[node - 2].f_local;
    const auto& right = inc->bar_forces[node - 1].f_local;
    const double fy = node == 15 ? 2e2 : 0.0;
    const double fz = node == 4 ? -1e3 : 0.0;
    EXPECT_NEAR(left[7] + right[1], fy, 1e-6) << node;
    EXPECT_NEAR(left[8] + right[2], fz, 1e-6) << node;
    EXPECT_NEAR(left[10] + right[4], 0.0, 1e-6) << node;
    EXPECT_NEAR(left[11] + right[5], 0.0, 1e-6) << node;
  }
  // The hinge carries no moment.
  EXPECT_NEAR(inc->bar_forces[kBars / 2 - 1].f_local[10], 0.0, 1e-6);
  EXPECT_NEAR(inc->bar_forces[kBars / 2 - 1].f_local[11], 0.0, 1e-6);
  EXPECT_GT(std::fabs(inc->bar_forces[kBars / 2 - 1].f_local[4]), 1.0);
}

TEST(GnlStageIncrement, SupportDisplacementCarriesTheGeometricShare) {
  PinnedRun t;
  t.preload(0.5 * kPcr);
  model::SupportDisp settle;
  settle.node = 1;
  settle.dz = -0.01;
  const auto inc = t.increment(AnalysisRegime::SecondOrder, {settle});
  ASSERT_TRUE(inc.has_value()) << inc.error().message();
  EXPECT_EQ(inc->u_full[2], -0.01);
  // A rigid tilt of a pinned bar: the compressed member rotates as a body, no bending, the
  // midspan follows the chord.
  EXPECT_NEAR(midspan(*inc, 2), -0.005, 1e-9);
}

TEST(GnlStageIncrement, PreludeInOrder) {
  const std::string cables_text =
      "phasage analysis-regime guard: SetRegime(second_order) with ACTIVE cable elements: the coupled cable "
      "kernel composes a LINEAR frame; GNL frame x exact catenary is a separate roadmap item and rejects in v1";
  const std::string inactive =
      "phasage increment load targets bar 3, which is not active at this point of the timeline (a load on an "
      "inactive bar would take no effect; activate the bar before loading it)";
  const model::Load on_bar_3 = model::BarUniform{model::LoadFrame::Global, 3, 0, 0, -1.0};
  const model::Load nodal = model::Nodal{kMid, 0, 0, -1.0};
  struct Row {
    const char* name;
    void (*setup)(PinnedRun&);
    std::vector<model::Load> loads;
    AnalysisRegime regime;
    std::string expected;  // empty: the zero increment
  };
  const std::vector<Row> rows{
      {"inactive bar load before the cable guard",
       [](PinnedRun& t) {
         t.run.active_bars.erase(3);
         t.run.active_cables[7] = 2.0;
       },
       {nodal, on_bar_3}, AnalysisRegime::SecondOrder, inactive},
      {"cable guard", [](PinnedRun& t) { t.run.active_cables[7] = 2.0; }, {nodal}, AnalysisRegime::SecondOrder,
       cables_text},
      {"cable guard without loads", [](PinnedRun& t) { t.run.active_cables[7] = 2.0; }, {},
       AnalysisRegime::SecondOrder, cables_text},
      {"no load, second order", [](PinnedRun&) {}, {}, AnalysisRegime::SecondOrder, ""},
      {"no load, co-rotational", [](PinnedRun&) {}, {}, AnalysisRegime::Corotational, ""},
      {"no active bar", [](PinnedRun& t) { t.run.active_bars.clear(); }, {nodal}, AnalysisRegime::SecondOrder, ""},
      {"DECOL support, whatever the loads",
       [](PinnedRun& t) {
         const model::Unilateral pressed{{std::nullopt, std::nullopt, -1.0}};
         t.run.support_overrides[kBars + 1] =
             model::Support{kBars + 1, {false, true, true, false, false, false}, pressed, std::nullopt};
       },
       {nodal}, AnalysisRegime::SecondOrder,
       "phasage SecondOrder stage increment [unsupported]: DECOL unilateral support at node 21: the active-set x "
       "geometric-stiffness interplay is not represented in K_T"},
  };
  for (const Row& row : rows) {
    PinnedRun t;
    row.setup(t);
    const auto inc = t.increment(row.regime, row.loads);
    if (row.expected.empty()) {
      ASSERT_TRUE(inc.has_value()) << row.name << ": " << inc.error().message();
      EXPECT_EQ(inc->u_full, std::vector<double>(6 * t.m.nodes.size(), 0.0)) << row.name;
      EXPECT_EQ(inc->case_id, kSynthesizedCaseId) << row.name;
      EXPECT_TRUE(inc->non_superposable) << row.name;
    } else {
      ASSERT_FALSE(inc.has_value()) << row.name;
      EXPECT_EQ(inc.error().message(), row.expected) << row.name;
    }
  }
}

TEST(GnlStageIncrement, CorotationalIncrementOnTheMovedNodes) {
  CantileverRun t(kSpan, 4);
  PinnedRun::expect_ok(apply_event(t.run, E{E::Activate{{1, 2, 3}, {1}}}));
  PinnedRun::expect_ok(apply_event(t.run, E{E::Charg{{model::Nodal{4, 0, 0, -5e3}}}}));
  const model::Nodal tip{4, 0, 2e3, -1e3};
  const auto inc = gnl_stage_increment(t.run, t.run.stage_view(), t.run.acc, AnalysisRegime::Corotational, {{tip}}, {});
  ASSERT_TRUE(inc.has_value()) << inc.error().message();

  // The same solve by hand: the active part, its nodes moved by the accumulated translations.
  model::Model moved = stage_working_model(t.m, t.run.active_bars, t.run.active_supports, {});
  for (std::size_t i = 0; i < moved.nodes.size(); ++i) {
    moved.nodes[i].pos.x += t.run.acc.u_full[6 * i];
    moved.nodes[i].pos.y += t.run.acc.u_full[6 * i + 1];
    moved.nodes[i].pos.z += t.run.acc.u_full[6 * i + 2];
  }
  moved.load_cases = {model::LoadCase{-1, std::nullopt, {tip}}};
  const auto direct = solve_nonlinear(moved, CorotOptions{50, 1e-12, 0.0, 1e-12, 0.0, 10, 40});
  ASSERT_TRUE(direct.has_value()) << direct.error().message();
  EXPECT_EQ(inc->u_full, direct->u_full);
  EXPECT_EQ(inc->reactions, direct->reactions);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(inc->bar_forces[i].f_local, direct->bar_forces[i].local_force);
  // The bar outside the working model carries nothing.
  EXPECT_EQ(inc->bar_forces[3].f_local, (std::array<double, 12>{}));
  EXPECT_EQ(inc->bar_forces[3].d_local, (std::array<double, 12>{}));

  const auto spread = gnl_stage_increment(t.run, t.run.stage_view(), t.run.acc, AnalysisRegime::Corotational,
                                          {{model::BarUniform{model::LoadFrame::Global, 1, 0, 0, -1.0}}}, {});
  ASSERT_FALSE(spread.has_value());
  EXPECT_EQ(spread.error().message().substr(0, 100),
            std::string("phasage Corotational stage increment [load_unsupported]: load class BarUniform is not "
                        "supported by corot v1 (")
                .substr(0, 100));
  // A failure of the analysis layer comes back as it is, not wrapped.
  const auto lost = gnl_stage_increment(t.run, t.run.stage_view(), t.run.acc, AnalysisRegime::Corotational,
                                        {{model::Nodal{99, 0, 0, -1.0}}}, {});
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().message().rfind("model error: ", 0), 0u) << lost.error().message();
}

TEST(GnlStageIncrement, CorotationalIncrementKeepsTheBarsOwnRotationAtAHinge) {
  // A propped beam hinged about y between bars 2 and 3, pushed down at node 2: at the hinge
  // the bar's own end rotation is the one at which its unreleased stiffness carries no moment.
  model::Model m = straight_beam(kSpan, kBars);
  add_support(m, 1, kFixed);
  add_support(m, kBars + 1, {false, true, true, true, false, false});
  m.bars[1].releases = model::EndReleases{false, false, true, false};
  const auto c = c40();
  PhasageRun run = make_run(m, c);
  std::vector<model::Id> bars;
  for (int i = 1; i <= kBars; ++i) bars.push_back(i);
  PinnedRun::expect_ok(apply_event(run, E{E::Activate{bars, {1, kBars + 1}}}));
  const auto inc = gnl_stage_increment(run, run.stage_view(), run.acc, AnalysisRegime::Corotational,
                                       {{model::Nodal{2, 0, 0, -1e3}}}, {});
  ASSERT_TRUE(inc.has_value()) << inc.error().message();
  const model::Material& mat = m.materials[0];
  const elements::Mat12 k = elements::section_local_stiffness(m.sections[0].kind, mat.e, mat.e / (2.0 * (1.0 + mat.nu)),
                                                              kSpan / kBars);
  const std::array<double, 12>& d = inc->bar_forces[1].d_local;
  double moment = 0.0;
  double scale = 0.0;
  for (std::size_t j = 0; j < 12; ++j) {
    moment += k(10, j) * d[j];
    scale += std::abs(k(10, j) * d[j]);
  }
  ASSERT_GT(scale, 0.0);
  EXPECT_LT(std::abs(moment), 1e-9 * scale);
  // The node turns otherwise: bar 3 starts at the hinge with the node's rotation.
  EXPECT_GT(std::abs(d[10] - inc->bar_forces[2].d_local[4]), 1e-6 * std::abs(d[10]));
}

}  // namespace
}  // namespace ksn::analysis
