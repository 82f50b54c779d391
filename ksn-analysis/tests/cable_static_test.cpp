// Cable statics against the elastic catenary in closed form, warm starts and substeps, the
// coupled tangent against finite differences, and the refusal texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cable_fixture.hpp"
#include "ksn/analysis/cable_static.hpp"
#include "ksn/analysis/cable_tangent.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/text/number.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// Turns a failed solve into an exception that carries its message, so a test stops with the reason
// instead of reading an empty result. The warm-start span is only a view, and the caller's vector
// must live through the call.
CableStaticResults solve(const model::Model& m, const CableStaticOptions& o = {},
                         std::optional<std::span<const double>> warm = std::nullopt) {
  auto r = solve_cable_static(m, o, warm);
  if (!r) throw std::runtime_error(r.error().message());
  return std::move(*r);
}

TEST(CableStatic, CatenaryClosedForm) {
  const CableStaticResults r = solve(catenary_model());
  const double h = catenary_h();
  const double l0 = 2.0 * kCableL0;
  // q is the slope at an anchor, half the weight over the horizontal pull: 5100 / 14476.853, about
  // 0.352.
  const double q = kCableW * l0 / (2.0 * h);
  // Catenary depth for that slope, plus the stretch under the cable's own weight, which is only
  // about 1.3e-7 at this EA.
  const double sag = h / kCableW * (std::sqrt(1.0 + q * q) - 1.0) + kCableW * l0 * l0 / (8.0 * kCableEa);
  // Pinned numbers guard the closed form itself, so that an error in the bisection helper cannot
  // pass by agreeing with the solver.
  EXPECT_NEAR(h, 14476.853, 1e-3);
  EXPECT_NEAR(sag, 8.720647, 1e-6);
  EXPECT_NEAR(*r.results.node_disp(0, 3, 2), -sag, 1e-9);
  EXPECT_NEAR(*r.results.node_disp(0, 3, 0), 0.0, 1e-9);
  ASSERT_EQ(r.cables.size(), 2u);
  // At an anchor the tension combines the horizontal pull with half the weight, 5100.
  const double t_anchor = std::hypot(h, kCableW * l0 / 2.0);
  EXPECT_NEAR(t_anchor, 15348.918, 1e-3);
  for (const CableForceRow& row : r.cables) {
    EXPECT_NEAR(row.h, h, 1e-6 * h);
    EXPECT_EQ(row.regime, elements::CableRegime::Exact);
    EXPECT_NEAR(row.f1.x + row.f2.x, 0.0, 1e-6);
    EXPECT_NEAR(row.f1.y + row.f2.y, 0.0, 1e-6);
    // The end forces are what the cable does to its nodes, so their sum points down and equals the
    // weight of one cable, 5100.
    EXPECT_NEAR(row.f1.z + row.f2.z, -kCableW * kCableL0, 1e-6);
  }
  // Cable 1 runs A to C and cable 2 C to B, so the anchor end is t1 in the first and t2 in the
  // second. At C the curve is level and the tension is the horizontal pull alone.
  EXPECT_NEAR(r.cables[0].t1, t_anchor, 1e-6 * h);
  EXPECT_NEAR(r.cables[0].t2, h, 1e-6 * h);
  EXPECT_NEAR(r.cables[1].t1, h, 1e-6 * h);
  EXPECT_NEAR(r.cables[1].t2, t_anchor, 1e-6 * h);
  // The anchors carry the whole weight and the horizontal pull, C carries nothing.
  EXPECT_NEAR(*r.results.reaction(0, 1, 2) + *r.results.reaction(0, 2, 2), kCableW * l0, 1e-6);
  EXPECT_NEAR(*r.results.reaction(0, 1, 0), -h, 1e-6 * h);
  for (std::size_t d = 0; d < 3; ++d) EXPECT_NEAR(*r.results.reaction(0, 3, d), 0.0, 1e-5);
  EXPECT_TRUE(r.results.cases[0].non_superposable);
  EXPECT_GT(r.iterations, 0u);
}

TEST(CableStatic, WarmStartAndSubsteps) {
  model::Model m = catenary_model();
  m.load_cases[0].loads.push_back(model::Nodal{3, 0.0, 0.0, -2000.0});
  const CableStaticResults cold = solve(m);
  const std::vector<double> u = cold.results.cases[0].u_full;
  const CableStaticResults warm = solve(m, {}, std::span<const double>(u));
  // The start already meets the tolerance, so no step is taken. That is what allows exact equality
  // for displacements, reactions and cable forces below.
  EXPECT_EQ(warm.iterations, 0u);
  EXPECT_EQ(warm.results.cases[0].u_full, u);
  EXPECT_EQ(warm.results.cases[0].reactions, cold.results.cases[0].reactions);
  EXPECT_EQ(warm.cables[0].f1.z, cold.cables[0].f1.z);

  CableStaticOptions four;
  four.substeps = 4;
  const CableStaticResults stepped = solve(m, four);
  // Loading in four steps must end in the same state; the path differs, so the values agree to a
  // tolerance and not bit for bit.
  for (std::size_t i = 0; i < u.size(); ++i) EXPECT_NEAR(stepped.results.cases[0].u_full[i], u[i], 1e-8);
  EXPECT_NEAR(stepped.cables[0].h, cold.cables[0].h, 1e-8 * cold.cables[0].h);
}

/// Free-DOF residual F − K u − c of the catenary model at free values u.
std::vector<double> residual_at(const model::Model& m, const assembly::DofMap& dofs,
                                const assembly::SupportFrames& frames, std::span<const double> u) {
  std::vector<double> full(6 * m.nodes.size(), 0.0);
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (dofs.eq[i]) full[i] = u[*dofs.eq[i]];
  }
  for (std::size_t p = 0; p < m.nodes.size(); ++p) {
    // A node with a support frame holds its values in that frame, so they are turned to global
    // axes before the cable geometry is evaluated. The product goes through g because an output
    // row reads the six inputs, which must not be overwritten yet.
    if (!frames[p]) continue;
    std::array<double, 6> g{};
    for (std::size_t r = 0; r < 6; ++r) {
      for (std::size_t c = 0; c < 6; ++c) g[r] += (*frames[p])(r, c) * full[6 * p + c];
    }
    std::copy(g.begin(), g.end(), full.begin() + static_cast<std::ptrdiff_t>(6 * p));
  }
  const auto index = m.validate().value();
  const auto states = cable_states_at(m.cables, index.nodes, model_node_positions(m.nodes), full, {}).value();
  std::vector<double> on_nodes(full.size(), 0.0);
  for (const CableElementState& s : states) {
    // Forces are brought back to the node's frame, since the equations of a node with a turned
    // support are written there.
    add_node_force_in_frame(on_nodes, frames, s.anchor1, s.solution.f1);
    add_node_force_in_frame(on_nodes, frames, s.anchor2, s.solution.f2);
  }
  // No load or frame stiffness is added: the catenary has no bars, and a constant load would
  // cancel in the differences taken from this residual.
  std::vector<double> r(dofs.n_free, 0.0);
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (dofs.eq[i]) r[*dofs.eq[i]] += on_nodes[i];
  }
  return r;
}

TEST(CoupledTangent, MatchesTheResidualJacobian) {
  for (const std::optional<double> alpha : {std::optional<double>{}, std::optional<double>{0.3}}) {
    const model::Model m = catenary_model(alpha);
    model::Model loaded = m;
    // The load has a part in each direction, so the tangent is tested at a state that is displaced
    // out of the cable's plane as well. m itself stays unloaded.
    loaded.load_cases[0].loads.push_back(model::Nodal{3, 300.0, -500.0, -2000.0});
    const CableStaticResults r = solve(loaded);
    const auto index = m.validate().value();
    const auto dofs = assembly::DofMap::build(m, index).value();
    const auto frames = assembly::support_frames(m, index);
    const std::vector<double>& u_full = r.results.cases[0].u_full;
    const auto states = cable_states_at(m.cables, index.nodes, model_node_positions(m.nodes), u_full, {}).value();
    // An empty frame stiffness leaves the cable blocks as the only source of triplets.
    const solver::CscMatrix k_frame = solver::CscMatrix::from_triplets(dofs.n_free, dofs.n_free, {}).value();
    const auto triplets = coupled_tangent_triplets(k_frame, states, frames, dofs);
    // Two cables with one free end each give 2 x 9 entries. The blocks that touch a fixed anchor
    // have no equation and drop out.
    EXPECT_EQ(triplets.size(), 18u);
    const auto kt = solver::CscMatrix::from_triplets(dofs.n_free, dofs.n_free, triplets).value();

    std::vector<double> u(dofs.n_free, 0.0);
    for (std::size_t i = 0; i < u_full.size(); ++i) {
      if (dofs.eq[i]) u[*dofs.eq[i]] = u_full[i];
    }
    if (alpha) {
      // Free values are in C's support frame: u_frame = Rᵀ u_global.
      const double c = std::cos(*alpha), s = std::sin(*alpha);
      // Node 3 is at storage position 2, so its translations are entries 12 to 14. The vertical
      // one is the same in both frames and was copied by the loop above.
      u[0] = c * u_full[12] + s * u_full[13];
      u[1] = -s * u_full[12] + c * u_full[13];
    }
    const double step = 1e-6;
    for (std::size_t j = 0; j < dofs.n_free; ++j) {
      std::vector<double> up = u, um = u;
      up[j] += step;
      um[j] -= step;
      const auto rp = residual_at(m, dofs, frames, up);
      const auto rm = residual_at(m, dofs, frames, um);
      std::vector<double> col(dofs.n_free, 0.0), e(dofs.n_free, 0.0);
      e[j] = 1.0;
      kt.multiply(e, col);
      for (std::size_t i = 0; i < dofs.n_free; ++i) {
        // The tangent is minus the derivative of the residual, hence the leading sign; the central
        // difference has an error of second order in the step.
        const double fd = -(rp[i] - rm[i]) / (2.0 * step);
        EXPECT_NEAR(col[i], fd, 1e-5 * std::fabs(kt.values()[0]) + 1e-3) << i << "," << j;
      }
    }
  }
}

TEST(CoupledTangent, RotatedFrameRotatesTheEntriesAndZeroLeavesThem) {
  const model::Model plain = catenary_model();
  const model::Model zero = catenary_model(0.0);
  const model::Model turned = catenary_model(0.5);
  const auto tangent = [](const model::Model& m) {
    const auto index = m.validate().value();
    const auto dofs = assembly::DofMap::build(m, index).value();
    const auto frames = assembly::support_frames(m, index);
    std::vector<double> u(18, 0.0);
    // Entry 14 is C's vertical displacement. A lowering of 8 along z is the same state in the
    // three models, because only the support frame differs and it turns about z.
    u[14] = -8.0;
    const auto states = cable_states_at(m.cables, index.nodes, model_node_positions(m.nodes), u, {}).value();
    const auto k = solver::CscMatrix::from_triplets(3, 3, {}).value();
    return coupled_tangent_triplets(k, states, frames, dofs);
  };
  const auto a = tangent(plain);
  EXPECT_EQ(tangent(zero), a);
  const auto b = tangent(turned);
  ASSERT_EQ(a.size(), b.size());
  // Row 0 of the first cable block is the uz-free C... compare the 3 x 3 block sums: Rᵀ K R.
  const double c = std::cos(0.5), s = std::sin(0.5);
  const double r[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
  double k[3][3], kr[3][3];
  // The first nine triplets are the first cable's block. k and kr start without values, so these
  // nine have to fill the nine positions, one each.
  for (std::size_t i = 0; i < 9; ++i) {
    k[a[i].row][a[i].col] = a[i].value;
    kr[b[i].row][b[i].col] = b[i].value;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int p = 0; p < 3; ++p) {
        // r[p][i] takes the transpose, so this sums up entry (i, j) of Rᵀ K R.
        for (int q = 0; q < 3; ++q) sum += r[p][i] * k[p][q] * r[q][j];
      }
      EXPECT_NEAR(kr[i][j], sum, 1e-9 * std::fabs(k[0][0]));
    }
  }

  // The solved state is the same in global axes; the rows stay global.
  const CableStaticResults p = solve(plain);
  const CableStaticResults t = solve(turned);
  for (std::size_t i = 0; i < 18; ++i) {
    EXPECT_NEAR(t.results.cases[0].u_full[i], p.results.cases[0].u_full[i], 1e-9);
    EXPECT_NEAR(t.results.cases[0].reactions[i], p.results.cases[0].reactions[i], 1e-5);
  }
  EXPECT_NEAR(t.cables[0].f2.x, p.cables[0].f2.x, 1e-6);
}

TEST(CableL0Load, MatchesTheFiniteDifferenceAtFixedAnchors) {
  // The chord is about 50.99 against a length of 52: a sagging cable, skew to the axes, so both
  // horizontal directions take part.
  const model::Vec3 a{0.0, 0.0, 0.0}, b{40.0, 30.0, -10.0};
  const double l0 = 52.0, ea = 2e8, w = 80.0;
  const auto at = [&](double len) { return elements::solve_cable_element_3d(a, b, len, ea, w, {}).value(); };
  const elements::CableElementForces s = at(l0);
  const assembly::SupportFrames frames(2);
  // Filled with ones so that leftovers show: the rotation slots must come back as exactly 0.
  std::vector<double> v(12, 1.0);
  cable_l0_load(v, w, 0, 1, s, frames);
  const double h = 1e-5;
  const auto p = at(l0 + h), m = at(l0 - h);
  const double fd[6] = {(p.f1.x - m.f1.x) / (2 * h), (p.f1.y - m.f1.y) / (2 * h), (p.f1.z - m.f1.z) / (2 * h),
                        (p.f2.x - m.f2.x) / (2 * h), (p.f2.y - m.f2.y) / (2 * h), (p.f2.z - m.f2.z) / (2 * h)};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(v[k], fd[k], 1e-4 * std::fabs(fd[0]) + 1e-3);
    EXPECT_NEAR(v[6 + k], fd[3 + k], 1e-4 * std::fabs(fd[0]) + 1e-3);
    EXPECT_EQ(v[3 + k], 0.0);
  }
  // The vertical end forces add up to -w l0, whose derivative by length is -w, here -80; the
  // horizontal ones cancel at any length.
  EXPECT_NEAR(v[2] + v[8], -w, 1e-9 * std::fabs(v[2]));
  EXPECT_NEAR(v[0] + v[6], 0.0, 1e-9 * std::fabs(v[0]));
}

/// A model change and the text the first failing check gives.
struct TextRow {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; they edit a fresh model
  // and fresh options.
  void (*change)(model::Model&, CableStaticOptions&);
  std::string expected;
};

TEST(CableStatic, RefusalTexts) {
  // Rows that break several rules fix the order of the checks: the options come before the missing
  // cables, among them iterations, substeps, backtracks and tolerance in this order, and the
  // missing cables come before the number of cases.
  const TextRow rows[] = {
      {"iterations", [](model::Model& m, CableStaticOptions& o) { m.cables.clear(); o.max_iterations = 0; o.substeps = 0; },
       "bad cable-static options: max_iterations must be >= 1"},
      {"substeps", [](model::Model&, CableStaticOptions& o) { o.substeps = 0; o.max_backtracks = 0; },
       "bad cable-static options: substeps must be >= 1"},
      {"backtracks", [](model::Model&, CableStaticOptions& o) { o.max_backtracks = 0; o.tol_rel = 0.0; },
       "bad cable-static options: max_backtracks must be >= 1"},
      {"tolerance", [](model::Model&, CableStaticOptions& o) { o.tol_rel = NAN; },
       "bad cable-static options: tol_rel must be finite, > 0 and < 1"},
      {"infinite tolerance", [](model::Model&, CableStaticOptions& o) { o.tol_rel = INFINITY; },
       "bad cable-static options: tol_rel must be finite, > 0 and < 1"},
      {"element tolerance after the solve's", [](model::Model&, CableStaticOptions& o) { o.element.tol_rel = NAN; },
       "bad cable-static options: newton_tol_rel must be finite, > 0 and < 1"},
      {"no cables", [](model::Model& m, CableStaticOptions&) { m.cables.clear(); add_case(m, 2, {}); },
       "model has no cable elements: use solve_static (the linear path) — the geometric-NL driver "
       "is not a silent linear fallback"},
      {"two cases", [](model::Model& m, CableStaticOptions&) { add_case(m, 2, {}); },
       "cable statics is nonlinear: exactly one combined load case is required (got 2; no "
       "superposition)"},
      {"no case", [](model::Model& m, CableStaticOptions&) { m.load_cases.clear(); },
       "cable statics is nonlinear: exactly one combined load case is required (got 0; no "
       "superposition)"},
      {"free rotations", [](model::Model& m, CableStaticOptions&) { m.supports[2].blocked = {}; },
       "node 3 component 3 is free but carries no stiffness source (no bar, no spring; cables "
       "carry no moment and no rotational stiffness) — block it with a support"},
  };
  for (const TextRow& row : rows) {
    model::Model m = catenary_model();
    CableStaticOptions o;
    row.change(m, o);
    auto r = solve_cable_static(m, o);
    ASSERT_FALSE(r) << row.name;
    EXPECT_EQ(r.error().message(), row.expected) << row.name;
  }

  const model::Model m = catenary_model();
  const std::vector<double> short_state(5, 0.0);
  EXPECT_EQ(solve_cable_static(m, {}, std::span<const double>(short_state)).error().message(),
            "warm-start displacement vector has length 5 but the model has 18 full DOFs (6 per "
            "node) — the state does not belong to this model");
  std::vector<double> bad_state(18, 0.0);
  // Entry 4 is a rotation of the fixed node 1; a value that no equation uses is still checked.
  bad_state[4] = NAN;
  EXPECT_EQ(solve_cable_static(m, {}, std::span<const double>(bad_state)).error().message(),
            "bad cable-static options: warm-start displacement vector must be finite");
}

TEST(CableStatic, NotConvergedTexts) {
  CableStaticOptions one;
  one.max_iterations = 1;
  auto capped = solve_cable_static(catenary_model(), one);
  ASSERT_FALSE(capped);
  // Residual and tolerance are read back from the error, so the expected text does not depend on
  // their exact values.
  const auto& nc = std::get<CableStaticError::NotConverged>(capped.error().value);
  EXPECT_EQ(capped.error().message(),
            "cable-static Newton: no convergence in substep 1/1 after 1 iterations (residual " +
                text::exp_form(nc.residual, 3) + " > tol " + text::exp_form(nc.tol, 3) +
                "); try more substeps or check for a slack-degenerate (e.g. weightless compressed) "
                "cable");

  // A weightless cable cannot push: the load drives it slack and every trial toward
  // equilibrium is refused.
  model::Model slack = empty_frame();
  add_node(slack, 1, 0.0, 0.0, 0.0);
  add_node(slack, 2, 50.0, 0.0, 0.0);
  add_support(slack, 1, kFixed);
  add_support(slack, 2, kRotationsBlocked);
  // The cable is 0.03 short of the chord and starts with a tension of about 600, but the load
  // draws node 2 toward node 1 just as the cable does.
  slack.cables.push_back(model::CableElement{1, 1, 2, 49.97, 1e6, 0.0});
  add_case(slack, 1, {model::Nodal{2, -1000.0, 0.0, 0.0}});
  auto r = solve_cable_static(slack, {});
  ASSERT_FALSE(r);
  ASSERT_TRUE(std::holds_alternative<CableStaticError::NotConverged>(r.error().value)) << r.error().message();
  EXPECT_TRUE(r.error().message().starts_with("cable-static Newton: no convergence in substep 1/1 after "));
}

}  // namespace
}  // namespace ksn::analysis
