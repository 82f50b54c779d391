// Influence lines: (1) the unit-load sweep on generated building frames of about 1e4 and 1e5
// DOFs with 200 and 1000 load nodes, beside the bare factorisation plus one block solve of
// the same unit loads (target: sweep within 1.5x of it at 1e5 DOFs and 1000 nodes);
// (2) the moving-load extreme of 50 axles on a 2000-point line at 1e7 positions on one
// thread and on the whole pool (target: a speed-up of at least half the core count).
//
// Usage: ksn_influence_bench [max_dofs]   (frames above it are skipped)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_frames.hpp"
#include "sine_line.hpp"
#include "ksn/analysis/influence_line.hpp"
#include "ksn/analysis/moving_load.hpp"
#include "ksn/scheduler/pool.hpp"

namespace {

using namespace ksn;
using namespace ksn::bench;

/// Load nodes above the ground floor, in id order.
std::vector<std::int64_t> load_nodes_of(const model::Model& m, std::size_t count) {
  std::vector<std::int64_t> ids;
  for (const model::Node& n : m.nodes) {
    if (n.pos.z > 0.0 && ids.size() < count) ids.push_back(n.id);
  }
  return ids;
}

void sweep(const Size& s, std::size_t count) {
  model::Model m = building(s.nx, s.ny, s.storeys, 0);
  const auto nodes = load_nodes_of(m, count);
  model::Model units = m.without_loads();
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    model::Nodal unit{nodes[k]};
    unit.fz = 1.0;
    units.load_cases.push_back(model::LoadCase{static_cast<model::Id>(k + 1), std::nullopt, {unit}});
  }
  std::size_t n_free = 0;
  const auto [t_factor, t_solve] = factor_and_solve(units, n_free);
  const auto t0 = Clock::now();
  // The floors' nodes in id order are no line in plan: the sweep's ordinates alone.
  const auto ordinates = analysis::unit_sweep_ordinates(m, analysis::ReactionEffect{1, 2}, nodes, 2);
  const double t_sweep = seconds_since(t0);
  if (!ordinates) {
    std::printf("sweep failed: %s\n", ordinates.error().message().c_str());
    std::exit(1);
  }
  std::printf("%8zu DOFs %5zu load nodes | factor %7.3f s  block solve %7.3f s | sweep %7.3f s  "
              "sweep/(factor+solve) %.2f (target <= 1.5 at 1e5 DOFs, 1000 nodes)\n",
              n_free, nodes.size(), t_factor, t_solve, t_sweep, t_sweep / (t_factor + t_solve));
  std::fflush(stdout);
}

void moving_load() {
  const analysis::InfluenceLine line = sine_line(2000, 0.01);
  std::vector<analysis::PatternAxle> axles;
  for (int a = 0; a < 50; ++a) axles.push_back({1.5 * a, 100.0 + a});
  const auto steps = analysis::ScanSteps::of(10'000'000 - 1).value();
  auto t0 = Clock::now();
  const auto one = pool::with_threads(1, [&] { return analysis::il_axles_extreme(line, axles, steps); });
  const double t_one = seconds_since(t0);
  t0 = Clock::now();
  const auto all = analysis::il_axles_extreme(line, axles, steps);
  const double t_all = seconds_since(t0);
  const std::size_t threads = pool::thread_count();
  std::printf("il_axles_extreme 50 axles, 2000 points, 1e7 positions | 1 thread %7.3f s  %zu threads %7.3f s | "
              "speed-up %.2f (target >= %.1f)%s\n",
              t_one, threads, t_all, t_one / t_all, 0.5 * static_cast<double>(threads),
              one == all ? "" : "  RESULTS DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
  const double max_dofs = argc > 1 ? std::atof(argv[1]) : 1e9;
  std::printf("influence lines on %zu threads\n", pool::thread_count());
  const Size sizes[] = {{20, 20, 4}, {45, 45, 8}};
  for (const Size& s : sizes) {
    if (6.0 * (s.nx + 1) * (s.ny + 1) * s.storeys > max_dofs) continue;
    for (std::size_t count : {200, 1000}) sweep(s, count);
  }
  moving_load();
  return 0;
}
