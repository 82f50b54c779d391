// Saved tangent states: the three constructors with their refusals in order, the working model,
// the axial forces of the state, the provenance gate, and the influence line about a tangent
// against the ordinary influence line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cable_fixture.hpp"
#include "influence_fixture.hpp"
#include "ksn/analysis/cable_tangent.hpp"
#include "ksn/analysis/phasing_state.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/analysis/tangent_state.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/canonical.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// Checks how a solved state is frozen into a TangentState and then reused for influence lines. A
// state comes from a static case, a cable solve or a phasing snapshot, and the saved operator or
// the line drawn from it is compared with one built by another route. Several refusal tests break
// two rules at once, so that the order of the checks is fixed as well as the text. The saved
// fingerprint ties a tangent to the model it was taken from, and influence_line_about refuses it
// with another.
const std::string kRefused = "saved tangent refused: ";

/// The 10-bar beam with one downward load at midspan.
model::Model loaded_beam() {
  model::Model m = simple_beam();
  add_case(m, 1, {model::Nodal{6, 0.0, 0.0, -1e4}});
  return m;
}

// Compares size, sparsity pattern and values without tolerance, so both matrices must hold the
// same bits. When the sizes differ, the ASSERT leaves this helper alone; the calling test goes on.
void expect_same_matrix(const solver::CscMatrix& a, const solver::CscMatrix& b) {
  ASSERT_EQ(a.n(), b.n());
  EXPECT_TRUE(std::ranges::equal(a.col_ptrs(), b.col_ptrs()));
  EXPECT_TRUE(std::ranges::equal(a.row_indices(), b.row_indices()));
  EXPECT_TRUE(std::ranges::equal(a.values(), b.values()));
}

TEST(TangentOfStaticCase, SavesTheCaseWithTheFrameStiffness) {
  const model::Model m = loaded_beam();
  const Results r = solve_static(m).value();
  EXPECT_EQ(TangentState::of_static_case(m, r, 1).error().message(),
            "assembly error: unsupported: tangent: case index 1 out of range (1 cases)");
  const TangentState t = TangentState::of_static_case(m, r, 0).value();
  const PreparedSystem p = prepare_linear_system(m, m.validate().value()).value();
  expect_same_matrix(t.op, p.stiffness);
  EXPECT_EQ(t.dof_map.n_free, p.dof_map.n_free);
  EXPECT_EQ(t.state.u_full, r.cases[0].u_full);
  // The source text carries the case id, here 1, and not the index 0 passed in.
  EXPECT_EQ(t.source.text(), "static_case:1");
  EXPECT_EQ(t.fingerprint, model::model_fingerprint(m));
  EXPECT_TRUE(t.converged);
  EXPECT_FALSE(t.regularized);
  EXPECT_FALSE(t.staged.has_value());
  const auto working = t.working_model(m);
  // The addresses are compared: without staged data the working model is the caller's own object,
  // not a copy, so m must outlive working.
  EXPECT_EQ(&model_of(working), &m);

  Results synthesised = r;
  synthesised.cases[0].case_id = kSynthesizedCaseId;
  EXPECT_EQ(TangentState::of_static_case(m, synthesised, 0)->source.text(), "static_case:-1");
  // A model with cables keeps the frame operator alone.
  model::Model cabled = m;
  cabled.cables.push_back(model::CableElement{1, 1, 11, 10.5, 1e8, 10.0});
  expect_same_matrix(TangentState::of_static_case(cabled, r, 0)->op, p.stiffness);
}

TEST(TangentStateBarForces, AreTensionPositiveAndCheckTheLayout) {
  model::Model m = empty_frame();
  add_node(m, 1, 0.0, 0.0, 0.0);
  add_node(m, 2, 4.0, 0.0, 0.0);
  add_bar(m, 1, 1, 2);
  add_support(m, 1, kFixed);
  add_support(m, 2, {false, true, true, true, true, true});
  add_case(m, 1, {model::Nodal{2, 5e3, 0.0, 0.0}});
  const Results r = solve_static(m).value();
  // Node 1 is held and node 2 is pulled by 5e3 along +x, away from it, so the bar is in tension
  // and its force is +5e3 whatever its section.
  const auto n = TangentState::state_bar_forces(m.bars, m.bars, r.cases[0], {}).value();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_NEAR(n[0], 5e3, 1e-6);
  model::Model more = m;
  add_bar(more, 2, 2, 1);
  EXPECT_EQ(TangentState::state_bar_forces(more.bars, more.bars, r.cases[0], {}).error().message(),
            "phasing snapshot field tangent.state.bar_forces has length 1 but the model layout requires 2 — the "
            "snapshot does not fit this model");
  std::vector<model::Bar> stranger = m.bars;
  // Only the working list is renumbered, so the lookup by id finds no bar 9 in the pool, although
  // the position would fit.
  stranger[0].id = 9;
  EXPECT_EQ(TangentState::state_bar_forces(m.bars, stranger, r.cases[0], {}).error().message(),
            "assembly error: unsupported: tangent: working-model bar 9 is not in the model's bar pool");
}

TEST(TangentOfCableState, RefusesInOrderAndCouplesTheCables) {
  const model::Model beam = loaded_beam();
  // The same empty results are given to a model without cables and to one with them. The first
  // call must name the missing cables, the second the empty results, which fixes the order of the
  // two checks.
  EXPECT_EQ(TangentState::of_cable_state(beam, CableStaticResults{Results({}, beam.nodes), {}, 0}, {}).error().message(),
            "assembly error: unsupported: of_cable_state on a cable-free model: the coupled tangent degenerates to "
            "the frame operator — use of_static_case");
  const model::Model m = catenary_model();
  EXPECT_EQ(TangentState::of_cable_state(m, CableStaticResults{Results({}, m.nodes), {}, 0}, {}).error().message(),
            "assembly error: unsupported: of_cable_state: empty results");
  const CableStaticResults solved = solve_cable_static(m, {}).value();
  model::Model extra = m;
  // A fourth node makes the layout 4 * 6 = 24 entries, while the solved state holds 3 * 6 = 18.
  add_node(extra, 4, 20.0, 5.0, 0.0);
  add_support(extra, 4, kFixed);
  EXPECT_EQ(TangentState::of_cable_state(extra, solved, {}).error().message(),
            "phasing snapshot field cable-state u_full has length 18 but the model layout requires 24 — the "
            "snapshot does not fit this model");
  const TangentState t = TangentState::of_cable_state(m, solved, {}).value();
  EXPECT_EQ(t.source.text(), "cable_state:1");
  // The catenary has no bar: node C's three translations carry the two cables' tangents alone.
  const model::ModelIndex index = m.validate().value();
  const assembly::DofMap dofs = assembly::DofMap::build(m, index).value();
  const assembly::SupportFrames frames = assembly::support_frames(m, index);
  const auto cables = cable_states_at(m.cables, index.nodes, model_node_positions(m.nodes),
                                      solved.results.cases[0].u_full, {})
                          .value();
  // An empty frame matrix of the right size lets coupled_tangent_triplets contribute the cable
  // terms alone.
  const solver::CscMatrix no_frame = solver::CscMatrix::from_triplets(dofs.n_free, dofs.n_free, {}).value();
  const auto triplets = coupled_tangent_triplets(no_frame, cables, frames, dofs);
  ASSERT_EQ(t.op.n(), 3u);
  expect_same_matrix(t.op, solver::CscMatrix::from_triplets(3, 3, triplets).value());
  // The equality above would also hold for two matrices of zeros, so one entry is checked to carry
  // stiffness.
  EXPECT_GT(t.op.values()[0], 0.0);
}

TEST(TangentOfCableState, IsLinearisedAtTheLengthsItsStateWasSolvedWith) {
  // A reglage or a form finding hands back a state solved at lengths of its own: the tangent
  // must be that of the state's cables, not of the model's unadjusted ones.
  const model::Model m = catenary_model();
  model::Model adjusted = m;
  // Shortens one cable by 0.5 in the copy alone; m keeps its length, so the two models describe
  // different cables at the same displacements.
  adjusted.cables[0].l0 -= 0.5;
  const CableStaticResults solved = solve_cable_static(adjusted, {}).value();
  const TangentState t = TangentState::of_cable_state(m, solved, {}).value();
  // Both calls take the same solved state and differ only in the model. Equal operators mean that
  // the lengths come from the state and not from the l0 of the model passed in.
  expect_same_matrix(t.op, TangentState::of_cable_state(adjusted, solved, {}).value().op);
  // The model's own lengths at the same displaced anchors give another matrix.
  const model::ModelIndex index = m.validate().value();
  const assembly::DofMap dofs = assembly::DofMap::build(m, index).value();
  const auto unadjusted = cable_states_at(m.cables, index.nodes, model_node_positions(m.nodes),
                                          solved.results.cases[0].u_full, {})
                              .value();
  const solver::CscMatrix no_frame = solver::CscMatrix::from_triplets(dofs.n_free, dofs.n_free, {}).value();
  const solver::CscMatrix wrong =
      solver::CscMatrix::from_triplets(3, 3,
                                       coupled_tangent_triplets(no_frame, unadjusted,
                                                                assembly::support_frames(m, index), dofs))
          .value();
  // Guards the equality above: if the change of 0.5 hardly moved the tangent, using the wrong
  // lengths would pass unseen. The first stored value has to differ by more than a thousandth of
  // the right one.
  EXPECT_GT(std::fabs(wrong.values()[0] - t.op.values()[0]), 1e-3 * std::fabs(t.op.values()[0]));
}

TEST(TangentOfCableState, RefusesAStateOfAnotherStructure) {
  const model::Model m = catenary_model();
  const CableStaticResults solved = solve_cable_static(m, {}).value();
  // An inextensible catenary keeps its shape under any weight: a moved anchor is what changes it.
  model::Model moved = m;
  // Only the copy is moved and solved. Its result is then offered with the unmoved m, where the
  // cable forces no longer balance at the free node.
  moved.nodes[2].pos.z = -1.0;
  const std::string prefix = "assembly error: unsupported: of_cable_state: ";
  struct Case {
    const char* name;
    CableStaticResults state;
    std::string text;
  };
  CableStaticResults missing = solved, swapped = solved, extra = solved;
  // One defect per copy. A missing row is reported by the first place where the expected cable is
  // absent (row 1, cable 2), a surplus row by the count (3 for 2).
  missing.cables.pop_back();
  std::swap(swapped.cables[0], swapped.cables[1]);
  extra.cables.push_back(solved.cables[0]);
  const std::string foreign = " — the results do not belong to this model";
  const std::vector<Case> cases = {
      {"a row missing", missing, prefix + "the state's cable rows do not list the model's cable elements in order (row "
                                          "1 should be cable 2)" + foreign},
      {"rows out of order", swapped, prefix + "the state's cable rows do not list the model's cable elements in order "
                                              "(row 0 should be cable 1)" + foreign},
      {"a row too many", extra, prefix + "the state has 3 cable rows for 2 cable elements" + foreign},
      {"solved with the middle node elsewhere", solve_cable_static(moved, {}).value(),
       prefix + "the state is not in equilibrium for this model"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refused = TangentState::of_cable_state(m, c.state, {});
    ASSERT_FALSE(refused.has_value());
    const std::string text = refused.error().message();
    // Only the start of the message is compared, since the equilibrium refusal goes on with the
    // node and the DOF of the residual.
    EXPECT_EQ(text.substr(0, c.text.size()), c.text);
  }
  // The residual is named where it acts, the free middle node.
  EXPECT_NE(TangentState::of_cable_state(m, cases.back().state, {}).error().message().find("on node 3 dof "),
            std::string::npos);
}

/// A snapshot of the beam's first five bars on the pin and an added support at node 6,
/// unloaded: zero states of the model's layout, the five bars cast at the clock start.
PhasingSnapshot stage_snapshot(const model::Model& m) {
  // The fingerprint is taken here, so a caller finishes its model, with supports, cables and
  // sections, before the call. A later change to the model risks a refusal for a mismatch.
  PhasingSnapshot s;
  s.label = "stage 1";
  s.model_fingerprint = model::model_fingerprint(m);
  s.active_bars = {1, 2, 3, 4, 5};
  s.active_supports = {1, 6};
  for (const model::Id bar : s.active_bars) s.bar_t0.emplace_back(bar, 0.0);
  const model::ModelIndex index = m.validate().value();
  CaseState zero;
  // Six entries per node over the whole model: the states keep the full layout, while the active
  // lists above pick the part that is in place.
  zero.u_full.assign(6 * m.nodes.size(), 0.0);
  zero.reactions = zero.u_full;
  for (const model::Bar& b : m.bars) {
    BarState& bar = zero.bar_forces.emplace_back();
    bar.bar = b.id;
    bar.length = chord_length(m, index, b);
  }
  s.acc = s.ledger_g = s.ledger_po = s.ledger_dp = zero;
  return s;
}

TEST(TangentOfSnapshot, RefusesInOrder) {
  model::Model m = loaded_beam();
  // The snapshot lists a support at node 6, which has to be in the model before the fingerprint is
  // taken.
  add_support(m, 6, kRoller);
  m.cables.push_back(model::CableElement{1, 1, 11, 10.5, 1e8, 10.0});
  const PhasingSnapshot base = stage_snapshot(m);
  const std::string override_text =
      kRefused +
      "the snapshot carries ReplaceSupport support overrides, which the staged-tangent active-set provenance does "
      "not represent yet — the rebuilt working model would silently use the pool support definitions";
  const std::string hinge_text =
      kRefused +
      "the snapshot carries an OPEN phase hinge — the staged-tangent / IL-about surface does not carry the "
      "hinge overlay yet; close the hinge (clavage) or linearize a hinge-free stage";
  struct Case {
    std::string name;
    PhasingSnapshot snapshot;
    std::string text;
  };
  // Each of the first three cases also breaks the next rule in line: a wrong fingerprint with an
  // override, an override with an open hinge, an open hinge with an active cable. The refusal
  // returned tells which check ran first.
  std::vector<Case> cases;
  {
    PhasingSnapshot s = base;
    s.model_fingerprint ^= 1;
    s.support_overrides.push_back(m.supports[0]);
    cases.push_back({"fingerprint first", s, ""});
  }
  {
    PhasingSnapshot s = base;
    s.support_overrides.push_back(m.supports[0]);
    s.hinges.push_back(HingeRecord{2, true, false, BarEnd::Origin, false});
    cases.push_back({"override before hinge", s, override_text});
  }
  {
    PhasingSnapshot s = base;
    s.hinges.push_back(HingeRecord{2, true, false, BarEnd::Origin, false});
    s.active_cables.emplace_back(1, 10.0);
    cases.push_back({"open hinge", s, hinge_text});
  }
  {
    PhasingSnapshot s = base;
    s.active_cables.emplace_back(1, 10.0);
    cases.push_back({"active cables", s,
                     kRefused +
                         "the snapshot carries ACTIVE cable elements, whose coupled-kernel stiffness the "
                         "staged-tangent surface does not represent — the saved tangent would silently omit the "
                         "active cables (lifted by a cable-aware tangent on a converged cable state)"});
  }
  for (const Case& c : cases) {
    const auto t = TangentState::of_snapshot(m, c.snapshot);
    ASSERT_FALSE(t.has_value()) << c.name;
    // The fingerprint refusal is told by its error type, as its message contains hash values; the
    // others are compared word for word.
    if (c.text.empty()) {
      EXPECT_TRUE(std::holds_alternative<AnalysisError::ModelFingerprintMismatch>(t.error().value)) << c.name;
      EXPECT_NE(t.error().message().find("fingerprint 0x"), std::string::npos);
    } else {
      EXPECT_EQ(t.error().message(), c.text) << c.name;
    }
  }
}

TEST(TangentOfSnapshot, WorksOnTheStagedModelWithItsRebindings) {
  model::Model m = loaded_beam();
  add_support(m, 6, kRoller);
  model::Props stiffer;
  stiffer.sx = 0.02;
  stiffer.ix = 2e-4;
  stiffer.iy = 4e-4;
  stiffer.iz = 2e-4;
  m.sections.push_back(model::Section{2, std::nullopt, model::Constant{stiffer}});
  PhasingSnapshot s = stage_snapshot(m);
  // The last flag is true here and false in the refusals above: a hinge that has been closed does
  // not stop the tangent.
  s.hinges.push_back(HingeRecord{2, true, false, BarEnd::Origin, true});
  // Bar 3 takes section 2 for this stage, while m itself keeps its own binding.
  s.section_overrides = {{3, 2}};
  const TangentState t = TangentState::of_snapshot(m, s).value();
  EXPECT_EQ(t.source.text(), "etat:stage 1");
  ASSERT_TRUE(t.staged.has_value());
  EXPECT_EQ(t.staged->active_bars, s.active_bars);
  const auto working = t.working_model(m);
  const model::Model& w = model_of(working);
  // A staged tangent needs a model of its own: the five active bars, no load cases, and the
  // override applied to bar 3, at index 2, while its neighbour keeps section 1.
  EXPECT_NE(&w, &m);
  EXPECT_EQ(w.bars.size(), 5u);
  EXPECT_TRUE(w.load_cases.empty());
  EXPECT_EQ(w.bars[2].section, 2);
  EXPECT_EQ(w.bars[1].section, 1);
  const std::vector<std::int64_t> nodes{1, 2, 3, 4, 5, 6};
  const BarForceEffect effect{2, 1.0, 4};
  // influence_line_about is given the full model m and has to rebuild the stage from the tangent,
  // while influence_line gets the staged model directly. Values equal bit for bit mean that both
  // worked on the same stage, with its closed hinge and its new section.
  const auto about = influence_line_about(m, t, effect, nodes, 2).value();
  const auto direct = influence_line(w, effect, nodes, 2).value();
  EXPECT_EQ(about.values, direct.values);
  EXPECT_EQ(about.x, direct.x);
}

TEST(InfluenceLineAbout, EqualsTheInfluenceLineOfAStaticCaseTangent) {
  const model::Model m = loaded_beam();
  const TangentState t = TangentState::of_static_case(m, solve_static(m).value(), 0).value();
  const auto nodes = beam_nodes();
  const BarForceEffect effect{5, 1.0, 4};
  const auto about = influence_line_about(m, t, effect, nodes, 2).value();
  const auto direct = influence_line(m, effect, nodes, 2).value();
  EXPECT_EQ(about.values, direct.values);
  EXPECT_EQ(about.load_nodes, direct.load_nodes);
}

TEST(InfluenceLineAbout, RefusesCableTangentsThenAppliesTheGate) {
  const model::Model m = loaded_beam();
  const TangentState good = TangentState::of_static_case(m, solve_static(m).value(), 0).value();
  model::Model moved = m;
  moved.nodes[3].pos.z = 0.01;
  struct Case {
    std::string name;
    TangentState tangent;
    const model::Model* presented;
    std::string text;
  };
  // The tangents are copies of the good one, each broken on purpose. The cable one also has a
  // wrong fingerprint and meets the moved model, and the unconverged one is also regularised, so
  // each refusal has to win over those after it.
  TangentState cable = good;
  cable.source = TangentSource{TangentSource::CableState{1}};
  cable.fingerprint ^= 1;
  TangentState unconverged = good;
  unconverged.converged = false;
  unconverged.regularized = true;
  TangentState regularised = good;
  regularised.regularized = true;
  const std::vector<Case> cases{
      {"cable first", cable, &moved,
       kRefused +
           "the tangent is a cable-aware CableState snapshot, but this influence sweep re-assembles a frame-only "
           "operator and would silently drop the cable stiffness — use suspension::cable_influence_about "
           "(displacement effects, solved against the saved coupled tangent)"},
      {"fingerprint", unconverged, &moved, ""},
      {"not converged", unconverged, &m,
       kRefused +
           "the linearization state is not a converged equilibrium — an influence line about it would linearize a "
           "non-state"},
      {"regularised", regularised, &m,
       kRefused +
           "a numerical regularization was still active in the saved tangent — reset it and re-save (the "
           "polluted-SAUVER trap)"},
  };
  const auto nodes = beam_nodes();
  for (const Case& c : cases) {
    const auto r = influence_line_about(*c.presented, c.tangent, BarForceEffect{5, 1.0, 4}, nodes, 2);
    ASSERT_FALSE(r.has_value()) << c.name;
    if (c.text.empty()) {
      const auto* mismatch = std::get_if<AnalysisError::ModelFingerprintMismatch>(&r.error().value);
      ASSERT_NE(mismatch, nullptr) << c.name;
      EXPECT_EQ(mismatch->saved, good.fingerprint);
      EXPECT_EQ(mismatch->presented, model::model_fingerprint(moved));
    } else {
      EXPECT_EQ(r.error().message(), c.text) << c.name;
    }
  }
}

}  // namespace
}  // namespace ksn::analysis
