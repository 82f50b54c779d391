// The stage-list driver against the closed forms of a two-span beam losing its middle
// support, and against the timeline driver's states.
#include <cmath>

#include <gtest/gtest.h>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/staged_construction.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;

// Length of one span in metres; with both spans the beam is 10 m long and carries 2e4 N/m, 200 kN
// in all.
constexpr double kL = 5.0;
constexpr double kQ = 2e4;

// Nodes 1, 2, 3 stand at 0, 5 and 10 m. The first support also holds the twist about the bar axis;
// left free, it would make the beam a mechanism.
model::Model two_spans() {
  model::Model m = straight_beam(2.0 * kL, 2);
  add_support(m, 1, {true, true, true, true, false, false});
  add_support(m, 2, kRoller);
  add_support(m, 3, kRoller);
  return m;
}

model::Load udl(model::Id bar) { return model::BarUniform{model::LoadFrame::Global, bar, 0, 0, -kQ}; }

TEST(StagedConstruction, MiddleSupportRemoved) {
  const model::Model m = two_spans();
  // Stage one brings in both bars, all three supports and the load; stage two only releases
  // support 2 and adds no load.
  const Stage stages[] = {{{1, 2}, {}, {1, 2, 3}, {}, {udl(1), udl(2)}}, {{}, {}, {}, {2}, {}}};
  const auto out = solve_staged_construction(m, stages);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  ASSERT_EQ(out->size(), 2u);
  const CaseState& one = (*out)[0];
  // Six DOFs per node, so vertical reactions sit at 2, 8 and 14: 37.5 + 125 + 37.5 kN balance the
  // 200 kN.
  EXPECT_NEAR(one.reactions[2], 3 * kQ * kL / 8, 1e-6);
  EXPECT_NEAR(one.reactions[8], 5 * kQ * kL / 4, 1e-6);
  EXPECT_NEAR(one.reactions[14], 3 * kQ * kL / 8, 1e-6);
  const CaseState& two = (*out)[1];
  // States are running totals, not increments: the 125 kN lost at the middle goes half to each
  // end, 37.5 + 62.5 = 100 kN.
  EXPECT_NEAR(two.reactions[2], kQ * kL, 1e-6);
  EXPECT_EQ(two.reactions[8], 0.0);
  EXPECT_NEAR(two.reactions[14], kQ * kL, 1e-6);
  const double span = 2.0 * kL;
  // Node 2 is now midspan of a single 10 m span, so releasing it gives the same sag as loading
  // that span directly.
  EXPECT_NEAR(two.u_full[8], -5 * kQ * std::pow(span, 4) / (384 * kE * kIy), 1e-12);
  EXPECT_EQ(two.bar_forces[0].length, kL);
  EXPECT_EQ(two.case_id, kSynthesizedCaseId);
  EXPECT_TRUE(two.non_superposable);

  // The timeline driver reaches the same states.
  const auto c = c40();
  PhasageRun run = make_run(m, c);
  // An Etat closes the events of each stage, so etats[s] lines up with stage s of the list.
  apply_all(run, {E{E::Activate{{1, 2}, {1, 2, 3}}}, E{E::Charg{{udl(1), udl(2)}}}, E{E::Etat{"1"}},
                  E{E::Deactivate{{}, {2}}}, E{E::Etat{"2"}}});
  for (std::size_t s = 0; s < 2; ++s) {
    const CaseState& t = run.etats[s].second;
    for (std::size_t k = 0; k < t.u_full.size(); ++k) {
      // The tolerance is relative; where the timeline gives zero, practically only zero passes.
      EXPECT_NEAR((*out)[s].u_full[k], t.u_full[k], 1e-12 * std::abs(t.u_full[k]) + 1e-300) << s << k;
    }
  }
}

TEST(StagedConstruction, ListRules) {
  const model::Model m = two_spans();
  // Activated and deactivated in one stage: inactive, so its load fails validation while
  // bar 1 is active.
  const Stage both_bar[] = {{{1, 2}, {2}, {1, 2}, {}, {udl(2)}}};
  const auto refused = solve_staged_construction(m, both_bar);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message().starts_with("model error: ")) << refused.error().message();
  // With no bar active nothing is validated or solved.
  const Stage idle[] = {{{}, {}, {}, {}, {udl(2)}}};
  const auto zero = solve_staged_construction(m, idle);
  ASSERT_TRUE(zero.has_value());
  // Compared exactly, since no solve means no rounding.
  for (double v : zero->front().u_full) EXPECT_EQ(v, 0.0);
  // A support in both lists of a stage is released in it.
  const Stage both_support[] = {{{1, 2}, {}, {1, 2, 3}, {}, {udl(1), udl(2)}}, {{}, {}, {2}, {2}, {}}};
  const auto released = solve_staged_construction(m, both_support);
  ASSERT_TRUE(released.has_value());
  // Activating support 2 again does not outlast its release, so the end reactions return to qL.
  EXPECT_EQ((*released)[1].reactions[8], 0.0);
  EXPECT_NEAR((*released)[1].reactions[2], kQ * kL, 1e-6);

  model::Model cabled = m;
  cabled.cables.push_back(model::CableElement{});
  cabled.bars[0].section = 99;
  // The idle stage list succeeded above, so the cable alone causes this refusal, even with no bar
  // active.
  const auto cables = solve_staged_construction(cabled, idle);
  ASSERT_FALSE(cables.has_value());
  EXPECT_EQ(cables.error().message(),
            "model carries cable elements, which staged construction (phasing v1) cannot represent "
            "(an exact catenary is a geometric nonlinearity; cables are consumed only by "
            "solve_cable_static). Lifted by: the legacy Stage surface stays "
            "cable-free by design - use the PhasageRun timeline driver (solve_phasage_cables) with "
            "ActivateCables");
}

}  // namespace
}  // namespace ksn::analysis
