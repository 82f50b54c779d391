// A 200-event phasage timeline growing a generated frame of about 2e4 DOFs by two bars per
// event (a column and the beam leaving its head), with ActivatePlaced beside the same
// timeline with plain Activate, in the same run.
// Target: within 1.2x (the placement waves visit the event's nodes and their carriers only).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_frames.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "phasage_bench_util.hpp"

using namespace ksn;
using bench::Clock;
using bench::or_exit;
using bench::seconds_since;

int main() {
  constexpr int kNx = 20;
  constexpr int kNy = 20;
  const model::Model m = bench::building(kNx, kNy, 7, 0);
  model::TimeDependentConcrete concrete;
  concrete.fck = 40.0;
  // Bars per column line (i, j) of the first storey, in generation order: the column, then
  // the beam along X (i < nx), then the beam along Y (j < ny).
  std::vector<std::vector<model::Id>> segments;
  model::Id next = 1;
  for (int j = 0; j <= kNy; ++j) {
    for (int i = 0; i <= kNx; ++i) {
      const model::Id column = next++;
      const model::Id bx = i < kNx ? next++ : 0;
      const model::Id by = j < kNy ? next++ : 0;
      segments.push_back({column, bx != 0 ? bx : by});
    }
  }
  segments.resize(200);
  std::vector<model::Id> bases;
  for (const model::Support& s : m.supports) bases.push_back(s.node);

  const auto timeline = [&](bool placed) {
    std::vector<analysis::PhaseEvent> events{{analysis::PhaseEvent::Activate{{}, bases}}};
    for (const auto& seg : segments) {
      if (placed) {
        events.push_back({analysis::PhaseEvent::ActivatePlaced{seg, {}}});
      } else {
        events.push_back({analysis::PhaseEvent::Activate{seg, {}}});
      }
    }
    return events;
  };
  // Both timelines run on 200 fresh runs each, alternately; only the events are timed, and
  // each keeps its fastest run: on a shared machine, the one least disturbed.
  const auto plain = timeline(false);
  const auto with_placement = timeline(true);
  double t_plain = 1e30;
  double t_placed = 1e30;
  std::size_t placements = 0;
  for (int rep = 0; rep < 200; ++rep) {
    for (const bool placed : {false, true}) {
      auto run = or_exit(analysis::PhasageRun::create(m, concrete, 28.0, {}));
      const auto t0 = Clock::now();
      or_exit(analysis::run_events(run, placed ? with_placement : plain));
      double& best = placed ? t_placed : t_plain;
      best = std::min(best, seconds_since(t0));
      placements = run.placements.size();
    }
  }
  std::printf("%zu DOFs, 200 events | Activate %.6f s | ActivatePlaced %.6f s (%zu placements) | "
              "ratio %.2f (target <= 1.2)\n",
              6 * m.nodes.size(), t_plain, t_placed, placements, t_placed / t_plain);
  return 0;
}
