// Second-order analysis and the critical multiplier against the Euler and beam-column closed
// forms, the refusal order, the error texts and the shared pattern helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/analysis/second_order.hpp"
#include "ksn/analysis/single_case.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/text/number.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// The bar count is even so that a node falls exactly at midspan: node 9 sits at 8 x 0.625 = 5.0.
// The tests write 9 and 17 as literals in places, so changing the count means changing those too.
constexpr double kLength = 10.0;
constexpr int kBars = 16;
/// EI = 2.1e11 x 1e-4 = 2.1e7 in both bending planes.
constexpr double kInertia = 1e-4;
constexpr double kEi = kE * kInertia;
// Pinned-pinned Euler load, pi² x 2.1e7 / 100, about 2.0726e6 N. Loads are written as multiples of
// it, so the expected multipliers follow by simple division.
const double kPcr = std::numbers::pi * std::numbers::pi * kEi / (kLength * kLength);

/// Column along X of 16 bars: pinned at node 1, on a roller sliding along X at node 17.
model::Model column(bool cantilever = false) {
  model::Model m = straight_beam(kLength, kBars);
  // Equal inertias make both bending planes buckle at the same load, which is why the indefinite
  // tangent further down reports two negative pivots and not one. std::get throws if the section
  // is of another kind.
  auto& p = std::get<model::Constant>(m.sections[0].kind).props;
  p.iy = kInertia;
  p.iz = kInertia;
  if (cantilever) {
    add_support(m, 1, kFixed);
  } else {
    add_support(m, 1, kPinned);
    add_support(m, kBars + 1, kRoller);
  }
  return m;
}

// Acts on the last node, the one on the roller, so a negative fx compresses all 16 bars equally.
model::Nodal axial_load(double fx) { return model::Nodal{kBars + 1, fx, 0.0, 0.0}; }

// Relative to the second argument, so the reference value goes there and must not be zero.
double rel(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

TEST(Bisection, EulerColumnsAndPreloads) {
  model::Model m = column();
  // The solvers take the position of a case in the model, not its id: the cases with ids 1, 2 and
  // 3 are addressed as 0, 1 and 2.
  add_case(m, 1, {axial_load(-1000.0)});
  add_case(m, 2, {axial_load(-0.5 * kPcr)});
  add_case(m, 3, {model::Nodal{9, 0.0, 0.0, -1000.0}});
  const SecondOrderOptions opt;

  auto euler = buckling_lambda_search(m, 0, std::nullopt, opt);
  ASSERT_TRUE(euler) << euler.error().message();
  // The expected value is about 2072.6. It lies just above 2048, which fixes the bracket and
  // therefore the probe count checked next.
  EXPECT_LT(rel(euler->lambda, kPcr / 1000.0), 1e-4);
  // Probes at 0, at 1, 2, ..., 4096 (the first unstable) and 40 halvings of [2048, 4096]
  // down to 1e-12 relative; one symbolic analysis serves them all.
  EXPECT_EQ(euler->probes, 1u + 13u + 40u);
  EXPECT_EQ(euler->analyses, 1u);

  // The constant case already uses half the critical load and is not scaled, so 1000 λ + 0.5 Pcr =
  // Pcr gives λ of about 1036.3.
  auto halved = buckling_lambda_bisection(m, 0, 1, opt);
  ASSERT_TRUE(halved) << halved.error().message();
  EXPECT_LT(rel(*halved, 0.5 * kPcr / 1000.0), 1e-4);

  // A purely transverse constant case puts no axial force in the bars and so adds no geometric
  // stiffness. The search must then take the same steps as without a constant case, hence the
  // exact comparison.
  auto no_axial = buckling_lambda_bisection(m, 0, 2, opt);
  ASSERT_TRUE(no_axial) << no_axial.error().message();
  EXPECT_EQ(*no_axial, euler->lambda);

  // A fixed-free column has an effective length of 2L, so its critical load is a quarter of the
  // pinned one. With a 1 N load the multiplier is that load in newtons.
  model::Model c = column(true);
  add_case(c, 1, {axial_load(-1.0)});
  auto cantilever = buckling_lambda_bisection(c, 0, std::nullopt, opt);
  ASSERT_TRUE(cantilever) << cantilever.error().message();
  EXPECT_LT(rel(*cantilever, kPcr / 4.0), 1e-4);
}

// Tension stiffens the column, so raising the multiplier never makes the matrix indefinite and the
// search ends at its cap with an error instead of returning the cap as a result.
TEST(Bisection, AllTensionNeverFlips) {
  model::Model m = column();
  add_case(m, 1, {axial_load(1000.0)});
  auto r = buckling_lambda_search(m, 0, std::nullopt, SecondOrderOptions{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "lambda-bisection: no inertia flip below lambda_max = 1.000e12 — this load direction "
            "does not buckle (e.g. an all-tension variable state)");
}

TEST(Bisection, CriticalBelowOneAndUnstableConstantState) {
  model::Model m = column();
  // Four times the critical load gives λ = 0.25. The probe at 1 is already unstable, so the
  // bracket has to start from the stable probe at 0.
  add_case(m, 1, {axial_load(-4.0 * kPcr)});
  add_case(m, 2, {axial_load(-1.5 * kPcr)});
  auto below_one = buckling_lambda_bisection(m, 0, std::nullopt, SecondOrderOptions{});
  ASSERT_TRUE(below_one) << below_one.error().message();
  EXPECT_LT(rel(*below_one, 0.25), 1e-4);
  // The constant case alone is at 1.5 Pcr, so the matrix is already indefinite at λ = 0 and there
  // is no stable end to bisect from. The message quotes position 1, although the case id is 2.
  auto unstable = buckling_lambda_bisection(m, 0, 1, SecondOrderOptions{});
  ASSERT_FALSE(unstable);
  EXPECT_EQ(unstable.error().message(),
            "lambda-bisection: K − KG(constant case 1) is not positive-definite — the structure "
            "is already unstable under the constant state alone");
}

TEST(SecondOrder, BeamColumnMidspanDeflection) {
  model::Model m = column();
  add_case(m, 1, {axial_load(-0.5 * kPcr), model::Nodal{9, 0.0, 0.0, -1000.0}});
  auto r = solve_second_order(m, 0, SecondOrderOptions{});
  ASSERT_TRUE(r) << r.error().message();
  const CaseResults& c = r->results.cases.at(0);
  // Closed form for a pinned beam-column with a central load: u = (L/2) sqrt(P/EI), here about
  // 1.111. The factor 3 (tan u - u) / u³ then raises the linear deflection of 9.92e-4 m by about
  // 1.99.
  const double u = 0.5 * kLength * std::sqrt(0.5 * kPcr / kEi);
  const double linear = 1000.0 * std::pow(kLength, 3) / (48.0 * kEi);
  const double exact = linear * 3.0 * (std::tan(u) - u) / std::pow(u, 3);
  // The load points along -Z, so the displacement is negated to compare with the positive closed
  // form.
  EXPECT_LT(rel(-*r->results.node_disp(0, 9, 2), exact), 1e-4);
  // Pins the closed form itself to a fixed number, so a slip in the formula cannot pass unnoticed
  // together with a matching solver result.
  EXPECT_LT(rel(exact, 1.970524e-3), 1e-6);
  EXPECT_TRUE(c.non_superposable);
  // The trace holds one entry per pass.
  EXPECT_EQ(r->iterations, r->trace.size());
  EXPECT_GT(r->iterations, 1u);

  // In the deflected state the end thrust still passes through both pins, so each carries
  // half the transverse load; free nodes carry no residual.
  EXPECT_NEAR(*r->results.reaction(0, 1, 2), 500.0, 1e-6);
  EXPECT_NEAR(*r->results.reaction(0, kBars + 1, 2), 500.0, 1e-6);
  // Covers the unsupported nodes only. Node 9 is among them, so this also shows that the applied
  // load is taken out of the reported residual.
  for (int node = 2; node <= kBars; ++node) {
    for (std::size_t d = 0; d < 6; ++d) EXPECT_NEAR(*r->results.reaction(0, node, d), 0.0, 1e-5);
  }

  // The bar end forces carry the geometric term, so they balance the reactions: the end bars
  // carry the reactions at the pins and bend them by nothing.
  EXPECT_NEAR(c.bar_forces.front().f_local[2], 500.0, 1e-6);
  // Local forces list the six components at the bar's start, then the six at its end: 2 and 8 are
  // the z shears, 4 and 10 the moments about y.
  EXPECT_NEAR(c.bar_forces.back().f_local[8], 500.0, 1e-6);
  EXPECT_NEAR(c.bar_forces.front().f_local[4], 0.0, 1e-6);
  EXPECT_NEAR(c.bar_forces.back().f_local[10], 0.0, 1e-6);

  // The linear recovery at the same displacements lacks exactly that term, K_G(N)·d.
  PreparedSystem sys = prepare(m);
  // The linear solve only supplies a solution object of the right shape; its free unknowns are
  // replaced next by the second-order displacements.
  auto linear_solution = solve_single_case(sys, m.load_cases[0]);
  ASSERT_TRUE(linear_solution);
  for (std::size_t i = 0; i < c.u_full.size(); ++i) {
    // A blocked DOF has no equation number and so no row in the solution; it is skipped.
    if (sys.dof_map.eq[i]) linear_solution->solution(static_cast<Eigen::Index>(*sys.dof_map.eq[i]), 0) = c.u_full[i];
  }
  // Recovery consumes the solution, so the displacements must be written into it before this call.
  auto at_u = recover_single_case(sys, m, m.load_cases[0], std::move(*linear_solution));
  ASSERT_TRUE(at_u);
  ASSERT_EQ(at_u->bar_forces.size(), c.bar_forces.size());
  for (std::size_t k = 0; k < c.bar_forces.size(); ++k) {
    const BarForces& bf = c.bar_forces[k];
    ASSERT_TRUE(bf.second_order.has_value());
    // Each bar's own axial force and the length of one bar, 10 / 16 = 0.625, build the geometric
    // matrix that multiplies the bar's local displacements.
    const elements::Vec12 g =
        elements::mat12_mul_vec(elements::element_geometric_stiffness(bf.second_order->axial, kLength / kBars), bf.d_local);
    for (std::size_t d = 0; d < 12; ++d) {
      // The tolerance scales with the thrust: about 1.04e6 N allows about 1e-3 N.
      EXPECT_NEAR(bf.f_local[d], at_u->bar_forces[k].f_local[d] + g[d], 1e-9 * std::fabs(bf.f_local[0])) << k << " " << d;
    }
  }
  // Confirms that recovery really worked from the injected displacements, without which the bar
  // comparison above would prove nothing.
  EXPECT_EQ(at_u->u_full, c.u_full);
  // Index 2 is dz at node 1. Without the geometric term this reaction misses 500 N by more than 1
  // N, so the term being tested is not lost in rounding.
  EXPECT_GT(std::fabs(at_u->reactions[2] - 500.0), 1.0);
}

TEST(SecondOrder, ZeroAxialCaseIsTheLinearSolution) {
  model::Model m = straight_beam(kLength, 4);
  m.option = model::AnalysisOption::Grill;
  add_support(m, 1, kFixed);
  add_support(m, 5, kFixed);
  add_case(m, 1, {model::Nodal{3, 0.0, 0.0, -1000.0}});
  auto r = solve_second_order(m, 0, SecondOrderOptions{});
  ASSERT_TRUE(r) << r.error().message();
  // With no axial force there is nothing to iterate on: no pass is counted, and the displacements
  // and reactions must equal the linear ones bit for bit. The result is still marked
  // non-superposable.
  EXPECT_EQ(r->iterations, 0u);
  EXPECT_TRUE(r->trace.empty());
  auto lin = solve_static(m);
  ASSERT_TRUE(lin);
  EXPECT_EQ(r->results.cases[0].u_full, lin->cases[0].u_full);
  EXPECT_EQ(r->results.cases[0].reactions, lin->cases[0].reactions);
  EXPECT_TRUE(r->results.cases[0].non_superposable);
}

TEST(SecondOrder, AboveCriticalFailsOnFirstPass) {
  model::Model m = column();
  // 1.2 Pcr lies above the first mode but below the second at 4 Pcr, so each of the two bending
  // planes contributes one negative pivot.
  add_case(m, 1, {axial_load(-1.2 * kPcr)});
  auto r = solve_second_order(m, 0, SecondOrderOptions{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "second-order: tangent K_e − KG(N) went indefinite at iteration 1 (2 negative pivots) "
            "— the load exceeds the critical load of the current axial state; reduce the load or "
            "run a buckling analysis for the critical multiplier");
}

TEST(SecondOrder, NotConvergedQuotesTheLastPass) {
  model::Model m = column();
  add_case(m, 1, {axial_load(-0.5 * kPcr), model::Nodal{9, 0.0, 0.0, -1000.0}});
  SecondOrderOptions opt;
  // The same loading needs more than one pass in the midspan test, so a limit of 1 must run out.
  opt.max_iterations = 1;
  auto r = solve_second_order(m, 0, opt);
  ASSERT_FALSE(r);
  const auto& nc = std::get<SecondOrderError::NotConverged>(r.error().value);
  ASSERT_EQ(nc.trace.size(), 1u);
  // The text quotes the tolerances in force: the options', raised to the pass's rounding floors.
  EXPECT_GE(nc.tol_rel_du, 1e-12);
  EXPECT_GE(nc.tol_rel_res, 1e-10);
  // The upper bound keeps the rounding floors from loosening the tolerance noticeably.
  EXPECT_LT(nc.tol_rel_du, 1e-9);
  // The expected text is built from the error's own numbers, because the residuals of a single
  // pass are not fixed values. Each trace entry pairs rel_du with rel_res.
  EXPECT_EQ(r.error().message(),
            "second-order P-Delta iteration: no convergence after 1 iterations (last rel_du " +
                text::exp_form(nc.trace[0].first, 3) + " vs tol " + text::exp_form(nc.tol_rel_du, 3) +
                ", last rel_res " + text::exp_form(nc.trace[0].second, 3) + " vs tol " +
                text::exp_form(nc.tol_rel_res, 3) + ")");
  // With an empty trace there is no last pass to quote, so the text must show NaN in both places.
  const SecondOrderError empty{SecondOrderError::NotConverged{0, 1e-12, 1e-10, {}}};
  EXPECT_EQ(empty.message(),
            "second-order P-Delta iteration: no convergence after 0 iterations (last rel_du NaN "
            "vs tol 1.000e-12, last rel_res NaN vs tol 1.000e-10)");
}

/// A model change and the text the first failing check gives.
struct RefusalRow {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing; the case
  // position is passed by reference so that a row can move it out of range.
  void (*change)(model::Model&, SecondOrderOptions&, std::size_t& case_pos);
  std::string expected;
};

std::string rejected(const std::string& what, const std::string& lifted_by) {
  return "second-order: " + what +
         " cannot be represented by the geometric assembly (hard reject); "
         "lifted by " + lifted_by;
}

void add_cable(model::Model& m) { m.cables.push_back(model::CableElement{1, 1, 17, 11.0, 1e8, 10.0}); }
void add_decol(model::Model& m) { m.supports.push_back({9, {false, false, true, false, false, false}, model::Unilateral{}, std::nullopt}); }
void add_release(model::Model& m) { m.bars[3].releases.rz_ex = true; }
void add_offset(model::Model& m) { m.bars[0].ecc_or = model::Vec3{0.0, 0.0, 0.1}; }

TEST(SecondOrder, RefusalOrder) {
  const std::string decol = rejected(
      "DECOL unilateral (compression-only) supports",
      "a dedicated active-set x geometric-stiffness driver (the solve_static_uplift interplay is "
      "not represented in K_T)");
  const std::string art = rejected(
      "ART end releases on a bar",
      "a geometric stiffness consistent with the ART static condensation (the bare beam-column KG "
      "would couple a released rotation the elastic element condensed out)");
  const std::string exc = rejected(
      "EXC eccentric (rigid-link) bars",
      "applying the T_exc congruence to the geometric per-bar scatter (the elastic matrix went "
      "through it, KG does not)");
  const std::string settlement = rejected(
      "imposed support displacements in the solved case",
      "the geometric K_fp.u_p fold (the elastic fold exists; without the geometric one a "
      "settlement would be inconsistently split)");
  // Rows that combine two faults expect the text of the one checked first. Together they fix the
  // order: options, cables, DECOL, ART, EXC, then the case position.
  const RefusalRow rows[] = {
      {"options first", [](model::Model& m, SecondOrderOptions& o, std::size_t&) { add_cable(m); o.max_iterations = 0; },
       "bad second-order options: max_iterations must be >= 1"},
      {"bisection tolerance", [](model::Model& m, SecondOrderOptions& o, std::size_t&) { add_cable(m); o.lambda_tol_rel = 1.0; },
       "bad second-order options: lambda_tol_rel must be finite, > 0 and < 1"},
      {"infinite cap", [](model::Model&, SecondOrderOptions& o, std::size_t&) { o.lambda_max = INFINITY; },
       "bad second-order options: lambda_max must be finite and > 0"},
      {"cables before DECOL", [](model::Model& m, SecondOrderOptions&, std::size_t&) { add_cable(m); add_decol(m); },
       "analysis layer failed: model carries cable elements, which the second-order (P-Delta) "
       "machinery cannot represent (an exact catenary is a geometric nonlinearity; cables are "
       "consumed only by solve_cable_static). Lifted by: a cable-aware geometric tangent on a "
       "converged solve_cable_static state"},
      {"DECOL before ART", [](model::Model& m, SecondOrderOptions&, std::size_t&) { add_decol(m); add_release(m); }, decol},
      {"ART before EXC", [](model::Model& m, SecondOrderOptions&, std::size_t&) { add_offset(m); add_release(m); }, art},
      {"EXC before the case", [](model::Model& m, SecondOrderOptions&, std::size_t& c) { add_offset(m); c = 1; }, exc},
      {"case range", [](model::Model&, SecondOrderOptions&, std::size_t& c) { c = 1; },
       "second-order: solved load case 1 out of range (model has 1)"},
      {"zero settlement", [](model::Model& m, SecondOrderOptions&, std::size_t&) {
         // Only the node is set. The mere presence of a support displacement in the solved case is
         // refused, whatever its size.
         model::SupportDisp s;
         s.node = 1;
         m.load_cases[0].loads.push_back(s);
       }, settlement},
  };
  for (const RefusalRow& row : rows) {
    // Each row starts from a fresh model so that faults do not pile up. The load case is added
    // before the change because the settlement row appends to it.
    model::Model m = column();
    add_case(m, 1, {axial_load(-1000.0)});
    SecondOrderOptions opt;
    std::size_t case_pos = 0;
    row.change(m, opt, case_pos);
    auto r = solve_second_order(m, case_pos, opt);
    ASSERT_FALSE(r) << row.name;
    EXPECT_EQ(r.error().message(), row.expected) << row.name;
  }

  // A settlement in another case is not the solved case's.
  model::Model m = column();
  add_case(m, 1, {axial_load(-1000.0)});
  model::SupportDisp s;
  s.node = 1;
  add_case(m, 2, {s});
  EXPECT_TRUE(solve_second_order(m, 0, SecondOrderOptions{}));
}

TEST(Bisection, CheckOrder) {
  model::Model m = column();
  add_case(m, 1, {model::Nodal{9, 0.0, 0.0, -1000.0}});
  const SecondOrderOptions opt;
  // Positions 1 and 5 are both out of range; the variable case is reported first.
  EXPECT_EQ(buckling_lambda_bisection(m, 1, 5, opt).error().message(),
            "second-order: variable load case 1 out of range (model has 1)");
  // The constant case is still out of range here, yet the zero axial force of the variable case is
  // reported before it.
  EXPECT_EQ(buckling_lambda_bisection(m, 0, 5, opt).error().message(),
            "lambda-bisection: variable load case 0 produces zero axial force in every bar — there "
            "is no geometric stiffness to scale (NOTE: the legacy solver substitutes a uniform unit "
            "compression here; kestrane rejects by design — pass an explicit non-zero reference case)");
  // Adds a variable case with axial force at position 1, so the check of the constant case is
  // finally reached.
  add_case(m, 2, {axial_load(-1000.0)});
  EXPECT_EQ(buckling_lambda_bisection(m, 1, 5, opt).error().message(),
            "second-order: constant load case 5 out of range (model has 2)");
  // Only cables are refused: a DECOL support is taken as the linear pipeline takes it.
  add_decol(m);
  EXPECT_TRUE(buckling_lambda_bisection(m, 1, std::nullopt, opt));
  // The DECOL support stays in the model, so the refusal that follows is due to the cable alone.
  add_cable(m);
  EXPECT_EQ(buckling_lambda_bisection(m, 1, std::nullopt, opt).error().message(),
            "analysis layer failed: model carries cable elements, which the FLAMBEMENT "
            "lambda-bisection (K, KG pencil) cannot represent (an exact catenary is a geometric "
            "nonlinearity; cables are consumed only by solve_cable_static). Lifted by: a "
            "cable-aware geometric stiffness on a converged solve_cable_static state");
  EXPECT_EQ(SecondOrderError{SecondOrderError::NotPositiveDefinite{}}.message(),
            "lambda-bisection: stiffness matrix not positive-definite at lambda = 0");
}

}  // namespace
}  // namespace ksn::analysis
