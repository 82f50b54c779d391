// Cable statics on a generated 3-D building frame of about 1e5 DOFs carrying 1e3 catenary
// cables hung between roof nodes: time per Newton iteration printed beside one numeric
// refactorisation plus one solve of the coupled tangent alone, in the same run.
//
// Usage: ksn_cable_static_bench [nx ny storeys cables]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_frames.hpp"
#include "bench_frames.hpp"
#include "bench_timing.hpp"
#include "ksn/analysis/cable_static.hpp"
#include "ksn/analysis/cable_tangent.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/scheduler/pool.hpp"

namespace {

using namespace ksn;
using ksn::bench::Clock;
using ksn::bench::seconds_since;

analysis::CableStaticResults must(std::expected<analysis::CableStaticResults, analysis::CableStaticError> r) {
  if (!r) {
    std::printf("failed: %s\n", r.error().message().c_str());
    std::exit(1);
  }
  return std::move(*r);
}

/// One refactorisation plus one solve of the coupled tangent at the converged state (best of 3).
double refactor_and_solve(const model::Model& m, const std::vector<double>& u_full) {
  const bench::AssembledFrame f = bench::assemble_frame(m);
  const auto& [index, dofs, frames, elements, springs, k] = f;
  const auto states =
      analysis::cable_states_at(m.cables, index.nodes, analysis::model_node_positions(m.nodes), u_full, {}).value();
  const auto triplets = analysis::coupled_tangent_triplets(k, states, frames, dofs);
  const auto kt = solver::CscMatrix::from_triplets(dofs.n_free, dofs.n_free, triplets).value();
  return bench::refactor_and_solve_seconds(kt);
}

}  // namespace

int main(int argc, char** argv) {
  const bool custom = argc > 4;
  const model::Model m = bench::frame_with_cables(custom ? std::atoi(argv[1]) : 45, custom ? std::atoi(argv[2]) : 45,
                                           custom ? std::atoi(argv[3]) : 8, custom ? std::atoi(argv[4]) : 1000);
  std::printf("cable statics on %zu threads, %zu bars, %zu cables\n", pool::thread_count(), m.bars.size(),
              m.cables.size());
  auto t0 = Clock::now();
  const auto cold = must(analysis::solve_cable_static(m, {}));
  const double t_cold = seconds_since(t0);
  const std::vector<double>& u = cold.results.cases[0].u_full;
  // A warm start from the converged state does everything but the iterations.
  t0 = Clock::now();
  const auto warm = must(analysis::solve_cable_static(m, {}, std::span<const double>(u)));
  const double t_fixed = seconds_since(t0);
  const double per_iteration = (t_cold - t_fixed) / static_cast<double>(cold.iterations);
  const double t_ref = refactor_and_solve(m, u);
  std::printf("reference: one refactorisation + one solve of the coupled tangent  %8.3f s\n", t_ref);
  std::printf("Newton: %zu iterations (warm start %zu), %8.3f s per iteration  ratio %.2f (target 1.5)\n",
              cold.iterations, warm.iterations, per_iteration, per_iteration / t_ref);
  return 0;
}
