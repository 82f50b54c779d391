// A run saved, written to a file, read back and resumed continues exactly as the
// uninterrupted run: the document loses no bit of the save point.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../ksn-analysis/tests/phasing_fixture.hpp"
#include "ksn/io/snapshot.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;

// Runs one event list straight through, then writes its first save point to a temporary JSON file,
// reads it back, restores it into a new state and replays the remaining events. The helper
// compares u_full, reactions and each bar's f_local and d_local with exact equality and no
// tolerance, so a change in the last digit fails the test. Bars are matched by position, so their
// order counts too.
bool same_bits(const CaseState& a, const CaseState& b) {
  if (a.u_full != b.u_full || a.reactions != b.reactions || a.bar_forces.size() != b.bar_forces.size())
    return false;
  for (std::size_t i = 0; i < a.bar_forces.size(); ++i)
    if (a.bar_forces[i].f_local != b.bar_forces[i].f_local ||
        a.bar_forces[i].d_local != b.bar_forces[i].d_local)
      return false;
  return true;
}

TEST(SnapshotResume, ContinuesFromTheFileBitForBit) {
  model::Model m = straight_beam(10.0, 2);
  add_support(m, 1, {true, true, true, true, false, false});
  add_support(m, 2, {false, true, true, false, false, false});
  add_support(m, 3, {false, true, true, false, false, false});
  const model::TimeDependentConcrete c = c40();
  const model::Load w1 = model::BarUniform{model::LoadFrame::Global, 1, 0, 0, -2e4};
  const model::Load w2 = model::BarUniform{model::LoadFrame::Global, 2, 0, 3e3, -1e4};
  const std::vector<PhaseEvent> head = {E{E::Activate{{2, 1}, {3, 1, 2}}}, E{E::Charg{{w1}}},
                                        E{E::Date{90.0}}, E{E::Sauver{"S1"}}};
  const std::vector<PhaseEvent> tail = {E{E::Charg{{w2}}}, E{E::Deactivate{{}, {2}}},
                                        E{E::Date{400.0}}, E{E::Etat{"two"}}};
  std::vector<PhaseEvent> all = head;
  all.insert(all.end(), tail.begin(), tail.end());
  // This single run supplies both the save point to restore and the reference results, because its
  // events are head followed by tail.
  auto whole = solve_phasage(m, c, 28.0, CreepKernel{}, all);
  ASSERT_TRUE(whole.has_value()) << whole.error().message();

  const auto path = std::filesystem::temp_directory_path() / "ksn_snapshot_resume.json";
  ASSERT_TRUE(io::write_snapshot(path.string(), whole->save_points[0].second, {"ksn-py 1.2.1", "S1"}));
  auto read = io::read_snapshot(path.string());
  // Deleting before the read result is checked clears the file even when that check ends the test.
  std::filesystem::remove(path);
  ASSERT_TRUE(read.has_value()) << read.error().message();

  auto state = PhasingState::create(m, c, read->snapshot.t0_start);
  ASSERT_TRUE(state.has_value());
  auto acc = restore_snapshot(*state, read->snapshot);
  ASSERT_TRUE(acc.has_value()) << acc.error().message();
  // Both parts are moved into the run, so neither state nor acc may be used after this line.
  PhasageRun resumed = PhasageRun::assemble(std::move(*state), std::move(*acc));
  ASSERT_TRUE(run_events(resumed, tail).has_value());
  const Phasage rest = finish(std::move(resumed));
  // Among the events only tail holds an Etat, so index 0 names the same point in both runs.
  ASSERT_EQ(rest.etats.size(), 1u);
  EXPECT_TRUE(same_bits(rest.etats[0].second, whole->etats[0].second));
  EXPECT_TRUE(same_bits(rest.final_state, whole->final_state));
  EXPECT_TRUE(same_bits(rest.ledger_dp, whole->ledger_dp));
}

}  // namespace
}  // namespace ksn::analysis
