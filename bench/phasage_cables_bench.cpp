// Cable-aware phasage on a generated frame of about 1e4 DOFs carrying 50 active roof cables:
// 100 Charg events (each a coupled cable-and-frame increment through the event step) beside the
// same 100 increments passed straight to solve_cable_increment with the same states and slots.
// Target: the events within 1.2x of the bare coupled solves.
//
// Usage: ksn_phasage_cables_bench [nx ny storeys]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_frames.hpp"
#include "phasage_bench_util.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_cables.hpp"
#include "ksn/scheduler/pool.hpp"

using namespace ksn;
using bench::Clock;
using bench::or_exit;
using bench::seconds_since;

int main(int argc, char** argv) {
  constexpr int kEvents = 100;
  const bool custom = argc > 3;
  const model::Model m = bench::frame_with_cables(custom ? std::atoi(argv[1]) : 12, custom ? std::atoi(argv[2]) : 12,
                                                  custom ? std::atoi(argv[3]) : 8, 50);
  model::TimeDependentConcrete concrete;
  concrete.fck = 40.0;
  auto run = or_exit(analysis::new_with_cables(m, concrete, 28.0));
  std::vector<model::Id> bars, supports, cables;
  for (const model::Bar& b : m.bars) bars.push_back(b.id);
  for (const model::Support& s : m.supports) supports.push_back(s.node);
  for (const model::CableElement& c : m.cables) cables.push_back(c.id);
  analysis::activate(run, bars, supports);
  or_exit(analysis::apply_event(run, {analysis::PhaseEvent::ActivateCables{cables}}));

  const model::Id top = m.nodes.back().id;
  std::vector<analysis::PhaseEvent> events;
  for (int i = 0; i < kEvents; ++i) {
    events.push_back({analysis::PhaseEvent::Charg{{model::Nodal{top - i, 1e3 * (i + 1), 0.0, -2e3}}}});
  }
  std::printf("cable-aware phasage on %zu threads, %zu DOFs, %zu active cables\n", pool::thread_count(),
              6 * m.nodes.size(), run.active_cables.size());

  // The reference replays the increments on the same working model, states and slots.
  const model::Model w = analysis::stage_working_model(m, run.active_bars, run.active_supports, run.hinge_records());
  const std::vector<analysis::CableSlot> slots = analysis::cable_slots(run, {}, {});
  std::vector<double> u = run.acc.u_full;
  auto t0 = Clock::now();
  for (const auto& e : events) {
    const auto& loads = std::get<analysis::PhaseEvent::Charg>(e.value).loads;
    const auto inc = or_exit(analysis::solve_cable_increment(w, loads, u, slots, analysis::kPhasageCableOptions));
    for (std::size_t k = 0; k < u.size(); ++k) u[k] += inc.u_full[k];
  }
  const double t_bare = seconds_since(t0) / kEvents;

  t0 = Clock::now();
  for (const auto& e : events) or_exit(analysis::apply_event(run, e));
  const double t_event = seconds_since(t0) / kEvents;
  std::printf("bare coupled increment %.4f s | Charg event with cables %.4f s | ratio %.2f (target <= 1.2)\n", t_bare,
              t_event, t_event / t_bare);
  return 0;
}
