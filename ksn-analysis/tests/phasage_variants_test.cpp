// Runs in pieces: resumption behind the fingerprint gates, chains of stages and variant
// branches, each bit for bit the uninterrupted timeline.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasage_variants.hpp"
#include "ksn/model/canonical.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/text/number.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;

// Compares the recorded states, the final state and the ledgers, and leaves out save_points,
// regime_stamps and resumed_from: a resumed run differs from the uninterrupted one there, so each
// test checks those itself. The ASSERT on the sizes guards the indexing below it, but it only
// returns from this helper and the calling test goes on.
void expect_same(const Phasage& a, const Phasage& b) {
  ASSERT_EQ(a.etats.size(), b.etats.size());
  for (std::size_t i = 0; i < a.etats.size(); ++i) {
    EXPECT_EQ(a.etats[i].first, b.etats[i].first);
    expect_same_state(a.etats[i].second, b.etats[i].second);
  }
  expect_same_state(a.final_state, b.final_state);
  expect_same_state(a.ledger_g, b.ledger_g);
  expect_same_state(a.ledger_po, b.ledger_po);
  expect_same_state(a.ledger_dp, b.ledger_dp);
  EXPECT_EQ(a.ledger_invalidated_by, b.ledger_invalidated_by);
}

TendonLosses tracked() {
  TendonLosses l;
  l.ep = 1.95e11;
  l.ap = 1e-3;
  l.relaxation = model::RelaxationClass::Class2;
  l.fpk = 1.86e9;
  return l;
}

/// A four-span beam built in two phases (a hinge in its first span until the second phase
/// closes it), with a save point between them.
struct Timeline {
  model::Model m;
  model::TimeDependentConcrete c = c40();
  std::vector<PhaseEvent> head;
  std::vector<PhaseEvent> tail;
  // Builds the model first, then the two event lists that refer to it by id. The support ids 1, 3
  // and 5, section 2 and material 2 set up here are the ones the events name, so a change to
  // either side has to be carried over to the other.
  Timeline() : m(straight_beam(20.0, 4)) {
    add_support(m, 1, kFixed);
    add_support(m, 3, kRoller);
    add_support(m, 5, kRoller);
    // A copy by value, so scaling iy by 1.5 leaves the section the bars start on untouched. The
    // tail's ModifySection on bar 4 then brings a real change of stiffness.
    model::Section s2 = m.sections[0];
    s2.id = 2;
    std::get<model::Constant>(s2.kind).props.iy *= 1.5;
    m.sections.push_back(s2);
    // Bar 4 is outside the law's material, so its section may be swapped once loaded.
    m.materials.push_back(m.materials[0]);
    m.materials.back().id = 2;
    m.bars[3].material = 2;
    c.material = 1;
    const auto w = [](model::Id bar, double q) {
      return model::Load{model::BarUniform{model::LoadFrame::Global, bar, 0, 0, q}};
    };
    // Etat "a" comes before Sauver "S", so the snapshot already carries one recorded state. Sauver
    // is the last event, which makes the head's end and the save point the same place: resuming
    // from "S" and running the tail covers the whole timeline.
    head = {E{E::Activate{{1, 2}, {1, 3}}},
            E{E::PlaceHinge{2, BarEnd::Origin, true, false}},
            E{E::Charg{{w(1, -2e4), w(2, -1e4)}}},
            E{E::PrestressLosses{{{model::Tendon{1, 0.0, -0.05, 0.0, 2e5}, tracked()}}}},
            E{E::Date{60.0}},
            E{E::ActivatePlaced{{3, 4}, {5}, PlacementMode::Rel, RepercussionRule::RigidLever, model::Id{3}}},
            E{E::Etat{"a"}},
            E{E::Sauver{"S"}}};
    // Continues from date 60, so its own date of 200 moves forward. CloseHinge names the same bar
    // and end as the head's PlaceHinge, and the nodal load between "b" and "c" separates the two
    // recorded states.
    tail = {E{E::Charg{{w(3, -1.5e4), w(4, -1.5e4)}}},
            E{E::ModifySection{4, 2}},
            E{E::Jack{5, 2, -1e-3}},
            E{E::CloseHinge{2, BarEnd::Origin}},
            E{E::Date{200.0}},
            E{E::Etat{"b"}},
            E{E::Charg{{model::Nodal{4, 0, 0, -5e3}}}},
            E{E::Etat{"c"}}};
  }
  std::vector<PhaseEvent> all() const {
    std::vector<PhaseEvent> out = head;
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  }
};

// Runs the events in one go from date 28 to give the reference result. It throws on failure
// because a gtest ASSERT cannot be used in a function that returns a value.
Phasage solved(const Timeline& t, const std::vector<PhaseEvent>& events) {
  auto r = solve_phasage(t.m, t.c, 28.0, CreepKernel{}, events);
  if (!r) throw std::logic_error(r.error().message());
  return std::move(*r);
}

TEST(PhasageResume, ContinuesBitForBit) {
  const Timeline t;
  const Phasage whole = solved(t, t.all());
  ASSERT_EQ(whole.save_points.size(), 1u);
  // A reference into whole, so whole has to outlive both resumptions below.
  const PhasingSnapshot& snap = whole.save_points[0].second;
  auto resumed = PhasageRun::resume(t.m, t.c, snap);
  ASSERT_TRUE(resumed.has_value()) << resumed.error().message();
  // Unlike solve_phasage, resume is given no kernel, so the kind the run ends up with is checked
  // here.
  EXPECT_EQ(resumed->kernel.kind, CreepKernel::Kind::OneShot);
  ASSERT_TRUE(run_events(*resumed, t.tail).has_value());
  const Phasage rest = finish(std::move(*resumed));
  // Only the tail was run, yet all three states "a", "b" and "c" must match: "a" has to come from
  // the snapshot.
  expect_same(rest, whole);
  EXPECT_TRUE(rest.save_points.empty());
  ASSERT_TRUE(rest.resumed_from.has_value());
  EXPECT_EQ(rest.resumed_from->label, "S");
  EXPECT_EQ(rest.resumed_from->date, 60.0);
  EXPECT_EQ(rest.resumed_from->model_fingerprint, model::model_fingerprint(t.m));
  // Only the stamps after the save point.
  const auto after = std::vector(whole.regime_stamps.end() - static_cast<std::ptrdiff_t>(rest.regime_stamps.size()),
                                 whole.regime_stamps.end());
  EXPECT_EQ(rest.regime_stamps, after);
  // The slice above is sized from rest itself, so a run that repeated every stamp would still
  // match it. The strict comparison rules that out.
  EXPECT_LT(rest.regime_stamps.size(), whole.regime_stamps.size());

  // With no further event the run ends where the snapshot stands.
  auto idle = PhasageRun::resume(t.m, t.c, snap);
  ASSERT_TRUE(idle.has_value());
  const Phasage same = finish(std::move(*idle));
  expect_same_state(same.final_state, snap.acc);
  ASSERT_EQ(same.etats.size(), 1u);
  expect_same_state(same.etats[0].second, snap.etats[0].second);
  EXPECT_TRUE(same.save_points.empty());
  EXPECT_TRUE(same.regime_stamps.empty());
}

// Builds the expected text from the error type itself, so the tests pin which gate refused and the
// order of the two fingerprints (saved, then presented) without repeating the wording.
std::string fingerprint_text(bool model_gate, std::uint64_t saved, std::uint64_t presented) {
  return model_gate ? AnalysisError(AnalysisError::ModelFingerprintMismatch{saved, presented}).message()
                    : AnalysisError(AnalysisError::ConcreteFingerprintMismatch{saved, presented}).message();
}

TEST(PhasageResume, GatesInOrder) {
  const Timeline t;
  const Phasage whole = solved(t, t.head);
  const PhasingSnapshot& snap = whole.save_points[0].second;
  // Turns either outcome into a string, so an unexpected success shows up as "accepted" in the
  // failed comparison.
  const auto refusal = [](const std::expected<PhasageRun, AnalysisError>& r) {
    return r.has_value() ? std::string("accepted") : r.error().message();
  };
  model::Model moved = t.m;
  // The smallest kind of change still has to count. This works on a coordinate of zero; added to
  // 1.0, for example, 1e-300 would be rounded away and the model would stay the same.
  moved.nodes[2].pos.z += 1e-300;
  const std::uint64_t moved_fp = model::model_fingerprint(moved);
  auto wet = t.c;
  wet.rh = 71.0;
  // Both inputs are wrong here and the model mismatch is the one reported, so that gate comes
  // first. The next check corrects the model alone and reaches the concrete gate.
  EXPECT_EQ(refusal(PhasageRun::resume(moved, wet, snap)), fingerprint_text(true, snap.model_fingerprint, moved_fp));
  EXPECT_EQ(refusal(PhasageRun::resume(t.m, wet, snap)),
            fingerprint_text(false, snap.concrete_fingerprint, model::concrete_fingerprint(wet)));
  const std::string text = refusal(PhasageRun::resume(moved, t.c, snap));
  EXPECT_TRUE(text.starts_with("phasing snapshot / tangent belongs to a model with structural fingerprint 0x")) << text;
  EXPECT_NE(text.find("0x" + text::hex64(snap.model_fingerprint).substr(2) + ", but"), std::string::npos) << text;

  // A cable model: resume checks the fingerprints first, then the cables.
  model::Model cabled = t.m;
  cabled.cables.push_back(model::CableElement{9, 1, 5, 20.5, 1e8, 10.0});
  EXPECT_EQ(refusal(PhasageRun::resume(cabled, t.c, snap)),
            fingerprint_text(true, snap.model_fingerprint, model::model_fingerprint(cabled)));
  // Giving the copy the cabled model's fingerprint gets it past the first gate, and the concrete
  // is unchanged, so the refusal that follows can only be about the cables.
  PhasingSnapshot on_cables = snap;
  on_cables.model_fingerprint = model::model_fingerprint(cabled);
  EXPECT_EQ(refusal(PhasageRun::resume(cabled, t.c, on_cables)),
            AnalysisError(AnalysisError::CablesRejected{
                              "the phasage timeline driver (phasing v1, SUITE resume)",
                              "resume the cable-aware driver - PhasageRun::resume_with_cables"})
                .message());
  // resume_with_cables tests cables first.
  EXPECT_EQ(refusal(PhasageRun::resume_with_cables(moved, wet, snap)),
            "phasage cable event rejected: the model has no cable elements: add Model::cables entries "
            "(Python add_cable_element) and run the cable-aware driver (solve_phasage_cables / "
            "PhasageRun::new_with_cables)");
  // Key 9 is the id of the cable added above. The value 20.25 differs from the 20.5 in the model's
  // element, so finding it in the resumed run shows that it was taken from the snapshot.
  on_cables.active_cables = {{9, 20.25}};
  auto with_cables = PhasageRun::resume_with_cables(cabled, t.c, on_cables);
  ASSERT_TRUE(with_cables.has_value()) << with_cables.error().message();
  EXPECT_EQ(with_cables->active_cables, (std::map<model::Id, double>{{9, 20.25}}));
}

TEST(PhasageChain, StagesRunAsOneTimeline) {
  const Timeline t;
  const std::vector<PhaseEvent> all = t.all();
  const std::vector<std::vector<PhaseEvent>> stages = {
      std::vector(all.begin(), all.begin() + 5), std::vector(all.begin() + 5, all.end())};
  auto chain = chain_phasage(t.m, t.c, 28.0, stages);
  ASSERT_TRUE(chain.has_value()) << chain.error().message();
  const Phasage whole = solved(t, all);
  expect_same(*chain, whole);
  // The stamps match in full here, not just from the save point on as after a resume, because the
  // chain runs from the first event. The cut after five events falls between the head's Date and
  // its ActivatePlaced, away from any save point.
  EXPECT_EQ(chain->regime_stamps, whole.regime_stamps);
  EXPECT_EQ(chain->save_points.size(), 1u);

  const auto none = chain_phasage(t.m, t.c, 28.0, {});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(),
            AnalysisError(AnalysisError::Composition{PhasageEnvelopeError{PhasageEnvelopeError::EmptyChain{}}}).message());
  // One stage holding no events, as opposed to no stages at all: the first is accepted and leaves
  // every displacement at exactly zero, the second is refused as an empty chain.
  const std::vector<std::vector<PhaseEvent>> empty_stage(1);
  auto pristine = chain_phasage(t.m, t.c, 28.0, empty_stage);
  ASSERT_TRUE(pristine.has_value());
  EXPECT_TRUE(pristine->etats.empty());
  for (double v : pristine->final_state.u_full) EXPECT_EQ(v, 0.0);
}

TEST(PhasageVariants, BranchesEqualTheirOneTimeline) {
  const Timeline t;
  // Each branch starts from the end of the head at date 60, so the third may go to 90 although the
  // first went to 200. The empty branch must equal the head alone.
  const std::vector<std::vector<PhaseEvent>> branches = {
      t.tail, {}, {E{E::Charg{{model::Nodal{3, 0, 0, -2e4}}}}, E{E::Etat{"x"}}, E{E::Date{90.0}}}};
  // Run once on a single thread and once on the default pool. Both are held to the same
  // references, so the result may not depend on how the branches are scheduled.
  const auto one = pool::with_threads(1, [&] { return solve_phasage_variants(t.m, t.c, 28.0, t.head, branches); });
  const auto all = solve_phasage_variants(t.m, t.c, 28.0, t.head, branches);
  ASSERT_TRUE(one.has_value() && all.has_value());
  ASSERT_EQ(all->size(), 3u);
  for (std::size_t i = 0; i < branches.size(); ++i) {
    std::vector<PhaseEvent> events = t.head;
    events.insert(events.end(), branches[i].begin(), branches[i].end());
    const Phasage reference = solved(t, events);
    expect_same((*one)[i], reference);
    expect_same((*all)[i], reference);
    EXPECT_EQ((*all)[i].regime_stamps, reference.regime_stamps);
    // The head's save point is kept in every branch's result, while a run resumed from a snapshot
    // starts with none.
    EXPECT_EQ((*all)[i].save_points.size(), 1u);
  }
}

// Branches start on the stage the prefix ends on, whether the prefix solved on it, changed it
// last, or left it unable to be factored; a branch may leave that stage before loading.
TEST(PhasageVariants, BranchesOnThePrefixStageEqualTheirOneTimeline) {
  const Timeline t;
  const auto load = E{E::Charg{{model::Nodal{2, 0, 0, -1e4}}}};
  std::vector<PhaseEvent> solved_last = t.head;
  solved_last.push_back(load);
  // Activates bars without any support, so the supports have to come from the branch. In the last
  // case the second branch applies its load without adding them.
  const std::vector<PhaseEvent> unsupported = {E{E::Activate{{1, 2}, {}}}};
  const std::vector<PhaseEvent> supports = {E{E::Activate{{}, {1, 3}}}, load};
  struct Case {
    std::vector<PhaseEvent> prefix;
    std::vector<std::vector<PhaseEvent>> branches;
  };
  const Case cases[] = {{solved_last, {{load}, t.tail}},
                        {unsupported, {supports, supports}},
                        {unsupported, {supports, {load}}}};
  for (const Case& c : cases) {
    const auto variants = solve_phasage_variants(t.m, t.c, 28.0, c.prefix, c.branches);
    // The first failing branch, in branch order, is the tree's failure.
    std::optional<std::string> first_failure;
    // The expected outcome comes from running each branch as its own timeline, and the loop stops
    // at the first one that fails. Results are compared only when the tree succeeded; if it failed
    // while every reference succeeded, the check at the end catches it.
    for (std::size_t i = 0; i < c.branches.size() && !first_failure; ++i) {
      std::vector<PhaseEvent> events = c.prefix;
      events.insert(events.end(), c.branches[i].begin(), c.branches[i].end());
      const auto reference = solve_phasage(t.m, t.c, 28.0, CreepKernel{}, events);
      if (!reference) {
        first_failure = reference.error().message();
      } else if (variants) {
        expect_same((*variants)[i], *reference);
      }
    }
    if (first_failure) {
      ASSERT_FALSE(variants.has_value());
      EXPECT_EQ(variants.error().message(), *first_failure);
    } else {
      EXPECT_TRUE(variants.has_value()) << variants.error().message();
    }
  }
}

TEST(PhasageVariants, Failures) {
  const Timeline t;
  const auto message = [](const std::expected<std::vector<Phasage>, AnalysisError>& r) {
    return r.has_value() ? std::string("accepted") : r.error().message();
  };
  // The first and third branches both step backwards, from 200 to 100 and from 60 to 10. The
  // expected error carries 100 and 200, so the earlier branch in the list decides, and the valid
  // empty branch between them does not rescue the call.
  const std::vector<std::vector<PhaseEvent>> branches = {
      {E{E::Date{200.0}}, E{E::Date{100.0}}}, {}, {E{E::Date{10.0}}}};
  EXPECT_EQ(message(solve_phasage_variants(t.m, t.c, 28.0, t.head, branches)),
            AnalysisError(AnalysisError::DateBackward{100.0, 200.0}).message());
  EXPECT_EQ(message(solve_phasage_variants(t.m, t.c, 28.0, t.head, {})),
            "phasage variant tree has no branches: run_variants requires at least one suffix timeline "
            "(an empty branch list is a caller bug, not a degenerate request)");
  // Wrong twice: date 1 lies before the start at 28, and there are no branches. The date error is
  // expected, so a failing prefix is reported ahead of the empty branch list.
  const std::vector<PhaseEvent> bad_prefix = {E{E::Date{1.0}}};
  EXPECT_EQ(message(solve_phasage_variants(t.m, t.c, 28.0, bad_prefix, {})),
            AnalysisError(AnalysisError::DateBackward{1.0, 28.0}).message());
}

}  // namespace
}  // namespace ksn::analysis
