// The co-rotational Newton solve: closed forms (pure bending, the elastica), the linear
// limit, the iteration record, refusals in their order, options, non-convergence texts and
// the line search.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "corot_fixture.hpp"
#include "path_following_fixture.hpp"
#include "ksn/analysis/corot_solve.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {
namespace {

using testing::cantilever;
using testing::kCantileverEI;
using testing::twisted_bar;

constexpr double kL = 10.0;

// The last six entries of u_full belong to the last node, so this reads the tip as long as the
// loaded end has the highest position in the model. dof 0 to 2 are translations, 3 to 5 rotations;
// with the bar along x, 2 is the vertical deflection and 4 the rotation that goes with it.
double tip(const CorotResult& r, std::size_t dof) { return r.u_full[r.u_full.size() - 6 + dof]; }

CorotOptions with_substeps(std::size_t n) {
  CorotOptions o;
  o.substeps = n;
  return o;
}

TEST(CorotSolve, PureBendingRollsIntoAnArc) {
  // A constant moment leaves the bars unstretched, so the area only eases the line search.
  // The bars measure their end rotations as angles, so each turns by exactly M l / EI on any
  // mesh, and the nodes lie on the polygon inscribed in the arc: radius l / (2 sin(psi / 2)).
  struct Case {
    double theta;
    std::size_t bars;
    std::size_t substeps;
  };
  // The last two cases share theta = 2.5 and differ in the mesh. With 4 bars psi is 0.625 and the
  // polygon radius 2.5 / (2 sin 0.3125) = 4.066, against 4 for the true arc. The expected
  // translations must therefore come from the polygon; the arc formula would miss by far more than
  // 1e-10.
  for (const Case& c : {Case{1.0, 20, 4}, Case{2.5, 40, 12}, Case{2.5, 4, 12}}) {
    const double theta = c.theta;
    SCOPED_TRACE(theta);
    model::Nodal moment{};
    // Under a constant moment the end rotation is M L / EI, so this moment makes the tip turn by
    // theta and one bar of length L / bars by psi.
    moment.my = kCantileverEI * theta / kL;
    const auto r = solve_nonlinear(cantilever(c.bars, kL, moment, 1e-3), with_substeps(c.substeps));
    ASSERT_TRUE(r.has_value()) << r.error().message();
    const double psi = theta / static_cast<double>(c.bars);
    const double radius = kL / static_cast<double>(c.bars) / (2.0 * std::sin(psi / 2.0));
    EXPECT_NEAR(tip(*r, 4), theta, 1e-10 * theta);
    // Node i sits at angle i psi on the circle, at x = radius sin(i psi), so the tip's
    // displacement is that position less its initial x of kL. A positive rotation about y carries
    // the x axis towards -z, hence the minus sign in the vertical check.
    EXPECT_NEAR(tip(*r, 0), radius * std::sin(theta) - kL, 1e-10 * kL);
    EXPECT_NEAR(tip(*r, 2), -radius * (1.0 - std::cos(theta)), 1e-10 * kL);
    EXPECT_NEAR(tip(*r, 1), 0.0, 1e-9);
  }
}

TEST(CorotSolve, ElasticaOfATipLoadedCantilever) {
  // Tip deflection, shortening (both / L) and rotation from the shooting solution of
  // theta'' = -(P / EI) cos theta.
  struct Case {
    double load_parameter;
    std::size_t substeps;
    double deflection, shortening, rotation;
  };
  for (const Case& c : {Case{1.0, 50, 0.30172, 0.05643, 0.46135},
                        Case{10.0, 400, 0.81061, 0.55500, 1.43029}}) {
    SCOPED_TRACE(c.load_parameter);
    model::Nodal force{};
    // The load parameter is the dimensionless P L^2 / EI. Solving it for P makes the tabulated
    // ratios independent of the fixture's stiffness and length.
    force.fz = -c.load_parameter * kCantileverEI / (kL * kL);
    const auto r = solve_nonlinear(cantilever(20, kL, force), with_substeps(c.substeps));
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The force points down, so deflection and shortening come out negative and are negated before
    // the comparison. The 0.5 % band leaves room for the 20-bar mesh, which replaces the smooth
    // curve by short elements; for the first case it is about 0.0015 on 0.30172.
    EXPECT_NEAR(-tip(*r, 2) / kL, c.deflection, 5e-3 * c.deflection);
    EXPECT_NEAR(-tip(*r, 0) / kL, c.shortening, 5e-3 * c.shortening);
    EXPECT_NEAR(tip(*r, 4), c.rotation, 5e-3 * c.rotation);
  }
}

TEST(CorotSolve, SmallLoadIsTheLinearSolution) {
  model::Nodal force{};
  // Small enough that the second-order shortening stays below 1e-6 of the deflection.
  force.fy = 3e-3;
  force.fz = -2e-3;
  force.mx = 1.5e-3;
  const model::Model m = cantilever(20, kL, force);
  const auto r = solve_nonlinear(m, CorotOptions{});
  const auto linear = solve_static(m);
  ASSERT_TRUE(r && linear);
  const std::vector<double>& u = linear->cases[0].u_full;
  double scale = 0.0;
  for (double v : u) scale = std::max(scale, std::abs(v));
  // One tolerance, taken from the largest component of the linear solution, serves all DOFs. A
  // per-component relative tolerance would fail on entries that are zero in the linear solution
  // but carry a tiny second-order value here, such as the axial shortening.
  for (std::size_t j = 0; j < u.size(); ++j) EXPECT_NEAR(r->u_full[j], u[j], 1e-6 * scale) << j;

  // Reactions at the clamp balance the load; elsewhere only the tiny residual remains.
  EXPECT_NEAR(r->reactions[0], 0.0, 1e-12);
  // Reactions are the support's action on the structure, so they have the opposite sign to the
  // load: the tip force of 3e-3 along y gives -3e-3.
  EXPECT_NEAR(r->reactions[1], -3e-3, 1e-12);
  EXPECT_NEAR(r->reactions[2], 2e-3, 1e-12);
  EXPECT_NEAR(r->reactions[3], -1.5e-3, 1e-12);
  // The moment of the tip force about the clamp is r x F with r = (10, 0, 0): 2e-2 about y and
  // 3e-2 about z. The reactions are its negative, with the lever arm still the undeformed length
  // because the displacements are tiny.
  EXPECT_NEAR(r->reactions[4], -2e-3 * kL, 1e-11);
  EXPECT_NEAR(r->reactions[5], -3e-3 * kL, 1e-11);
  for (std::size_t j = 6; j < r->reactions.size(); ++j) EXPECT_NEAR(r->reactions[j], 0.0, 1e-12);
  // Twenty bars in a row have 21 nodes. Ids start at 1 while the result vectors start at 0, so
  // position 3 holds bar 4.
  EXPECT_EQ(r->node_ids.size(), 21u);
  EXPECT_EQ(r->node_ids.back(), 21);
  ASSERT_EQ(r->bar_forces.size(), 20u);
  EXPECT_EQ(r->bar_forces[3].bar, 4);
  EXPECT_EQ(r->bar_deformations[3].bar, 4);
}

TEST(CorotSolve, IterationRecord) {
  model::Nodal force{};
  force.fz = -2e3;
  const auto loaded = solve_nonlinear(cantilever(10, kL, force), with_substeps(3));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  // The trace holds one entry residual per substep plus one value per iteration, so its length is
  // the three substeps plus the iteration total.
  EXPECT_EQ(loaded->residual_trace.size(), 3 + loaded->iterations);
  // At least six iterations over three substeps means an average of two or more, so the trace
  // check above covers substeps that really iterate.
  EXPECT_GE(loaded->iterations, 6u);
  // Each substep starts with its entry residual, which is the load step F / 3.
  EXPECT_NEAR(loaded->residual_trace[0], 2e3 / 3.0, 1e-9);

  // With no load the entry residual is 0 and already converged in all three substeps. No Newton
  // step is taken, so the trace holds just the three entry values, and displacements and reactions
  // can be compared with exact zeros.
  const auto zero = solve_nonlinear(cantilever(10, kL, model::Nodal{}), with_substeps(3));
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(zero->iterations, 0u);
  EXPECT_EQ(zero->residual_trace, (std::vector<double>{0.0, 0.0, 0.0}));
  for (double v : zero->u_full) EXPECT_EQ(v, 0.0);
  for (double v : zero->reactions) EXPECT_EQ(v, 0.0);
}

TEST(CorotSolve, RefusalsInTheirOrder) {
  using Change = std::function<void(model::Model&)>;
  // Both ends of the variable section get the same properties, so the bar is in effect prismatic.
  // It is still refused, which shows that the check looks at the section's kind and not at whether
  // its values vary.
  const auto var_section = [](model::Model& m) {
    model::Props p = std::get<model::Constant>(m.sections[0].kind).props;
    m.sections.push_back({2, std::nullopt, model::VarLin{p, p, U'y'}});
    m.bars[1].section = 2;
  };
  // The self-weight is appended behind the fixture's nodal force, so the check has to go on past
  // an acceptable load to find it.
  const auto self_weight = [](model::Model& m) {
    m.load_cases[0].loads.push_back(model::SelfWeight{});
  };
  struct Row {
    const char* name;
    Change change;
    const char* text;
  };
  // Where a row's name contains "before" or "after", its model carries two faults and the expected
  // text is that of the check that must come first. For example, the cable row also has a variable
  // section, and the self-weight row also names a missing material. Reordering the checks in the
  // solver breaks these rows even if all refusals remain.
  const Row rows[] = {
      {"two cases", [](model::Model& m) { m.load_cases.push_back({2, std::nullopt, {}}); },
       "co-rotational analysis is nonlinear: exactly one load case is required (got 2; no "
       "superposition)"},
      {"no case", [](model::Model& m) { m.load_cases.clear(); },
       "co-rotational analysis is nonlinear: exactly one load case is required (got 0; no "
       "superposition)"},
      {"cables before VAR",
       [&](model::Model& m) {
         // This fault belongs to a later check than the cable added next; were the order reversed,
         // the message would name bar 2 instead.
         var_section(m);
         m.cables.push_back({1, 1, 4, 3.0, 1e6, 10.0});
       },
       "model carries cable elements: cables enter ONLY solve_cable_static"
       "; corot x catenary is a separate roadmap item"},
      {"VAR section before supports",
       [&](model::Model& m) {
         var_section(m);
         m.supports[0].rot_alpha = 0.3;
       },
       "bar 2 has a variable (VAR) section: corot v1 is prismatic-only"},
      {"kind before rot_alpha",
       [](model::Model& m) {
         // The support has both an elastic kind and a rotated frame of 0.1. The kind is tested
         // first, so the text speaks of the elastic support.
         model::ElasticDiag springs;
         springs.k[0] = 1e6;
         m.supports.push_back({3, {true, false, false, false, false, false}, springs, 0.1});
       },
       "support at node 3: elastic (diagonal) support — corot v1 supports are RIGID only"},
      {"unilateral",
       [](model::Model& m) {
         m.supports.push_back({2, {false, false, true, false, false, false}, model::Unilateral{}, std::nullopt});
       },
       "support at node 2: DECOL unilateral support — corot v1 supports are RIGID only"},
      {"coupled", [](model::Model& m) { m.supports[0].kind = model::ElasticFull{}; },
       "support at node 1: coupled elastic support — corot v1 supports are RIGID only"},
      {"rot_alpha", [](model::Model& m) { m.supports[0].rot_alpha = 0.1; },
       "support at node 1: ROT support frame (rot_alpha) — corot v1 supports are RIGID only"},
      {"rot_alpha NaN",
       [](model::Model& m) { m.supports[0].rot_alpha = std::numeric_limits<double>::quiet_NaN(); },
       "support at node 1: ROT support frame (rot_alpha) — corot v1 supports are RIGID only"},
      {"self weight after a nodal force, before validation",
       [&](model::Model& m) {
         // Missing material 99 is a validation error, as the row below shows on its own. Here the
         // load class has to win, so the load check must run before the model is validated.
         self_weight(m);
         m.bars[0].material = 99;
       },
       "load class SelfWeight is not supported by corot v1 (nodal forces only: linear fixed-end "
       "load vectors rotate with the element and need a corotated consistent treatment — a "
       "later NL-2.x lift)"},
      {"validation", [](model::Model& m) { m.bars[0].material = 99; },
       "analysis layer failed: model error: bar 1 references missing material 99"},
      // A bar measures its length between its offset ends: validation refuses it first.
      {"eccentric chord of zero length",
       [](model::Model& m) { m.bars[1].ecc_ex = model::Vec3{-1.0, 0.0, 0.0}; },
       "analysis layer failed: model error: bar 2 has zero length"},
      {"free node without a bar", [](model::Model& m) { m.nodes.push_back({5, {0.0, 5.0, 0.0}}); },
       "node 5 component 0 is free but no bar attaches to it — the tangent would be structurally "
       "singular; block it with a support"},
  };
  model::Nodal force{};
  force.fz = -1.0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Three bars of 1 m with nodes 1 to 4, built afresh per row so that no change leaks into the
    // next. The rows rely on these sizes: an end offset of -1 along x folds bar 2 onto its own
    // start, and node 5 is the first unused id.
    model::Model m = cantilever(3, 3.0, force);
    row.change(m);
    const auto r = solve_nonlinear(m, CorotOptions{});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), row.text);
  }
  // An angle of zero, with either sign, leaves the support frame unrotated and is accepted. The
  // NaN row above shows the other side: NaN does not equal zero and is refused.
  for (const double zero : {0.0, -0.0}) {
    model::Model m = cantilever(3, 3.0, force);
    m.supports[0].rot_alpha = zero;
    EXPECT_TRUE(solve_nonlinear(m, CorotOptions{}).has_value());
  }
}

TEST(CorotSolve, OptionsInValidationOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    std::function<void(CorotOptions&)> change;
    const char* reason;
  };
  // The first two rows set a second bad option that is checked later, which pins the order:
  // max_iterations before tol_rel, and substeps before max_backtracks. The remaining rows spoil
  // one option at a time and probe the open and closed ends of the ranges.
  const Row rows[] = {
      {[](CorotOptions& o) { o.max_iterations = 0; o.tol_rel = 0.0; }, "max_iterations must be >= 1"},
      {[](CorotOptions& o) { o.substeps = 0; o.max_backtracks = 0; }, "substeps must be >= 1"},
      {[](CorotOptions& o) { o.max_backtracks = 0; }, "max_backtracks must be >= 1"},
      {[](CorotOptions& o) { o.tol_rel = 0.0; }, "tol_rel must be finite, > 0 and < 1"},
      {[](CorotOptions& o) { o.tol_rel = -0.0; }, "tol_rel must be finite, > 0 and < 1"},
      {[&](CorotOptions& o) { o.tol_rel = inf; }, "tol_rel must be finite, > 0 and < 1"},
      {[](CorotOptions& o) { o.tol_rel = 1.0; }, "tol_rel must be finite, > 0 and < 1"},
      {[](CorotOptions& o) { o.tol_abs = -1.0; }, "tol_abs must be finite and >= 0"},
      {[&](CorotOptions& o) { o.tol_abs = nan; }, "tol_abs must be finite and >= 0"},
      {[&](CorotOptions& o) { o.tol_energy_rel = nan; }, "tol_energy_rel must be finite, > 0 and < 1"},
      {[&](CorotOptions& o) { o.tol_energy_abs = nan; }, "tol_energy_abs must be finite and >= 0"},
  };
  for (const Row& row : rows) {
    CorotOptions o;
    row.change(o);
    const auto r = validate_corot_options(o);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), std::string("bad nonlinear options: ") + row.reason);
  }
  CorotOptions ok;
  // Negative zero compares equal to zero and so meets >= 0, while for tol_rel, which must be > 0,
  // the row above refuses it. The smallest denormal is still greater than zero and passes.
  ok.tol_abs = -0.0;
  ok.tol_energy_abs = -0.0;
  ok.tol_rel = std::numeric_limits<double>::denorm_min();
  EXPECT_TRUE(validate_corot_options(ok).has_value());
  ok.max_iterations = 0;
  // The solver itself refuses bad options with the same text as the validator, so a caller need
  // not validate first. The model is a valid one, which leaves the option as the cause.
  EXPECT_EQ(solve_nonlinear(twisted_bar(1.0), ok).error().message(),
            "bad nonlinear options: max_iterations must be >= 1");
}

TEST(CorotSolve, NonConvergenceSaysWhichTestFailed) {
  CorotOptions one;
  one.max_iterations = 1;
  // A torque of 2: the first step, to a twist of 2, meets the local-rotation guard, and its
  // half leaves the twist, the internal torque, at 1 against 2; scale 2, tol 2e-10.
  const auto residual = solve_nonlinear(twisted_bar(2.0), one);
  ASSERT_FALSE(residual.has_value());
  EXPECT_EQ(residual.error().message(),
            "corot Newton: no convergence in substep 1/1 after 1 iterations (residual 1.000e0 > tol 2.000e-10); "
            "try more substeps");
  const auto& record = std::get<CorotError::NotConverged>(residual.error().value);
  // The entry residual of 2 and the residual of 1 after the single iteration.
  EXPECT_EQ(record.residual_trace.size(), 2u);
  // The energy stays empty because the residual test already failed, and the message then has no
  // energy part.
  EXPECT_FALSE(record.energy.has_value());

  // A tiny twist meets the residual test in one iteration, but its energy is E0 itself.
  const auto energy = solve_nonlinear(twisted_bar(1e-5), one);
  ASSERT_FALSE(energy.has_value());
  const std::string text = energy.error().message();
  const auto& e = std::get<CorotError::NotConverged>(energy.error().value);
  ASSERT_TRUE(e.energy.has_value());
  // The numbers are formatted from the record, so this checks that message and record agree; the
  // magnitudes are checked separately below.
  EXPECT_EQ(text, text::format("corot Newton: no convergence in substep 1/1 after 1 iterations "
                               "(residual {:.3e} within tol {:.3e}, but energy {:.3e} > tol "
                               "{:.3e}); try more substeps",
                               e.residual, e.tol, *e.energy, *e.energy_tol));
  EXPECT_LE(e.residual, e.tol);
  EXPECT_NEAR(*e.energy, 1e-10, 1e-15);
  EXPECT_NEAR(*e.energy_tol, 1e-22, 1e-27);

  // The residual exceeds its tolerance while the energy, 0.5 against 2.0, is within its own. The
  // message follows the residual and leaves the energy out even though the record holds one.
  const CorotError fixed(CorotError::NotConverged{{}, 2, 4, 30, 1.23456e-5, 1e-10, 0.5, 2.0});
  EXPECT_EQ(fixed.message(),
            "corot Newton: no convergence in substep 2/4 after 30 iterations (residual 1.235e-5 > "
            "tol 1.000e-10); try more substeps");
  // Here the residual passes and the energy does not, so both pairs of numbers appear.
  EXPECT_EQ(CorotError(CorotError::NotConverged{{}, 1, 1, 1, 1e-11, 1e-10, 0.5, 1e-12}).message(),
            "corot Newton: no convergence in substep 1/1 after 1 iterations (residual 1.000e-11 "
            "within tol 1.000e-10, but energy 5.000e-1 > tol 1.000e-12); try more substeps");
  // Stopped by the rotation chart, more substeps are no advice.
  EXPECT_EQ(CorotError(CorotError::NotConverged{{}, 15, 16, 18, 2.015e6, 3.445e-3, {}, {}, 3.19872})
                .message(),
            "corot Newton: no convergence in substep 15/16 after 18 iterations (residual 2.015e6 > "
            "tol 3.445e-3): a node rotates past 3.1016 rad (pi - 0.04; a trial reached 3.1987 rad), "
            "the limit of the element's rotation chart, which neither more substeps nor a finer "
            "mesh pass");
}

TEST(CorotSolve, ResidualScaleKeepsTheElementForcesWhereTheyCancel) {
  // The snap truss pressed flat: each bar carries EA (l0 - a) / l0 in compression, and at the
  // apex the two bars' forces cancel. The scale is that bar force, not the vanishing sum.
  CorotModel cm = corot_model_build(testing::snap_truss()).value();
  std::vector<double> u(cm.n_free, 0.0);
  // u is indexed by equation number, so the full DOF, component 2 of the third node, is translated
  // through the equation map first. The map entry is optional, being empty for a blocked DOF, and
  // may be dereferenced here because the apex can move vertically. Moving it by -H brings it level
  // with the supports.
  u[*cm.dofs.eq[6 * 2 + 2]] = -testing::kTrussH;
  std::vector<double> full(cm.n_full), force_full(cm.n_full), r(cm.n_free);
  const auto states = corot_element_states(cm, u, full).value();
  // A zero external load keeps the load out of the scale, so whatever scale results comes from the
  // element forces.
  const std::vector<double> p(cm.n_free, 0.0);
  const ResidualNorms norms = corot_residual(cm, states, p, force_full, r);
  const double l0 = std::hypot(testing::kTrussA, testing::kTrussH);
  // Flattening shortens a bar from l0, the hypotenuse of half span and rise, to the half span. The
  // strain is (l0 - a) / l0, and EA times it is the axial force. Both bars are then horizontal and
  // push against each other.
  const double bar = testing::kTrussEA * (l0 - testing::kTrussA) / l0;
  EXPECT_LT(norms.residual, 1e-9 * bar);
  EXPECT_NEAR(norms.scale, bar, 1e-9 * bar);
}

TEST(CorotSolve, LineSearchHalvesUntilTheTrialIsBetter) {
  // The first Newton step twists by 10: alpha 1 leaves the rotation chart, 1/2 and 1/4 trip
  // the local-rotation guard, 1/8 (twist 1.25) lowers the residual to 10 - 1.25, the torque
  // being the twist.
  CorotOptions o;
  o.max_iterations = 1;
  const auto taken = solve_nonlinear(twisted_bar(10.0), o);
  // Trials run at twists 10, 5, 2.5 and 1.25. The fourth is the first one accepted, and it ends
  // the single iteration allowed, so the solve stops with a residual of 8.75.
  ASSERT_FALSE(taken.has_value());
  const auto& record = std::get<CorotError::NotConverged>(taken.error().value);
  ASSERT_EQ(record.residual_trace.size(), 2u);
  EXPECT_NEAR(record.residual_trace[1], 10.0 - 1.25, 1e-12);

  // With a limit of 3 the search gives up after 1, 1/2 and 1/4, before it reaches the acceptable
  // 1/8. No trial is accepted, so the trace keeps just the entry residual of 10, yet the failed
  // iteration still counts.
  o.max_backtracks = 3;
  const auto exhausted = solve_nonlinear(twisted_bar(10.0), o);
  ASSERT_FALSE(exhausted.has_value());
  const auto& failed = std::get<CorotError::NotConverged>(exhausted.error().value);
  EXPECT_EQ(failed.residual_trace, std::vector<double>{10.0});
  EXPECT_EQ(failed.iterations, 1u);
  EXPECT_EQ(exhausted.error().message(),
            "corot Newton: no convergence in substep 1/1 after 1 iterations (residual 1.000e1 > "
            "tol 1.000e-9); try more substeps");
}

TEST(CorotSolve, OneSymbolicAnalysisPerSolve) {
  model::Nodal force{};
  force.fz = -2e4;
  TangentFactor factor;
  // The factor is passed in so that its counter can be read afterwards. The tangent's values
  // change between iterations but its sparsity pattern does not, so one symbolic analysis serves
  // all substeps.
  const auto r = solve_nonlinear(cantilever(10, kL, force), with_substeps(4), factor);
  ASSERT_TRUE(r.has_value());
  // More iterations than substeps means that at least one substep iterated more than once, so the
  // single analysis below is not just the result of a solve with few steps.
  EXPECT_GT(r->iterations, 4u);
  EXPECT_EQ(factor.symbolic_analyses, 1u);
}

TEST(CorotSolve, ElementFeaturesAreCarried) {
  model::Nodal force{};
  force.fz = -2e4;
  force.fy = 1e4;
  const model::Model plain = cantilever(4, 4.0, force);
  model::Model zero_offsets = plain;
  // An explicit zero offset has to give bit-identical displacements to no offset at all, hence the
  // exact comparison instead of a tolerance.
  zero_offsets.bars[1].ecc_or = model::Vec3{};
  const auto a = solve_nonlinear(plain, CorotOptions{});
  const auto b = solve_nonlinear(zero_offsets, CorotOptions{});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->u_full, b->u_full);

  model::Model featured = plain;
  featured.bars[1].ecc_ex = model::Vec3{0.0, 0.0, 0.2};
  featured.bars[2].releases.ry_or = true;
  featured.bars[2].releases.rz_or = true;
  // The hinge at node 3 would turn the outer two bars into a mechanism: prop node 4.
  featured.supports.push_back({4, {true, true, true, false, false, false}, model::Rigid{}, std::nullopt});
  featured.bars[3].soil = model::SoilProps{1e6, 0.0, 2e6, 0.0};
  const auto cm = corot_model_build(featured);
  ASSERT_TRUE(cm.has_value());
  ASSERT_TRUE(cm->elements[1].offsets.has_value());
  // Giving an offset at one end creates the pair, with the other end's offset zero. The chord then
  // runs from end to end of the offsets: 1 along x and 0.2 along z, a length of 1.0198.
  EXPECT_EQ(cm->elements[1].offsets->ecc_or, (model::Vec3{}));
  EXPECT_EQ(cm->elements[1].x2.z, 0.2);
  EXPECT_NEAR(cm->elements[1].l0, std::hypot(1.0, 0.2), 1e-15);
  for (std::size_t k = 0; k < 12; ++k) {
    // Local DOFs 4 and 5 are the rotations about y and z at the bar's origin, the two released
    // ones. A released rotation carries no moment and causes none, so its row and column vanish;
    // one is checked by row and the other by column.
    EXPECT_EQ(cm->elements[2].k_local(4, k), 0.0);
    EXPECT_EQ(cm->elements[2].k_local(k, 5), 0.0);
  }
  EXPECT_EQ(cm->elements[2].k_def(2, 2), 0.0);
  EXPECT_FALSE(cm->elements[0].k_soil.has_value());
  ASSERT_TRUE(cm->elements[3].k_soil.has_value());
  // The clamped first node's DOFs take no triplets.
  EXPECT_EQ(cm->scatter[0].size(), 36u);
  // A bar with both ends free contributes its whole 12 x 12 matrix, 144 entries. The first bar
  // keeps the 6 x 6 block of its free end, 36. Blocked DOFs still count in n_full, which is 5
  // nodes times 6.
  EXPECT_EQ(cm->scatter[1].size(), 144u);
  EXPECT_EQ(cm->n_full, 30u);
  const auto solved = solve_nonlinear(featured, CorotOptions{});
  EXPECT_TRUE(solved.has_value()) << solved.error().message();

  model::Model soil_zero = plain;
  // Soil properties that are all zero count as no soil, so the element gets no soil matrix.
  soil_zero.bars[0].soil = model::SoilProps{};
  EXPECT_FALSE(corot_model_build(soil_zero)->elements[0].k_soil.has_value());
}

}  // namespace
}  // namespace ksn::analysis
