// A Date step of a phasage run on a generated frame of about 1e5 bars under the volterra
// kernel (every bar re-walks a history of force steps) and under one_shot, at one thread and
// at all threads in the same run. Target: at least half the ideal speed-up on 8 threads.
#include <cstdio>
#include <vector>

#include "bench_frames.hpp"
#include "phasage_bench_util.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/scheduler/pool.hpp"

using namespace ksn;
using bench::or_exit;
using ksn::bench::Clock;
using ksn::bench::seconds_since;

namespace {

/// Seconds of one Date to `t` on `threads` threads.
double timed_date(analysis::PhasageRun& run, double t, std::size_t threads) {
  return pool::with_threads(threads, [&] {
    const auto t0 = Clock::now();
    or_exit(analysis::apply_event(run, {analysis::PhaseEvent::Date{t}}));
    return seconds_since(t0);
  });
}

void bench_kernel(const model::Model& m, const model::TimeDependentConcrete& concrete,
                  analysis::CreepKernel kernel, int history) {
  auto run = or_exit(analysis::PhasageRun::create(m, concrete, 28.0, kernel));
  std::vector<model::Id> bars;
  std::vector<model::Id> supports;
  for (const model::Bar& b : m.bars) bars.push_back(b.id);
  for (const model::Support& s : m.supports) supports.push_back(s.node);
  analysis::activate(run, bars, supports);
  or_exit(analysis::apply_event(run, {analysis::PhaseEvent::Charg{m.load_cases[0].loads}}));
  double t = 28.0;
  for (int i = 0; i < history; ++i) {
    t += 30.0;
    or_exit(analysis::apply_event(run, {analysis::PhaseEvent::Date{t}}));
  }
  const std::size_t all = pool::thread_count();
  // One thread first: the all-thread step then walks one more history entry per bar.
  const double one = timed_date(run, t + 30.0, 1);
  const double many = timed_date(run, t + 60.0, all);
  std::printf("%-9s Date step: 1 thread %.3f s | %zu threads %.3f s | speed-up %.2f "
              "(target >= %.1f)\n",
              std::string(kernel.word()).c_str(), one, all, many, one / many, 0.5 * static_cast<double>(all));
}

}  // namespace

int main() {
  const model::Model m = bench::building(64, 64, 8, 1);
  model::TimeDependentConcrete concrete;
  concrete.fck = 40.0;
  std::printf("phasage Date step on %zu bars, %zu DOFs\n", m.bars.size(), 6 * m.nodes.size());
  bench_kernel(m, concrete, {analysis::CreepKernel::Kind::Volterra, {}}, 8);
  bench_kernel(m, concrete, {}, 0);
  return 0;
}
