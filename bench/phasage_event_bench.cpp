// The phasage event step on a generated 3-D frame of about 1e5 DOFs: 200 Charg events of
// one nodal load each on an unchanged stage (solve, booking into acc and S(G), stamp, an
// empty redistribution pass) beside 200 cached increment solves of the same loads.
// Target: the event step within 1.2x of the bare increment solves.
#include <cstdio>
#include <vector>

#include "bench_frames.hpp"
#include "phasage_bench_util.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/scheduler/pool.hpp"

using namespace ksn;
using ksn::bench::Clock;
using bench::or_exit;
using ksn::bench::seconds_since;

int main() {
  constexpr int kEvents = 200;
  const model::Model m = bench::building(45, 45, 8, 0);
  model::TimeDependentConcrete concrete;
  concrete.fck = 40.0;
  auto run = or_exit(analysis::PhasageRun::create(m, concrete, 28.0, {}));
  std::vector<model::Id> bars;
  std::vector<model::Id> supports;
  for (const model::Bar& b : m.bars) bars.push_back(b.id);
  for (const model::Support& s : m.supports) supports.push_back(s.node);
  analysis::activate(run, bars, supports);
  const model::Id top = m.nodes.back().id;
  std::vector<analysis::PhaseEvent> events;
  for (int i = 0; i < kEvents; ++i) {
    events.push_back({analysis::PhaseEvent::Charg{{model::Nodal{top - i, 1e3 * (i + 1), 0.0, -2e3}}}});
  }
  std::printf("phasage event step on %zu threads, %zu DOFs\n", pool::thread_count(), 6 * m.nodes.size());

  const auto& first = std::get<analysis::PhaseEvent::Charg>(events[0].value).loads;
  or_exit(run.solve_increment(run.stage_view(), run.acc.u_full, first));  // builds the stage
  auto t0 = Clock::now();
  for (const auto& e : events) {
    const auto& loads = std::get<analysis::PhaseEvent::Charg>(e.value).loads;
    or_exit(run.solve_increment(run.stage_view(), run.acc.u_full, loads));
  }
  const double t_bare = seconds_since(t0) / kEvents;

  t0 = Clock::now();
  for (const auto& e : events) {
    or_exit(analysis::apply_event(run, e));
  }
  const double t_event = seconds_since(t0) / kEvents;
  std::printf("cached increment solve %.4f s | Charg event step %.4f s | ratio %.2f (target <= 1.2) | "
              "factorisations %zu\n",
              t_bare, t_event, t_event / t_bare, run.stage_cache.factorisations);
  return 0;
}
