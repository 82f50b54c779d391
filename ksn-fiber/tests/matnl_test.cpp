// The material-nonlinear frame solve: linear reproduction, elastic fibre cantilever,
// collapse loads of a cantilever and a fixed-ended beam, the tangent after yielding, substeps
// and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "frames.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/fiber/matnl.hpp"

namespace {

using namespace ksn;
using namespace ksn::fiber;
using namespace ksn::fiber::testing;

// Caps low enough that a load beyond collapse fails quickly.
MaterialNlOptions quick(std::size_t substeps) {
  MaterialNlOptions o;
  o.substeps = substeps;
  o.max_backtracks = 8;
  // Both lists are filled by position, so reordering the fields of these option structs would
  // change what each number controls here.
  o.element = {30, 1e-12, 8, 1e-3};
  o.section = {60, 1e-12, 10, 1e-3};
  return o;
}

// One bar from x = 0 to kSpan, held at node 1 and loaded at node 2. A positive p pushes towards
// negative z, so the tip displacement comes out negative and the root's vertical reaction
// positive. With p = 0 the load entry stays in the list with zero components.
model::Model cantilever(double p) {
  model::Model m = beam({0.0, kSpan});
  fix(m, 1);
  m.load_cases[0].loads.push_back(model::Nodal{2, 0, 0, -p, 0, 0, 0});
  return m;
}

// With an empty spec list no bar has fibres, so the solve has to land on the answer of the linear
// static solver.
TEST(MaterialNl, LinearFrameReproducesTheStaticSolve) {
  model::Model m = beam({0.0, 2.0, 5.0, 6.0});
  // Raising node 3 by 1 puts the second and third bars at an angle, so axial force and bending
  // interact instead of staying in separate equations.
  m.nodes[2].pos.z = 1.0;
  fix(m, 1);
  fix(m, 4);
  m.load_cases[0].loads.push_back(model::Nodal{2, 1e4, -2e4, 3e4, 1e3, 0, 0});
  m.load_cases[0].loads.push_back(model::Nodal{3, 0, 0, -5e4, 0, 2e3, 0});
  const auto linear = *analysis::solve_static(m);
  MaterialNlOptions options;
  options.substeps = 3;
  const MaterialNlResults r = *material_nl_solve(m, {}, options);
  // A linear frame is solved by one Newton iteration per substep, hence three iterations for three
  // substeps.
  EXPECT_EQ(r.iterations, 3u);
  const std::vector<double>& u = linear.cases[0].u_full;
  // The tolerance is scaled by the largest displacement component, because held components are
  // zero and would leave a per-component relative tolerance nothing to work with.
  double scale = 0.0;
  for (double x : u) scale = std::max(scale, std::abs(x));
  for (std::size_t i = 0; i < u.size(); ++i) EXPECT_NEAR(r.displacements[i], u[i], 1e-12 * scale);
  EXPECT_EQ(r.node_ids, (std::vector<std::int64_t>{1, 2, 3, 4}));
  // Forces are reported for bars with a fibre spec, and this model has none.
  EXPECT_TRUE(r.bar_forces.empty());
}

TEST(MaterialNl, ElasticFibreCantilever) {
  const double p = 1e3;
  const std::vector<FiberSpec> specs{fibre_bar(1)};
  const MaterialNlResults r = *material_nl_solve(cantilever(p), specs, {});
  // Displacements come six per node in node order, so node 2 starts at index 6 and its z
  // translation is at 6 + 2.
  const double tip = r.displacements[6 + 2];
  EXPECT_NEAR(tip, -p * kSpan * kSpan * kSpan / (3 * fibre_ei()), 1e-9 * std::abs(tip));
  ASSERT_EQ(r.bar_forces.size(), 1u);
  EXPECT_EQ(r.bar_forces[0].first, 1);
  // The default options give the bar five stations. The first lies at xi = 0, the held end, where
  // the moment of this cantilever is largest.
  EXPECT_EQ(r.section_states[0].second.size(), 5u);
  EXPECT_EQ(r.section_states[0].second.front().xi, 0.0);
  EXPECT_NEAR(r.reactions[2], p, 1e-9 * p);
}

// The root moment is P·L, so the cantilever collapses at P = Mp / L. Loads 1 % below and 1 % above
// that value must fall on opposite sides of the solver's limit.
TEST(MaterialNl, CantileverCollapse) {
  const double mp = plastic_moment();
  const std::vector<FiberSpec> specs{fibre_bar(1)};
  const MaterialNlOptions options = quick(4);
  const auto solved = material_nl_solve(cantilever(0.99 * mp / kSpan), specs, options);
  ASSERT_TRUE(solved.has_value()) << solved.error().message();
  const MaterialNlResults& below = *solved;
  // The root moment is P·L, reached through the basic forces of the element.
  const Vec6& q = below.bar_forces[0].second;
  EXPECT_NEAR(std::abs(q[4]), 0.99 * mp, 1e-6 * mp);
  EXPECT_LE(std::abs(q[4]), mp);
  // The support moment about y gives the root moment a second time, from the reactions, so the bar
  // forces and the reactions must agree on it.
  EXPECT_NEAR(std::abs(below.reactions[4]), 0.99 * mp, 1e-6 * mp);
  // No station may carry more than the plastic moment; the 1e-12 margin only absorbs rounding.
  for (const auto& st : below.section_states[0].second) EXPECT_LE(std::abs(st.resultants.my), mp * (1 + 1e-12));

  // Four equal substeps reach 0.2525, 0.505, 0.7575 and 1.01 times the collapse load. Only the
  // last is beyond it, which is why the message must name substep 4/4.
  auto above = material_nl_solve(cantilever(1.01 * mp / kSpan), specs, options);
  ASSERT_FALSE(above.has_value());
  const std::string text = above.error().message();
  // rfind with start position 0 tests for a prefix, which leaves the iteration count that follows
  // open.
  EXPECT_EQ(text.rfind("material-NL Newton: no convergence in substep 4/4 after ", 0), 0u) << text;
  EXPECT_NE(text.find("the load exceeds the collapse load"), std::string::npos) << text;
}

// The tangent is reassembled from the members' current states: the tip's vertical stiffness
// starts at the elastic 12EI/L³ and drops once the root yields.
TEST(MaterialNl, TangentFollowsYielding) {
  const double mp = plastic_moment();
  const std::vector<FiberSpec> specs{fibre_bar(1)};
  const auto tip_stiffness = [&](double p) {
    // This overload also fills a profile, whose last_tangent holds the stiffness matrix looked at
    // below.
    MaterialNlProfile profile;
    const auto solved = material_nl_solve(cantilever(p), specs, quick(4), profile);
    EXPECT_TRUE(solved.has_value()) << solved.error().message();
    // An ASSERT cannot be used in a lambda that returns a double, so a failed solve is recorded by
    // EXPECT and yields NaN. NaN fails both comparisons below, so it cannot pass for a stiffness.
    if (!solved) return std::numeric_limits<double>::quiet_NaN();
    const solver::CscMatrix& k = profile.last_tangent;
    const std::size_t uz = 2;  // the free tip's DOFs are the only equations
    // Compressed column storage: the entries of column uz lie between two consecutive column
    // pointers, and the diagonal is the one whose row is also uz.
    for (std::size_t e = k.col_ptrs()[uz]; e < k.col_ptrs()[uz + 1]; ++e) {
      if (k.row_indices()[e] == uz) return k.values()[e];
    }
    return 0.0;
  };
  // The diagonal entry is the force for a unit tip deflection with the tip's rotation held, hence
  // 12EI/L³. With the rotation free it would be the 3EI/L³ behind the deflection formula of the
  // elastic test.
  const double elastic = 12 * fibre_ei() / (kSpan * kSpan * kSpan);
  EXPECT_NEAR(tip_stiffness(0.1 * mp / kSpan), elastic, 1e-9 * elastic);
  // At 0.99 of the plastic moment the root has yielded, while 0.1 leaves the bar elastic. Half the
  // elastic value is a loose bound that a tangent kept from the start would miss.
  EXPECT_LT(tip_stiffness(0.99 * mp / kSpan), 0.5 * elastic);
}

TEST(MaterialNl, FixedEndedBeamCollapse) {
  const double mp = plastic_moment();
  // The load needs a node at midspan, so the beam is two bars and both get a fibre spec.
  const auto beam_with = [](double p) {
    model::Model m = beam({0.0, kSpan / 2, kSpan});
    fix(m, 1);
    fix(m, 3);
    m.load_cases[0].loads.push_back(model::Nodal{2, 0, 0, -p, 0, 0, 0});
    return m;
  };
  const std::vector<FiberSpec> specs{fibre_bar(1), fibre_bar(2)};
  const MaterialNlOptions options = quick(5);
  // Hinges form at both ends and at midspan. For an end rotation θ the load does P·(L/2)·θ of work
  // and the hinges absorb Mp·(θ + 2θ + θ), which gives P = 8·Mp / L.
  const double collapse = 8 * mp / kSpan;
  EXPECT_TRUE(material_nl_solve(beam_with(0.98 * collapse), specs, options).has_value());
  auto above = material_nl_solve(beam_with(1.02 * collapse), specs, options);
  ASSERT_FALSE(above.has_value());
  // Checking the alternative makes sure the load was refused by failed convergence and not by an
  // input check.
  EXPECT_TRUE(std::holds_alternative<MaterialNlError::NotConverged>(above.error().value)) << above.error().message();
}

TEST(MaterialNl, SubstepsAndTolerances) {
  const std::vector<FiberSpec> specs{fibre_bar(1)};
  MaterialNlOptions options;
  options.substeps = 3;
  const MaterialNlResults zero = *material_nl_solve(cantilever(0.0), specs, options);
  // Without load each substep enters in equilibrium. It records its entry residual of zero and
  // needs no iteration, so the trace has three zeros.
  EXPECT_EQ(zero.residual_trace, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(zero.iterations, 0u);
  const MaterialNlResults loaded = *material_nl_solve(cantilever(1e3), specs, options);
  // Each substep enters with the residual of its load increment, 1e3 / 3.
  EXPECT_NEAR(loaded.residual_trace.front(), 1e3 / 3, 1e-9);
  // A loaded substep records its entry residual and at least one more after iterating, so three
  // substeps give six entries or more.
  EXPECT_GE(loaded.residual_trace.size(), 6u);
  // An absolute floor above the load does not take the entry of a loaded substep for
  // equilibrium: each substep iterates once, and the elastic cantilever lands where the tight
  // tolerances put it.
  options.tol_abs = 1e6;
  const MaterialNlResults loose = *material_nl_solve(cantilever(1e3), specs, options);
  EXPECT_EQ(loose.iterations, 3u);
  EXPECT_EQ(loose.residual_trace.size(), 6u);
  ASSERT_EQ(loose.displacements.size(), loaded.displacements.size());
  for (std::size_t i = 0; i < loose.displacements.size(); ++i) {
    // The tiny absolute term keeps the tolerance above zero for components whose displacement is
    // zero.
    EXPECT_NEAR(loose.displacements[i], loaded.displacements[i], 1e-9 * std::abs(loaded.displacements[i]) + 1e-300);
  }
}

TEST(MaterialNl, NotConvergedText) {
  // The residual and tolerance quoted are the failing step's at its start, read from the last
  // converged state; collapse is named only where the tangent has lost its definiteness.
  MaterialNlError e{MaterialNlError::NotConverged{{}, 2, 3, 7, 1.23456e-4, 5e-9}};
  // The error is built by hand, so the text is tested without a solve. Residual and tolerance are
  // printed with four significant digits: 1.23456e-4 becomes 1.235e-4.
  EXPECT_EQ(e.message(),
            "material-NL Newton: no convergence in substep 2/3 after 7 iterations (residual 1.235e-4 at the step's "
            "start, tolerance 5.000e-9); the iterations did not bring the residual within its tolerance, though no "
            "law softens and the tangent stays positive definite");
  // The trailing flags select the collapse wording; the error above leaves them at their defaults.
  MaterialNlError lost{MaterialNlError::NotConverged{{}, 1, 1, 60, 2e4, 1e-4, false, true}};
  EXPECT_EQ(lost.message(),
            "material-NL Newton: no convergence in substep 1/1 after 60 iterations (residual 2.000e4 at the step's "
            "start, tolerance 1.000e-4); the tangent stiffness is no longer positive definite: the load may be at or "
            "beyond the frame's collapse load");
  MaterialNlError::NotConverged soft{{}, 10, 10, 2, 1e2, 1e-4};
  // A filled softened entry replaces the explanation by one that names the fibre, its station and
  // its bar. The strain is 99 % of the admissible one (0.99 × 0.0035 = 0.003465), so the two
  // numbers in the text can be told apart.
  soft.softened = MaterialNlError::NotConverged::Softened{1, 0, 0.0, 78, -0.0034649999999999998, -0.0035, false, true};
  EXPECT_EQ(MaterialNlError{soft}.message(),
            "material-NL Newton: no convergence in substep 10/10 after 2 iterations (residual 1.000e2 at the step's "
            "start, tolerance 1.000e-4); the solve stops where a law softens, which does not prove the load beyond "
            "collapse: fibre 78 of station 0 (xi = 0) of fiber bar 1 is the one nearest its law's admissible strain "
            "-0.0035 in the last converged state, strained to -3.465e-3 there: the fibre is crushing or rupturing");
}

TEST(MaterialNl, RefusalsInOrder) {
  // Gives "solved" or the error message, so accepted and refused inputs can be compared in the
  // same way.
  const auto text = [](const model::Model& m, const std::vector<FiberSpec>& specs, MaterialNlOptions o = {}) {
    auto r = material_nl_solve(m, specs, o);
    return r ? std::string("solved") : r.error().message();
  };
  const model::Model base = cantilever(1e3);
  MaterialNlOptions o;
  o.max_iterations = 0;
  EXPECT_EQ(text(base, {}, o), "bad material-NL options: max_iterations must be >= 1");
  // The options are reset between cases so that a refusal comes from the one option changed.
  o = {};
  o.tol_abs = -1.0;
  EXPECT_EQ(text(base, {}, o), "bad material-NL options: tol_abs must be finite and >= 0");
  // Negative zero compares equal to zero and therefore passes the check for >= 0.
  o.tol_abs = -0.0;
  EXPECT_EQ(text(base, {}, o), "solved");
  o = {};
  o.corot_composition = true;
  EXPECT_EQ(text(base, {}, o).rfind("corot x material-NL", 0), 0u);

  model::Model two = base;
  // The added case carries no loads, yet it counts: the check looks at the number of cases, not at
  // their content.
  two.load_cases.push_back({2, std::nullopt, {}});
  EXPECT_EQ(text(two, {}),
            "material-NL analysis is nonlinear: exactly one load case is required (got 2; no superposition)");
  model::Model cables = base;
  cables.cables.push_back({1, 1, 2, 4.0, 1e8, 10.0});
  EXPECT_EQ(text(cables, {}).rfind("model carries cable elements", 0), 0u);

  model::Model three = beam({0.0, 1.0, 2.0, 3.0});
  fix(three, 1);
  // The specs are checked in list order and the first bad one is reported. Here the unknown bar 7
  // comes before the repeated bar 2; in the next list the second spec for bar 2 is met before bar
  // 7.
  EXPECT_EQ(text(three, {fibre_bar(7), fibre_bar(2), fibre_bar(2)}), "fiber spec references unknown bar 7");
  EXPECT_EQ(text(three, {fibre_bar(2), fibre_bar(2), fibre_bar(7)}), "bar 2 carries two fiber specs (one per bar)");

  model::Model art = base;
  // The bar gets two unsupported features, a release and an eccentricity, and the release is the
  // one reported.
  art.bars[0].releases.ry_ex = true;
  art.bars[0].ecc_or = model::Vec3{0, 0, 0.1};
  EXPECT_EQ(text(art, {fibre_bar(1)}),
            "fiber bar 1: ART end releases is not in the force-based v1 surface (keep the bar linear or lift the "
            "feature in a follow-up)");
  art.bars[0].releases.ry_ex = false;
  // The eccentricity is still set, but without a fibre spec the bar is linear and may keep it.
  EXPECT_EQ(text(art, {}), "solved");

  model::Model soil = base;
  soil.bars[0].soil = model::SoilProps{};
  EXPECT_EQ(text(soil, {fibre_bar(1)}).rfind("fiber bar 1: Winkler soil is not", 0), 0u);
  model::Model var = base;
  var.sections[0].kind = model::VarPara{};
  EXPECT_EQ(text(var, {fibre_bar(1)}).rfind("fiber bar 1: variable (VAR) section is not", 0), 0u);

  struct SupportCase {
    model::SupportKind kind;
    const char* feature;
  };
  const SupportCase kinds[] = {{model::ElasticDiag{}, "elastic (diagonal) support"},
                               {model::Unilateral{}, "DECOL unilateral support"},
                               {model::ElasticFull{}, "coupled elastic support"}};
  for (const SupportCase& c : kinds) {
    model::Model elastic = base;
    elastic.supports[0].kind = c.kind;
    // The support is also rotated, which is refused on its own further down. The expected text
    // names the support kind, so the kind is checked before the rotation.
    elastic.supports[0].rot_alpha = 0.5;
    EXPECT_EQ(text(elastic, {}).rfind(std::string("support at node 1: ") + c.feature + " \u2014", 0), 0u) << c.feature;
  }

  model::Model rot = base;
  // A rotation that is present but zero is accepted, so the check goes by the value and not by
  // whether one was given.
  rot.supports[0].rot_alpha = 0.0;
  EXPECT_EQ(text(rot, {}), "solved");
  rot.supports[0].rot_alpha = 0.1;
  EXPECT_EQ(text(rot, {}),
            "support at node 1: ROT support frame (rot_alpha) \u2014 material-NL v1 supports are RIGID only "
            "(elastoplastic SUPPORT caps live in solve_static_uplift_plastic)");

  model::Model weight = base;
  // The nodal load is still there; one load of another class is enough to refuse the case.
  weight.load_cases[0].loads.push_back(model::SelfWeight{});
  EXPECT_EQ(text(weight, {}), "load class SelfWeight is not supported by material-NL v1 (nodal forces only)");

  model::Model loose = base;
  loose.nodes.push_back({9, {9.0, 9.0, 9.0}});
  // The second flag leaves component 1 of node 9 free, counting from 0. With no bar attached,
  // nothing would give that equation a stiffness.
  loose.supports.push_back({9, {true, false, true, true, true, true}, model::Rigid{}, std::nullopt});
  EXPECT_EQ(text(loose, {}), "node 9 component 1 is free but no bar attaches to it \u2014 block it with a support");

  // The same model solves without a spec, so this refusal comes from the spec alone: its hinge
  // rule is given no shear rigidities.
  EXPECT_EQ(text(base, {fibre_bar(1, Concentrated{0.0, 0.3})}),
            "fiber bar 1: elastic basic flexibility is singular: a deformation mode has no flexibility source (a "
            "concentrated/hinge rule needs BOTH shear rigidities gasy and gasz \u2014 the complementary bending mode is "
            "otherwise rigid)");
}

}  // namespace
