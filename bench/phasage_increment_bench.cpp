// Phasage stage increments on a generated 3-D frame of about 1e5 DOFs: 100 increments on
// an unchanged stage (one factorisation shared) and 100 with a stage change before each,
// beside a bare one-case solve with a cached factor, in the same run.
// Target: a cached increment within 1.3x of the bare solve.
#include <cstdio>
#include <set>
#include <vector>

#include "bench_frames.hpp"
#include "phasage_bench_util.hpp"
#include "ksn/analysis/phasing_state.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/scheduler/pool.hpp"

using namespace ksn;
using ksn::bench::Clock;
using bench::or_exit;
using ksn::bench::seconds_since;

int main() {
  constexpr int kIncrements = 100;
  const model::Model m = bench::building(45, 45, 8, 0);
  model::TimeDependentConcrete concrete;
  concrete.fck = 40.0;
  analysis::PhasageRun run = or_exit(analysis::PhasageRun::create(m, concrete, 28.0, {}));
  for (const model::Bar& b : m.bars) run.active_bars.insert(b.id);
  for (const model::Support& s : m.supports) run.active_supports.insert(s.node);
  const model::Id top = m.nodes.back().id;
  std::vector<std::vector<model::Load>> loads;
  for (int i = 0; i < kIncrements; ++i) {
    loads.push_back({model::Nodal{top - i, 1e3 * (i + 1), 0.0, -2e3}});
  }
  std::printf("phasage increments on %zu threads, %zu DOFs\n", pool::thread_count(), 6 * m.nodes.size());

  // Reference: the whole model prepared once, one-case solves on its factor.
  const model::Model loaded = m.without_loads();
  analysis::PreparedSystem sys = or_exit(analysis::prepare_linear_system(loaded, loaded.validate().value()));
  or_exit(run.solve_increment(run.stage_view(), run.acc.u_full, loads[0]));  // builds the stage
  // Interleaved, so that both see the same load of the machine.
  double t_bare = 0.0;
  double t_cached = 0.0;
  for (int i = 0; i < kIncrements; ++i) {
    const model::LoadCase one{-1, std::nullopt, loads[i]};
    auto t0 = Clock::now();
    or_exit(analysis::solve_all_cases(sys, loaded, std::span(&one, 1)));
    t_bare += seconds_since(t0);
    t0 = Clock::now();
    or_exit(run.solve_increment(run.stage_view(), run.acc.u_full, loads[i]));
    t_cached += seconds_since(t0);
  }
  t_bare /= kIncrements;
  t_cached /= kIncrements;
  std::printf("bare one-case solve %.4f s | cached increment %.4f s (ratio %.2f, target <= 1.3)\n",
              t_bare, t_cached, t_cached / t_bare);
  std::fflush(stdout);

  // A bar id the model lacks changes the stage key but not the structure: each increment
  // rebuilds and refactors the same working model.
  const auto t0 = Clock::now();
  for (int i = 0; i < kIncrements; ++i) {
    if (i % 2 == 0) run.active_bars.insert(-1); else run.active_bars.erase(-1);
    or_exit(run.solve_increment(run.stage_view(), run.acc.u_full, loads[i]));
  }
  const double t_changed = seconds_since(t0) / kIncrements;
  std::printf("increment after a stage change %.4f s | factorisations %zu\n", t_changed,
              run.stage_cache.factorisations);
  return 0;
}
