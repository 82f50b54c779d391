// Eight variant branches of a 200-event timeline on a generated frame of about 5e4 DOFs,
// run on one thread and on all threads in the same run. Target: at least half the ideal
// speed-up up to 8 cores.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_frames.hpp"
#include "phasage_bench_util.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasage_variants.hpp"
#include "ksn/scheduler/pool.hpp"

using namespace ksn;
using bench::or_exit;
using ksn::bench::Clock;
using ksn::bench::seconds_since;

// Times the same variants call on one thread, then on the full pool; only the ratio is judged, and
// a missed target is printed without changing the exit code.
int main() {
  constexpr int kBranches = 8;
  constexpr int kEvents = 200;
  const model::Model m = bench::building(20, 20, 18, 0);
  model::TimeDependentConcrete concrete;
  concrete.fck = 40.0;
  std::vector<model::Id> bars;
  std::vector<model::Id> supports;
  for (const model::Bar& b : m.bars) bars.push_back(b.id);
  for (const model::Support& s : m.supports) supports.push_back(s.node);
  const std::vector<analysis::PhaseEvent> prefix = {{analysis::PhaseEvent::Activate{bars, supports}}};
  std::vector<std::vector<analysis::PhaseEvent>> branches(kBranches);
  // Loads go to ids counted down from the last node, so the 50 ids up to this one must exist in
  // the model.
  const model::Id top = m.nodes.back().id;
  for (int b = 0; b < kBranches; ++b) {
    for (int i = 0; i < kEvents; ++i) {
      // Branch 0 starts at 1e3 and branch 7 peaks at 1e3 * 8 * 7 = 5.6e4. The cycles of 7
      // magnitudes and 50 nodes only realign after 350 events, so no load repeats within a
      // branch's 200.
      const double f = 1e3 * (b + 1) * (i % 7 + 1);
      branches[b].push_back({analysis::PhaseEvent::Charg{{model::Nodal{top - i % 50, f, 0.0, -f}}}});
    }
  }
  std::printf("%d branches of %d events on %zu DOFs\n", kBranches, kEvents, 6 * m.nodes.size());
  const auto timed = [&](std::size_t threads) {
    return pool::with_threads(threads, [&] {
      const auto t0 = Clock::now();
      // The discarded result is destroyed before the clock is read, so its release is timed too.
      or_exit(analysis::solve_phasage_variants(m, concrete, 28.0, prefix, branches));
      return seconds_since(t0);
    });
  };
  const std::size_t all = pool::thread_count();
  const double one = timed(1);
  const double many = timed(all);
  // Threads beyond the branch count add nothing to the ideal: 4 threads give a target of 2.0, 16
  // give 4.0.
  const double ideal = static_cast<double>(std::min<std::size_t>(all, kBranches));
  std::printf("1 thread %.2f s | %zu threads %.2f s | speed-up %.2f (target >= %.1f)\n", one, all,
              many, one / many, 0.5 * ideal);
  return 0;
}
